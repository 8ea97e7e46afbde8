// The file module: the faulty file system tests make writes fail through,
// the loops over short reads and writes, mkdir -p, and AtomicFile, which
// leaves the old file byte for byte as it was unless the new one is
// complete and renamed into place.
#include "common/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/time.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/dospath.h"
#include "support/scenario.h"

namespace kelto {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

// Exercises the file helpers against real files in a fresh TempDir per test, and looks at what is
// on disk as well as at return values. PosixFileSystem serves the ordinary cases; FaultyFileSystem
// cuts transfers short, counts calls and fails chosen ones. AtomicFile goes through Create, Write,
// Finish and Publish in that order, with Replace as the one-call form, and directory listings
// reveal a temporary left behind. The mode checks rest on ModeOf, which gives 0 when stat fails,
// and on Umask, which restores the process-wide mask when its scope ends.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Sets the umask for one scope.
class Umask {
 public:
  // umask() sets the new mask and returns the previous one in the same call, which is what the
  // destructor needs.
  explicit Umask(mode_t m) : old_(umask(m)) {}
  ~Umask() { umask(old_); }

 private:
  mode_t old_;
};

TEST(FileLoops, GoOnAfterShortTransfers) {
  TempDir dir;
  FaultyFileSystem fs;
  // Caps each transfer at 3 bytes, so the helpers have to loop.
  fs.ShortTransfers(3);
  FileHandle f = OpenFile(fs, dir / "f", O_RDWR | O_CREAT, 0666);
  ASSERT_TRUE(f.valid());
  ASSERT_TRUE(WriteAll(fs, f.fd(), "0123456789"));
  // Ten bytes go out as 3 + 3 + 3 + 1, which makes four calls.
  EXPECT_EQ(fs.Calls(FileOp::kWrite), 4);
  // Starts inside the old data: offset 8 overwrites "89" and the remaining five bytes extend the
  // file to 8 + 7 = 15.
  ASSERT_TRUE(WriteAt(fs, f.fd(), 8, "abcdefg", 7));
  EXPECT_EQ(dir.Read("f"), "01234567abcdefg");
  EXPECT_EQ(FileSize(fs, f.fd()), 15);

  char buf[16] = {};
  EXPECT_EQ(ReadAt(fs, f.fd(), 2, buf, 10), 10);
  EXPECT_EQ(std::string(buf, 10), "234567abcd");
  EXPECT_EQ(ReadAt(fs, f.fd(), 10, buf, 16), 5);  // up to the end of the file
  EXPECT_EQ(std::string(buf, 5), "cdefg");
  // An offset past the end is no error: nothing is read and the result is 0, not -1.
  EXPECT_EQ(ReadAt(fs, f.fd(), 99, buf, 4), 0);
  // Bytes 11 to 14 are the last four of 15, so this just fits. One byte further on, three are left
  // and the exact read fails.
  EXPECT_TRUE(ReadExactAt(fs, f.fd(), 11, buf, 4));
  EXPECT_FALSE(ReadExactAt(fs, f.fd(), 12, buf, 4));
}

TEST(FileLoops, AFailedCallFailsTheWholeTransfer) {
  TempDir dir;
  FaultyFileSystem fs;
  fs.ShortTransfers(4);
  FileHandle f = OpenFile(fs, dir / "f", O_RDWR | O_CREAT, 0666);
  ASSERT_TRUE(f.valid());
  // Calls are numbered from 0, so the first piece of 4 bytes still reaches the file.
  fs.FailFrom(FileOp::kWrite, 1);  // the second piece
  EXPECT_FALSE(WriteAll(fs, f.fd(), "0123456789"));
  EXPECT_FALSE(WriteAt(fs, f.fd(), 0, "abc", 3));  // and every later write
  // There is no rollback: the piece written before the failure stays. Callers that need the old
  // content back have to go through AtomicFile.
  EXPECT_EQ(dir.Read("f"), "0123");
  // A negative number switches the fault off again.
  fs.FailFrom(FileOp::kWrite, -1);
  EXPECT_TRUE(WriteAt(fs, f.fd(), 4, "4567", 4));
  fs.FailFrom(FileOp::kRead, 1);
  char buf[8];
  // The first 4 bytes arrive and the second call fails. The result is -1 rather than 4, so a
  // failed read cannot be taken for the end of the file.
  EXPECT_EQ(ReadAt(fs, f.fd(), 0, buf, 8), -1);
  EXPECT_FALSE(ReadExactAt(fs, f.fd(), 0, buf, 2));
  // Two calls from ReadAt and one from ReadExactAt: a failed read is not tried again.
  EXPECT_EQ(fs.Calls(FileOp::kRead), 3);
}

TEST(FileHandle, ClosesOnceThroughItsFileSystem) {
  TempDir dir;
  FaultyFileSystem fs;
  {
    FileHandle a = OpenFile(fs, dir / "f", O_WRONLY | O_CREAT, 0666);
    ASSERT_TRUE(a.valid());
    // Moving hands the descriptor over and leaves the source empty. Were both to keep it, the
    // scope end would close it twice, the second time perhaps hitting a descriptor since reused.
    FileHandle b = std::move(a);
    EXPECT_FALSE(a.valid());
    EXPECT_TRUE(b.valid());
    FileHandle c;
    EXPECT_TRUE(c.Close());  // holds nothing
  }
  EXPECT_EQ(fs.Calls(FileOp::kClose), 1);
  fs.FailFrom(FileOp::kClose, 0);
  FileHandle d = OpenFile(fs, dir / "f", O_RDONLY);
  // The handle lets go of the descriptor even when the close fails, so its destructor has nothing
  // to close a second time.
  EXPECT_FALSE(d.Close());
  EXPECT_FALSE(d.valid());
  fs.FailFrom(FileOp::kOpen, 0);
  EXPECT_FALSE(OpenFile(fs, dir / "f", O_RDONLY).valid());
}

// Every kind of thing that can stand where an input file is expected: only
// a regular file (also through a symbolic link) opens; none of them waits.
// The openers without a look first (flags -1 below, and -2: through the
// directory held open) tell each the same.
TEST(OpenRegularFile, OpensRegularFilesOnlyAndNeverWaits) {
  TempDir dir;
  dir.Write("file", "text");
  dir.Mkdir("dir");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("file", (dir / "link").c_str()), 0);
  ASSERT_EQ(symlink("loop", (dir / "loop").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir / "device").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
  ASSERT_EQ(symlink("unmounted", (dir / "volume").c_str()), 0);
  enum class Want { kOpened, kMissing, kUnreadable, kNotRegular };
  struct Case {
    const char* name;
    Want want;
  } cases[] = {
      {"file", Want::kOpened},       {"link", Want::kOpened},
      {"missing", Want::kMissing},   {"loop", Want::kUnreadable},
      // A link to nothing (a volume not mounted) at the file or above it
      // is a file that is there and cannot be read.
      {"dangling", Want::kUnreadable}, {"volume/file", Want::kUnreadable},
      {"nodir/file", Want::kMissing}, {"dir", Want::kNotRegular},
      {"fifo", Want::kNotRegular},   {"device", Want::kNotRegular},
  };
  PosixFileSystem posix;
  FileHandle held = OpenFile(posix, dir.path(), O_RDONLY | O_DIRECTORY);
  ASSERT_TRUE(held.valid());
  for (const Case& c : cases) {
    for (int opener : {O_RDONLY, O_RDWR, -1, -2}) {
      const int flags = opener < 0 ? O_RDONLY : opener;
      InputFile in = opener == -2   ? OpenRegularFileAtOnceIn(posix, held.fd(), dir.path(), c.name)
                     : opener == -1 ? OpenRegularFileAtOnce(posix, dir / c.name)
                                    : OpenRegularFile(posix, dir / c.name, flags);
      EXPECT_EQ(in.file.valid(), c.want == Want::kOpened) << c.name;
      // The errno of a failed look or open comes along; a file that is not
      // there is NotFound.
      EXPECT_EQ(in.failure.error() != 0, c.want == Want::kUnreadable || c.want == Want::kMissing) << c.name;
      EXPECT_EQ(in.failure.notFound(), c.want == Want::kMissing) << c.name;
      EXPECT_EQ(in.failure.ok(), c.want == Want::kOpened) << c.name;
      EXPECT_EQ(in.failure.reason() == "is not a regular file", c.want == Want::kNotRegular) << c.name;
      if (!in.file.valid()) continue;
      EXPECT_EQ(in.size, 4) << c.name;
      // A reader may keep O_NONBLOCK (it changes nothing for a regular
      // file); a writer gets exactly the flags it asked for.
      const int kept = fcntl(in.file.fd(), F_GETFL);
      EXPECT_EQ(kept & O_ACCMODE, flags) << c.name;
      if (flags != O_RDONLY) {
        EXPECT_EQ(kept & O_NONBLOCK, 0) << c.name;
      }
      EXPECT_NE(fcntl(in.file.fd(), F_GETFD) & FD_CLOEXEC, 0) << c.name;
    }
  }
  EXPECT_EQ(NotRegularFailure().reason(), "is not a regular file");
  EXPECT_TRUE(TooLargeFailure(65536).tooLarge());
  EXPECT_EQ(TooLargeFailure(65536).reason(), "is larger than 65536 bytes");
  EXPECT_EQ(ReadFailure().reason(), "could not be read");
  EXPECT_EQ(ReadFailure(EIO).reason(), "could not be read (Input/output error)");
  EXPECT_EQ(ReadFailure(EIO).error(), EIO);
  EXPECT_EQ(OpenFailure(EACCES).reason(), "cannot be opened (Permission denied)");
  EXPECT_EQ(OpenFailure(ELOOP).reason(), "cannot be opened (Too many levels of symbolic links)");
  for (int error : {ENOENT, ENOTDIR}) {
    EXPECT_TRUE(OpenFailure(error).notFound()) << error;
    EXPECT_EQ(OpenFailure(error).reason(), "") << error;
    EXPECT_EQ(OpenFailure(error).error(), error);
  }
  EXPECT_FALSE(OpenFailure(EACCES).notFound());
}

TEST(ReadSmallFile, ReadsBoundedRegularFilesOnly) {
  TempDir dir;
  std::string big(200000, 'b');
  big[123456] = '\0';
  dir.Write("big", big);
  dir.Write("empty", "");
  dir.Mkdir("dir");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  PosixFileSystem posix;
  struct Case {
    const char* name;
    size_t maxSize;
    std::string reason;  // why not: "" when read, or NotFound
    std::string content;
  } cases[] = {
      {"big", big.size(), "", big},
      {"big", big.size() - 1, "is larger than 199999 bytes", ""},
      {"empty", 0, "", ""},
      {"missing", 10, "", ""},
      {"dir", 10, "is not a regular file", ""},
      {"fifo", 10, "is not a regular file", ""},  // returns at once
  };
  for (const Case& c : cases) {
    SmallFile f = ReadSmallFile(posix, dir / c.name, c.maxSize);
    EXPECT_EQ(f.failure.ok(), c.reason.empty() && std::string(c.name) != "missing") << c.name << " " << c.maxSize;
    EXPECT_EQ(f.failure.notFound(), std::string(c.name) == "missing") << c.name;
    EXPECT_EQ(f.failure.tooLarge(), c.maxSize < big.size() && std::string(c.name) == "big") << c.name;
    EXPECT_EQ(f.failure.reason(), c.reason) << c.name << " " << c.maxSize;
    EXPECT_EQ(f.content, c.content) << c.name << " " << c.maxSize;
  }
  FaultyFileSystem faulty;
  faulty.FailFrom(FileOp::kRead, 2);
  faulty.ShortTransfers(4096);
  EXPECT_EQ(ReadSmallFile(faulty, dir / "big", big.size()).failure.reason(), "could not be read (Input/output error)");
}

TEST(MakeDirectories, MakesEveryMissingLevel) {
  TempDir dir;
  dir.Write("file", "x");
  PosixFileSystem posix;
  EXPECT_TRUE(MakeDirectories(posix, dir / "a/b/c"));
  EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
  EXPECT_TRUE(MakeDirectories(posix, dir / "a/b"));  // already there
  EXPECT_TRUE(MakeDirectories(posix, dir / "a/b/d/"));
  // mkdir reports EEXIST for a regular file as it does for a directory, so that error alone must
  // not be taken as success.
  EXPECT_FALSE(MakeDirectories(posix, dir / "file"));
  EXPECT_FALSE(MakeDirectories(posix, dir / "file/sub"));
  FaultyFileSystem faulty;
  faulty.FailFrom(FileOp::kMakeDirectory, 0);
  EXPECT_FALSE(MakeDirectories(faulty, dir / "x/y"));
  EXPECT_FALSE(fs::exists(dir / "x"));
}

TEST(AtomicFile, ReplacesTheOldFileOnlyWhenPublished) {
  TempDir dir;
  dir.Write("ALLFILES.LST", "old\r\n");
  PosixFileSystem posix;
  std::string chunk(1 << 20, 'x');
  {
    AtomicFile f(posix);
    ASSERT_TRUE(f.Create(dir / "ALLFILES.LST"));
    EXPECT_EQ(f.target(), dir / "ALLFILES.LST");
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(f.Write(chunk));  // past the writeback step twice
    ASSERT_TRUE(f.Write("end"));
    // All 9 * 1048576 + 3 bytes are in the temporary file before Finish is called. The path is
    // reduced to its last component because dir.Read takes names relative to the tree.
    EXPECT_EQ(dir.Read(fs::path(f.temporaryName()).filename().string()).size(), 9u * chunk.size() + 3);
    ASSERT_TRUE(f.Finish());
    // Finish completes the temporary without touching the target; a reader sees the old content
    // until Publish.
    EXPECT_EQ(dir.Read("ALLFILES.LST"), "old\r\n");
    EXPECT_EQ(test::DirectoryEntries(dir.path()).size(), 2u);  // the old file and the temporary
    // rfind with position 0 tests for a prefix. The temporary stands beside its target, because
    // rename() cannot cross file systems.
    EXPECT_EQ(f.temporaryName().rfind(dir / "ALLFILES.LST.", 0), 0u);
    ASSERT_TRUE(f.Publish());
    // After the rename there is no temporary left, and the empty name says so.
    EXPECT_EQ(f.temporaryName(), "");
  }
  EXPECT_EQ(dir.Read("ALLFILES.LST").size(), 9u * chunk.size() + 3);
  EXPECT_EQ(test::DirectoryEntries(dir.path()), std::set<std::string>{"ALLFILES.LST"});

  AtomicFile once(posix);
  ASSERT_TRUE(once.Replace(dir / "ALLFILES.LST", "new"));
  EXPECT_EQ(dir.Read("ALLFILES.LST"), "new");
  EXPECT_EQ(test::DirectoryEntries(dir.path()), std::set<std::string>{"ALLFILES.LST"});
}

TEST(AtomicFile, AnUnpublishedFileLeavesNoTrace) {
  TempDir dir;
  dir.Write("ALLFILES.LST", "old\r\n");
  PosixFileSystem posix;
  {
    // Three ways of not publishing: an explicit Discard, a finished file that is destroyed, and
    // one destroyed while still being written. The inner scope runs the destructors before the
    // checks.
    AtomicFile discarded(posix);
    ASSERT_TRUE(discarded.Create(dir / "ALLFILES.LST"));
    ASSERT_TRUE(discarded.Write("new"));
    discarded.Discard();
    AtomicFile finished(posix);  // finished but never published
    ASSERT_TRUE(finished.Create(dir / "ALLFILES.LST"));
    ASSERT_TRUE(finished.Write("new") && finished.Finish());
    AtomicFile dropped(posix);  // destroyed unfinished, as on an early return
    ASSERT_TRUE(dropped.Create(dir / "NEWFILES.LST"));
    ASSERT_TRUE(dropped.Write("new"));
  }
  EXPECT_EQ(dir.Read("ALLFILES.LST"), "old\r\n");
  EXPECT_EQ(test::DirectoryEntries(dir.path()), std::set<std::string>{"ALLFILES.LST"});
}

// One mode rule for every file replaced: a new file gets 0666 less the
// umask, a replaced one keeps its permission bits. (KELTO.NFA used to be
// made 0600 whatever the umask; it now follows this rule too.)
TEST(AtomicFile, ANewFileFollowsTheUmaskAReplacedOneKeepsItsMode) {
  // A new file under mask 022 gets 0666 & ~022 = 0644. OLD2.LST shows that the mask is not applied
  // to a replaced file: 0604 under 077 would shrink to 0600, but it stays 0604.
  struct Case {
    const char* name;
    mode_t existing;  // 0: no file yet
    mode_t mask;
    mode_t mode;
  } cases[] = {
      {"NEW1.LST", 0, 022, 0644},  {"NEW2.LST", 0, 077, 0600},  {"KELTO.NFA", 0, 0, 0666},
      {"OLD1.LST", 0640, 022, 0640}, {"OLD2.LST", 0604, 077, 0604}, {"OLD.NFA", 0664, 0, 0664},
      {"OLD3.LST", 0600, 0, 0600},
  };
  TempDir dir;
  PosixFileSystem posix;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir / c.name;
    if (c.existing) {
      dir.Write(c.name, "old");
      // chmod sets the bits exactly, whereas the mode of a file just created depends on the umask
      // in force.
      ASSERT_EQ(chmod(path.c_str(), c.existing), 0);
    }
    // Set after the old file is made, so that it bears on the replacement alone, and undone before
    // the next round.
    Umask mask(c.mask);
    AtomicFile f(posix);
    ASSERT_TRUE(f.Replace(path, "new"));
    EXPECT_EQ(ModeOf(path), c.mode);
    EXPECT_EQ(dir.Read(c.name), "new");
  }
}

