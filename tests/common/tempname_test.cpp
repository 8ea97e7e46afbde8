// Temporary file names: the one pattern made and recognised, and the sweep
// that removes what a killed process left and nothing else.
#include "common/tempname.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/recording_reporter.h"
#include "support/scenario.h"

namespace kelto {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

// The id of a process that has ended (and been waited for).
pid_t DeadPid() {
  // The child leaves by _exit, so it runs none of the exit handlers it inherited and flushes no
  // copied stdio buffer. The waitpid matters as much as the exit: until it is reaped, an ended
  // child is a zombie, and its id still counts as existing to kill(pid, 0).
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// A child process that runs until the object goes.
class LiveChild {
 public:
  // If execl fails, _exit(127) ends the child there; without it a second copy of the test program
  // would go on through the test body.
  LiveChild() : pid_(fork()) {
    if (pid_ == 0) {
      execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  // The wait after the SIGKILL reaps the child, so no zombie outlives the object.
  ~LiveChild() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
};

TEST(TemporaryName, MadeWithThisProcessIdAndRecognised) {
  const std::string self = std::to_string(getpid());
  // The unique number is written in base 36 with lower-case letters: 35 is "z", 36 is "10", and
  // UINT64_MAX takes 13 digits. An empty base gives a name without the joining dot.
  EXPECT_EQ(TemporaryFileName("", getpid(), 0), "kelto-" + self + "-0.tmp");
  EXPECT_EQ(TemporaryFileName("KELTO.NFA", getpid(), 35), "KELTO.NFA.kelto-" + self + "-z.tmp");
  EXPECT_EQ(TemporaryFileName("/bbs/ALLFILES.LST", getpid(), 36), "/bbs/ALLFILES.LST.kelto-" + self + "-10.tmp");
  EXPECT_EQ(TemporaryFileName("x", getpid(), UINT64_MAX), "x.kelto-" + self + "-3w5e11264sgsf.tmp");
  // The round trip: the owner read back must be the id put in, whatever the base, a path with
  // directories included.
  for (uint64_t unique : {uint64_t{0}, uint64_t{12345}, UINT64_MAX}) {
    for (const char* base : {"", "ALLFILES.LST", "/bbs/www/files.html"}) {
      EXPECT_EQ(TemporaryFileOwner(TemporaryFileName(base, getpid(), unique)), getpid()) << base << " " << unique;
    }
  }
}

TEST(TemporaryName, OnlyThePatternIsRecognised) {
  // The table pins both ends of each range. Id 2147483647 is taken and 2147483648 is not; 13
  // digits of unique number are taken and 14 are not; an id of 0 or with a leading zero is
  // refused. Before "kelto-" only the start of the name, a slash or a dot that follows a base will
  // do.
  struct Case {
    const char* name;
    pid_t owner;  // 0: not one of ours
  } cases[] = {
      {"kelto-12-ab.tmp", 12},
      {"ALLFILES.LST.kelto-4194304-zzzzzz.tmp", 4194304},
      {"msg/area/kelto-7-0.tmp", 7},
      {"a.kelto-1-0123456789abc.tmp", 1},
      {"x.kelto-2147483647-1.tmp", 2147483647},
      // what earlier versions and other programs leave, and near misses
      {"ALLFILES.LST.a1B2c3", 0},
      {"kelto123-4.tmp", 0},
      {"1.msg", 0},
      {"ALLFILES.LST", 0},
      {"kelto-0-1.tmp", 0},
      {"kelto-012-1.tmp", 0},
      {"kelto--1.tmp", 0},
      {"kelto-12-.tmp", 0},
      {"kelto-12-AB.tmp", 0},
      {"kelto-12-ab.TMP", 0},
      {"KELTO-12-ab.tmp", 0},
      {"kelto-12-ab.tmp~", 0},
      {"kelto-12-ab.tmp.bak", 0},
      {"kelto-12-ab-cd.tmp", 0},
      {"kelto-x12-ab.tmp", 0},
      {".kelto-12-ab.tmp", 0},
      {"akelto-12-ab.tmp", 0},
      {"a-kelto-12-ab.tmp", 0},
      {"kelto-12-ab.tmp/", 0},
      {"kelto-2147483648-1.tmp", 0},
      {"kelto-12345678901-1.tmp", 0},
      {"kelto-12-0123456789abcd.tmp", 0},
      {"kelto-12-ab", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    std::optional<pid_t> owner = TemporaryFileOwner(c.name);
    if (c.owner == 0) {
      EXPECT_FALSE(owner) << c.name;
    } else {
      // An empty optional compares unequal to a value, so a name that is not recognised fails here
      // without being dereferenced.
      EXPECT_EQ(owner, c.owner) << c.name;
    }
  }
}

TEST(StaleTemporaries, OnlyRegularFilesOfEndedProcessesGo) {
  TempDir dir;
  // The live child is forked before DeadPid() frees its id, so the two ids cannot be the same.
  LiveChild live;
  const std::string dead = std::to_string(DeadPid());
  const std::string alive = std::to_string(live.pid());
  const std::string self = std::to_string(getpid());
  dir.Write("ALLFILES.LST.kelto-" + dead + "-abc.tmp", "half a listing");
  dir.Write("kelto-" + dead + "-0.tmp", "half a message");
  dir.Write("KELTO.NFA.kelto-" + alive + "-abc.tmp", "being written");
  dir.Write("KELTO.NFA.kelto-" + self + "-abc.tmp", "our own");
  dir.Write("ALLFILES.LST.a1B2c3", "an earlier version's or the sysop's");
  dir.Write("kelto" + dead + "-1.tmp", "an earlier version's message");
  dir.Write("target.txt", "kept");
  // A directory and two links bear names that match with an ended owner, so only their type can
  // save them. The first link leads to a regular file: a type check that followed links would take
  // it for one.
  dir.Mkdir("NEWFILES.LST.kelto-" + dead + "-abc.tmp");
  fs::create_symlink(dir / "target.txt", dir / ("x.kelto-" + dead + "-1.tmp"));
  fs::create_symlink(dir / "nowhere", dir / ("y.kelto-" + dead + "-1.tmp"));
  // The expectation is everything present before the sweep less the two regular files of the ended
  // process, so a wrong removal shows as well as a missed one.
  std::set<std::string> kept = test::DirectoryEntries(dir.path());
  kept.erase("ALLFILES.LST.kelto-" + dead + "-abc.tmp");
  kept.erase("kelto-" + dead + "-0.tmp");

  PosixFileSystem posix;
  test::RecordingReporter reporter;
  SweepStaleTemporaries(posix, dir.path(), reporter);
  EXPECT_EQ(test::DirectoryEntries(dir.path()), kept);
  EXPECT_EQ(dir.Read("target.txt"), "kept");
  ASSERT_EQ(reporter.log.size(), 1u);
  EXPECT_EQ(reporter.log[0], "  Removed 2 stale temporary files in " + dir.path());
  EXPECT_EQ(reporter.console, "");

  // Nothing left to remove: not a word.
  SweepStaleTemporaries(posix, dir.path(), reporter);
  EXPECT_EQ(reporter.log.size(), 1u);
  // An empty file goes like any other, and a count of one changes the wording to "file".
  dir.Write("kelto-" + dead + "-1.tmp", "");
  SweepStaleTemporaries(posix, dir.path(), reporter);
  ASSERT_EQ(reporter.log.size(), 2u);
  EXPECT_EQ(reporter.log[1], "  Removed 1 stale temporary file in " + dir.path());
  // A directory that does not exist counts as nothing removed.
  EXPECT_EQ(RemoveStaleTemporaries(posix, dir / "missing"), 0);
}

// Which files are stale is told by the file system's word on processes:
// its own id, and which others still exist.
TEST(StaleTemporaries, TheFileSystemSaysWhichProcessesAreGone) {
  // Fixed answers in place of the system's: 4001 is this process, 4002 another that runs, 4003 one
  // that is gone. ProcessExists denies 4001 too, so that file stays only if the sweep compares the
  // owner with ProcessId() as well.
  class Processes : public FileSystemWrapper {
   public:
    explicit Processes(FileSystem& target) : FileSystemWrapper(target) {}
    pid_t ProcessId() override { return 4001; }
    bool ProcessExists(pid_t pid) override { return pid == 4002; }
  };
  TempDir dir;
  for (const char* pid : {"4001", "4002", "4003"}) dir.Write(std::string("KELTO.NFA.kelto-") + pid + "-1.tmp", pid);
  PosixFileSystem posix;
  Processes processes(posix);
  EXPECT_EQ(RemoveStaleTemporaries(processes, dir.path()), 1);
  EXPECT_EQ(test::DirectoryEntries(dir.path()),
            (std::set<std::string>{"KELTO.NFA.kelto-4001-1.tmp", "KELTO.NFA.kelto-4002-1.tmp"}));
  EXPECT_EQ(TemporaryFileName("KELTO.NFA", processes.ProcessId(), 1), "KELTO.NFA.kelto-4001-1.tmp");
}

}  // namespace
}  // namespace kelto