TEST(AtomicFile, IsRefusedWhereTheOldFileMustStay) {
  struct Case {
    const char* what;
    // May be null, as for the missing directory, where nothing has to be prepared.
    std::function<void(const TempDir&)> setup;
    const char* name;  // what is to be replaced
    bool needsNonRoot;
  } cases[] = {
      {"read-only file (also for root)", [](const TempDir& d) { chmod((d / "KELTO.NFA").c_str(), 0444); },
       "KELTO.NFA", false},
      {"file without any write bit", [](const TempDir& d) { chmod((d / "KELTO.NFA").c_str(), 0400); },
       "KELTO.NFA", false},
      {"directory named like the file", [](const TempDir& d) { d.Mkdir("sub/KELTO.NFA"); }, "sub/KELTO.NFA",
       false},
      {"missing directory", nullptr, "missing/KELTO.NFA", false},
      {"directory without write permission", [](const TempDir& d) { chmod(d.path().c_str(), 0555); },
       "KELTO.NFA", true},
  };
  // The length is given because the text holds a zero byte: 3 + 1 + 7 + 2 = 13. Without it, the
  // string would end after "old".
  const std::string old = std::string("old\0records\r\n", 13);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsNonRoot && geteuid() == 0) continue;  // root writes anyway
    TempDir dir;
    dir.Write("KELTO.NFA", old);
    if (c.setup) c.setup(dir);
    std::set<std::string> before = test::DirectoryEntries(dir.path());
    mode_t mode = ModeOf(dir / "KELTO.NFA");
    PosixFileSystem posix;
    AtomicFile f(posix);
    // Once Create has refused, the later steps must refuse as well, so a caller that ignores the
    // first result still cannot harm the old file. Replace makes a fresh attempt and has to fail
    // too.
    EXPECT_FALSE(f.Create(dir / c.name));
    EXPECT_FALSE(f.Write("new"));
    EXPECT_FALSE(f.Finish());
    EXPECT_FALSE(f.Publish());
    EXPECT_FALSE(f.Replace(dir / c.name, "new"));
    // Entries cannot be removed from a directory without write permission, so the bit comes back
    // before the tree is cleaned up.
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(test::DirectoryEntries(dir.path()), before);
    EXPECT_EQ(dir.Read("KELTO.NFA"), old);
    EXPECT_EQ(ModeOf(dir / "KELTO.NFA"), mode);
    // The listing above names just the top level, so a temporary left inside sub has to be looked
    // for separately.
    if (fs::exists(dir / "sub")) {
      EXPECT_TRUE(fs::is_directory(dir / "sub/KELTO.NFA"));
      EXPECT_EQ(test::DirectoryEntries(dir / "sub"), std::set<std::string>{"KELTO.NFA"});
    }
  }
}

TEST(AtomicFile, ReplacesWhatASymbolicLinkPointsToBesideIt) {
  TempDir dir;
  dir.Write("pub/real.lst", "old\r\n");
  ASSERT_EQ(chmod((dir / "pub/real.lst").c_str(), 0640), 0);
  fs::create_symlink("pub/real.lst", dir / "ALLFILES.LST");
  fs::create_symlink("pub/nowhere.lst", dir / "DANGLING.LST");
  PosixFileSystem posix;
  AtomicFile f(posix);
  ASSERT_TRUE(f.Create(dir / "ALLFILES.LST"));
  EXPECT_EQ(fs::path(f.temporaryName()).parent_path(), fs::path(dir / "pub"));
  ASSERT_TRUE(f.Write("new\r\n") && f.Finish() && f.Publish());
  EXPECT_TRUE(fs::is_symlink(dir / "ALLFILES.LST"));
  EXPECT_EQ(dir.Read("pub/real.lst"), "new\r\n");
  EXPECT_EQ(ModeOf(dir / "pub/real.lst"), static_cast<mode_t>(0640));
  EXPECT_EQ(test::DirectoryEntries(dir / "pub"), std::set<std::string>{"real.lst"});

  // A link of the run's own that points nowhere stays too: the file it
  // names is made.
  ASSERT_TRUE(f.Replace(dir / "DANGLING.LST", "new"));
  EXPECT_TRUE(fs::is_symlink(dir / "DANGLING.LST"));
  EXPECT_EQ(dir.Read("pub/nowhere.lst"), "new");
  EXPECT_EQ(test::DirectoryEntries(dir.path()), (std::set<std::string>{"ALLFILES.LST", "DANGLING.LST", "pub"}));
}

// Writes three pieces the way a listing does, through fs.
bool WriteInPieces(FileSystem& fs, const std::string& path) {
  AtomicFile f(fs);
  if (!f.Create(path)) return false;
  bool written = f.Write(std::string(70000, 'a')) && f.Write("b\r\n") && f.Write(std::string(5000, 'c'));
  // Finish is called even after a failed write, and the saved result is looked at afterwards.
  // Publish is reached only when both are true; a half-written file must not get that far.
  return f.Finish() && written && f.Publish();
}

TEST(AtomicFile, AnyFailedStepLeavesTheOldFileWhole) {
  struct Case {
    const char* what;
    FileOp op;
    // Number of the first call of this kind to fail, counted from 0. With 3, three writes of up to
    // 4096 bytes go through before the fault.
    long k;
  } cases[] = {
      {"the temporary cannot be made", FileOp::kOpen, 0},
      {"the first write fails", FileOp::kWrite, 0},
      {"a write halfway fails", FileOp::kWrite, 3},
      {"the sync fails", FileOp::kSync, 0},
      {"the close fails", FileOp::kClose, 0},
      {"the rename fails", FileOp::kRename, 0},
  };
  const std::string old = "old\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("ALLFILES.LST", old);
    FaultyFileSystem fs;
    fs.ShortTransfers(4096);  // many writes, so that one can fail halfway
    fs.FailFrom(c.op, c.k);
    EXPECT_FALSE(WriteInPieces(fs, dir / "ALLFILES.LST"));
    EXPECT_EQ(dir.Read("ALLFILES.LST"), old);
    EXPECT_EQ(test::DirectoryEntries(dir.path()), std::set<std::string>{"ALLFILES.LST"});

    // The fault is still in force: calls from the chosen one onwards fail, so even 9000 bytes,
    // three writes, do not get through. With no old file to keep, NEW.LST must not appear.
    AtomicFile once(fs);
    EXPECT_FALSE(once.Replace(dir / "NEW.LST", std::string(9000, 'n')));
    EXPECT_EQ(test::DirectoryEntries(dir.path()), std::set<std::string>{"ALLFILES.LST"});
  }
}

TEST(AtomicFile, EveryWriteMayFail) {
  TempDir dir;
  FaultyFileSystem counting;
  counting.ShortTransfers(4096);
  // A run without faults counts the writes and also leaves the file that serves as the old one in
  // the loop.
  ASSERT_TRUE(WriteInPieces(counting, dir / "ALLFILES.LST"));
  long writes = counting.Calls(FileOp::kWrite);
  // 75003 bytes in pieces of at most 4096 take 19 writes or more. A small count would mean that
  // the cap had no effect and the loop tried few failure points.
  ASSERT_GT(writes, 10);
  const std::string old = dir.Read("ALLFILES.LST");
  for (long k = 0; k < writes; ++k) {
    // Fails from write k onwards. As k stays below the number counted, each round meets its fault.
    FaultyFileSystem fs(k);
    fs.ShortTransfers(4096);
    EXPECT_FALSE(WriteInPieces(fs, dir / "ALLFILES.LST")) << k;
    EXPECT_EQ(dir.Read("ALLFILES.LST"), old) << k;
    EXPECT_EQ(test::DirectoryEntries(dir.path()), std::set<std::string>{"ALLFILES.LST"}) << k;
  }
}

// A look at a path tells "nothing there" (with the path) from a look that
// failed, follows symbolic links or not as asked, and goes through the seam,
// so that a fault there reaches what the callers decide.
TEST(FileSystemSeam, LooksAtPathsAndTellsNothingThereFromAFailedLook) {
  TempDir dir;
  dir.Write("d/FILE.TXT", "12345");
  ASSERT_EQ(symlink("FILE.TXT", (dir / "d/to-file").c_str()), 0);
  ASSERT_EQ(symlink("GONE.TXT", (dir / "d/to-nothing").c_str()), 0);
  ASSERT_EQ(symlink("loop", (dir / "d/loop").c_str()), 0);
  PosixFileSystem posix;
  struct Case {
    const char* name;
    int follow;   // StatPath: 0 ok, else the errno
    int link;     // StatLink: the same
    bool directory, regular, exists;
  } cases[] = {
      {"d", 0, 0, true, false, true},
      {"d/FILE.TXT", 0, 0, false, true, true},
      {"d/to-file", 0, 0, false, true, true},
      {"d/to-nothing", ENOENT, 0, false, false, true},
      {"d/GONE.TXT", ENOENT, ENOENT, false, false, false},
      {"d/FILE.TXT/x", ENOTDIR, ENOTDIR, false, false, false},
      {"d/loop", ELOOP, 0, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    for (const bool follow : {true, false}) {
      struct stat st {};
      const Status s = follow ? posix.StatPath(path, &st) : posix.StatLink(path, &st);
      const int want = follow ? c.follow : c.link;
      EXPECT_EQ(s.ok(), want == 0) << follow;
      EXPECT_EQ(s.error(), want) << follow;
      const bool absent = want == ENOENT || want == ENOTDIR;
      EXPECT_EQ(s.notFound(), absent) << follow;
      EXPECT_EQ(s.path(), absent ? path : "") << follow;
      if (want != 0) {
        EXPECT_EQ(s.reason(), absent ? "" : std::strerror(want)) << follow;
      }
      if (!s.ok() || !follow || !c.regular) continue;
      EXPECT_EQ(st.st_size, 5);
    }
    EXPECT_EQ(IsDirectory(posix, path), c.directory);
    EXPECT_EQ(IsRegularFile(posix, path), c.regular);
    EXPECT_EQ(Exists(posix, path), c.exists);
  }

  // Through a file system that fails the looks at one path.
  FaultyFileSystem faulty;
  faulty.FailPath(FileOp::kLookUp, "FILE.TXT", EIO);
  EXPECT_FALSE(IsRegularFile(faulty, dir / "d/FILE.TXT"));
  EXPECT_TRUE(IsDirectory(faulty, dir / "d"));
  struct stat st;
  const Status s = faulty.StatPath(dir / "d/FILE.TXT", &st);
  EXPECT_FALSE(s.ok() || s.notFound());
  EXPECT_EQ(s.error(), EIO);
  // An input file whose look fails is unreadable, with the cause, and is
  // not opened; one that is not there is missing.
  InputFile in = OpenRegularFile(faulty, dir / "d/FILE.TXT", O_RDONLY);
  EXPECT_FALSE(in.failure.ok() || in.failure.notFound());
  EXPECT_EQ(in.failure.error(), EIO);
  EXPECT_EQ(faulty.Calls(FileOp::kOpen), 0);
  faulty.FailPath(FileOp::kLookUp, "NEW.TXT", ENOENT);
  EXPECT_TRUE(OpenRegularFile(faulty, dir / "d/NEW.TXT", O_RDONLY).failure.notFound());
  // A file whose look fails is not replaced, and the reason says why.
  AtomicFile out(faulty);
  const Status replaced = out.Replace(dir / "d/FILE.TXT", "new");
  EXPECT_FALSE(replaced.ok());
  EXPECT_NE(replaced.reason().find(std::strerror(EIO)), std::string::npos) << replaced.reason();
  EXPECT_EQ(dir.Read("d/FILE.TXT"), "12345");
  // The directories still to make are those the file system does not find.
  dir.Write("d/sub/deep/x", "");
  EXPECT_EQ(MissingDirectories(posix, dir / "d/sub/deep/new"), 1);
  faulty.FailPath(FileOp::kLookUp, "sub/deep", ENOENT);
  EXPECT_EQ(MissingDirectories(faulty, dir / "d/sub/deep/new"), 2);
}

// A signal that interrupts a call does not fail it: the real file system
// tries the call again, so that no caller ever sees EINTR.
TEST(FileSystemSeam, ASignalDoesNotFailACall) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  struct sigaction quiet {};
  quiet.sa_handler = [](int) {};
  sigemptyset(&quiet.sa_mask);
  quiet.sa_flags = 0;  // no SA_RESTART: the read comes back with EINTR
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGALRM, &quiet, &old), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    usleep(300 * 1000);
    _exit(write(p[1], "x", 1) == 1 ? 0 : 1);
  }
  struct itimerval every {};
  every.it_value.tv_usec = 20 * 1000;
  every.it_interval.tv_usec = 20 * 1000;
  ASSERT_EQ(setitimer(ITIMER_REAL, &every, nullptr), 0);
  PosixFileSystem posix;
  char c = 0;
  const Result<size_t> n = posix.Read(p[0], &c, 1);
  struct itimerval off {};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &old, nullptr);
  waitpid(writer, nullptr, 0);
  close(p[0]);
  close(p[1]);
  ASSERT_TRUE(n.ok()) << std::strerror(n.status().error());
  EXPECT_EQ(n.value(), 1u);
  EXPECT_EQ(c, 'x');
}

TEST(FileSystemSeam, ListsADirectoryAndFailsCallsOnAChosenPath) {
  TempDir dir;
  dir.Write("a/ONE.TXT", "1");
  dir.Write("a/two.txt", "22");
  dir.Write("b/THREE.TXT", "333");
  PosixFileSystem posix;
  Result<std::vector<std::string>> names = ReadDirectoryNames(posix, dir / "a");
  ASSERT_TRUE(names.ok());
  EXPECT_EQ(std::set<std::string>(names.value().begin(), names.value().end()),
            (std::set<std::string>{".", "..", "ONE.TXT", "two.txt"}));
  names = ReadDirectoryNames(posix, dir / "missing");
  EXPECT_TRUE(names.status().notFound());
  EXPECT_EQ(names.status().error(), ENOENT);

  // A fault on one path leaves calls on every other path alone; a call on a
  // descriptor counts under the path it was opened with.
  struct Case {
    const char* what;
    FileOp op;
    int error;
  } cases[] = {
      {"the listing", FileOp::kReadDirectory, EIO},
      {"the open", FileOp::kOpen, EACCES},
      {"the close", FileOp::kClose, EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultyFileSystem faulty;
    faulty.FailPath(c.op, "/a", c.error);
    EXPECT_TRUE(ReadDirectoryNames(faulty, dir / "b").ok());
    if (c.op == FileOp::kClose) {
      // A close that fails still gives the descriptor up; the listing was read.
      EXPECT_TRUE(ReadDirectoryNames(faulty, dir / "a").ok());
      continue;
    }
    Result<std::vector<std::string>> failed = ReadDirectoryNames(faulty, dir / "a");
    EXPECT_FALSE(failed.ok() || failed.status().notFound());
    EXPECT_EQ(failed.status().error(), c.error);
  }

  // The lock goes through the seam too.
  FaultyFileSystem faulty;
  faulty.FailPath(FileOp::kLock, "ONE.TXT", ENOLCK);
  FileHandle one = OpenFile(faulty, dir / "a/ONE.TXT", O_RDONLY);
  FileHandle two = OpenFile(faulty, dir / "a/two.txt", O_RDONLY);
  ASSERT_TRUE(one.valid() && two.valid());
  EXPECT_EQ(faulty.Lock(one.fd(), LOCK_EX | LOCK_NB).error(), ENOLCK);
  EXPECT_TRUE(faulty.Lock(two.fd(), LOCK_EX | LOCK_NB).ok());
  EXPECT_EQ(faulty.Calls(FileOp::kLock), 2);
  // And so does a record lock, counted as a lock.
  EXPECT_EQ(faulty.LockRange(one.fd(), F_RDLCK, 0, 1).error(), ENOLCK);
  EXPECT_TRUE(faulty.LockRange(two.fd(), F_RDLCK, 0, 1).ok());
  EXPECT_TRUE(faulty.LockRange(two.fd(), F_UNLCK, 0, 1).ok());
  EXPECT_EQ(faulty.Calls(FileOp::kLock), 5);

  // A name in another letter case is looked for through the seam: where
  // the directory cannot be listed, the name stays as given.
  EXPECT_EQ(ResolveDosPath(posix, dir / "a/one.txt"), dir / "a/ONE.TXT");
  FaultyFileSystem unlisted;
  unlisted.FailPath(FileOp::kReadDirectory, "/a", EIO);
  EXPECT_EQ(ResolveDosPath(unlisted, dir / "a/one.txt"), dir / "a/one.txt");
  EXPECT_EQ(unlisted.Calls(FileOp::kReadDirectory), 1);
}

}  // namespace
}  // namespace kelto
