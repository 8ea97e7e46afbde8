// Size lookups through the per-run directory cache: the same answers as the
// plain lookup, each directory read at most once, none read for files
// found under their exact name.
#include "filebase/filesize_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "filebase/filesize.h"
#include "support/faulty_fs.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

// A small file tree with every kind of entry the lookup must tell apart.
void MakeTree(const TempDir& dir) {
  dir.Write("Files/Util.Zip", std::string(1234, 'x'));
  dir.Write("Files/empty.zip", "");
  dir.Write("Files/twin.zip", "lower");
  dir.Write("Files/TWIN.ZIP", "upper case");
  dir.Write("Files/Sub/Deep.arj", "deep");
  dir.Write("Files/azAZ`{@[.zIpAz", "a, z and their neighbours");
  dir.Mkdir("Files/subdir.zip");
  dir.Write("Plain", "a file, no directory");
  ASSERT_EQ(symlink((dir / "Files/Util.Zip").c_str(), (dir / "Files/link.zip").c_str()), 0);
  ASSERT_EQ(symlink((dir / "nowhere").c_str(), (dir / "Files/dangling.zip").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "Files/fifo.zip").c_str(), 0600), 0);
}

std::vector<std::string> Paths(const TempDir& dir) {
  const std::string dos = dir.path() + "\\";
  return {
      dir / "Files/Util.Zip",   dir / "FILES/UTIL.ZIP",     dos + "files\\util.zip",
      dir / "Files/link.zip",   dir / "Files/LINK.ZIP",     dir / "Files/empty.zip",
      dir / "Files/subdir.zip", dir / "Files/dangling.zip", dir / "Files/fifo.zip",
      dir / "Files/missing.zip", dir / "Files/Util.Zip/x",  dir / "Files/twin.zip",
      dir / "Files/TWIN.ZIP",   dir / "Files/Twin.Zip",     dir / "files/sub/DEEP.ARJ",
      dir / "Missing/util.zip", dir / "Plain/util.zip",     dir / "Files/",
      dir / "Files/.",          dir / "Files/..",           dir / "Files//Util.Zip",
      "",                       "/",                        "relative-missing.zip",
      dir / "Files/AZaz`{@[.ZiPaZ", dir / "Files/AZaz@[`{.ZiPaZ",
  };
}

TEST(FileSizeCache, AnswersAsThePlainLookup) {
  TempDir dir;
  MakeTree(dir);
  FileSizeCache cache(RealFiles());
  // Twice over, so the second round is answered from the directories read.
  for (int round = 0; round < 2; ++round) {
    for (const std::string& path : Paths(dir)) {
      EXPECT_EQ(cache.SizeOf(path), FileSizeOnDisk(RealFiles(), path.c_str())) << path << " round " << round;
    }
  }
  EXPECT_EQ(cache.SizeOf(dir / "Files/Util.Zip"), 1234u);
  EXPECT_EQ(cache.SizeOf(dir / "FILES/UTIL.ZIP"), 1234u);
  EXPECT_EQ(cache.SizeOf(dir / "Files/TWIN.ZIP"), 10u);  // the exact name wins
}

// A name looked up with its directory apart answers as the whole path:
// the directory with its separator or without, each spelling, and names
// that are no last part of a path.
TEST(FileSizeCache, ANameInItsDirectoryAnswersAsThePath) {
  TempDir dir;
  MakeTree(dir);
  FileSizeCache cache(RealFiles());
  const std::string files = dir / "Files/";
  const std::pair<std::string, std::string> cases[] = {
      {files, "Util.Zip"},   {files, "UTIL.ZIP"}, {files, "missing.zip"}, {files, "TWIN.ZIP"},
      {files, "twin.zip"},   {files, "fifo.zip"}, {files, "subdir.zip"},  {files, "Sub\\DEEP.ARJ"},
      {files, "."},          {files, ".."},       {files, ""},            {dir / "Files", "/Util.Zip"},
      {dir / "Fil", "es/Util.Zip"}, {dir.path() + "\\files\\", "util.zip"}, {dir / "Missing/", "util.zip"},
      {files, "link.zip"},   {files, "dangling.zip"},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& [d, name] : cases) {
      const std::string path = d + name;
      EXPECT_EQ(cache.SizeOfIn(d, name), FileSizeOnDisk(RealFiles(), path.c_str())) << path << " round " << round;
    }
  }
  EXPECT_EQ(cache.SizeOfIn(files, "UTIL.ZIP"), 1234u);
}

TEST(FileSizeCache, ReadsADirectoryOnlyAtItsFirstMiss) {
  TempDir dir;
  MakeTree(dir);
  FileSizeCache cache(RealFiles());
  EXPECT_EQ(cache.SizeOf(dir / "Files/Util.Zip"), 1234u);
  EXPECT_EQ(cache.SizeOf(dir / "Files/empty.zip"), 0u);
  EXPECT_EQ(cache.directoriesRead(), 0u);  // exact names need no listing
  for (int i = 0; i < 100; ++i) EXPECT_EQ(cache.SizeOf(dir / ("Files/absent" + std::to_string(i))), 0u);
  EXPECT_EQ(cache.SizeOf(dir / "FILES/UTIL.ZIP"), 1234u);
  EXPECT_EQ(cache.SizeOf(dir / "Files/util.zip"), 1234u);
  EXPECT_EQ(cache.directoriesRead(), 2u);  // "FILES" and "Files" are two keys
  // The same directory written with DOS separators is the same key.
  EXPECT_EQ(cache.SizeOf(dir.path() + "\\Files\\absent"), 0u);
  EXPECT_EQ(cache.SizeOf(dir.path() + "\\Files\\UTIL.ZIP"), 1234u);
  EXPECT_EQ(cache.directoriesRead(), 2u);
  EXPECT_EQ(cache.SizeOf(dir / "Missing/a.zip"), 0u);
  EXPECT_EQ(cache.SizeOf(dir / "Missing/b.zip"), 0u);
  EXPECT_EQ(cache.directoriesRead(), 3u);
}

TEST(FileSizeCache, AFileAddedAfterTheDirectoryWasReadIsNotSeen) {
  TempDir dir;
  dir.Write("Files/old.zip", "old");
  FileSizeCache cache(RealFiles());
  EXPECT_EQ(cache.SizeOf(dir / "Files/NEW.ZIP"), 0u);
  dir.Write("Files/new.zip", "new file");
  EXPECT_EQ(cache.SizeOf(dir / "Files/NEW.ZIP"), 0u);  // one listing per run
  EXPECT_EQ(FileSizeCache(RealFiles()).SizeOf(dir / "Files/NEW.ZIP"), 8u);
}

TEST(FileSizeCache, OverTheBudgetOldListingsAreReadAgain) {
  TempDir dir;
  dir.Write("A/a.zip", "a");
  dir.Write("B/b.zip", "bb");
  FileSizeCache cache(RealFiles(), 1);  // room for one listing only
  EXPECT_EQ(cache.SizeOf(dir / "A/A.ZIP"), 1u);
  EXPECT_EQ(cache.SizeOf(dir / "A/x.zip"), 0u);
  EXPECT_EQ(cache.SizeOf(dir / "B/B.ZIP"), 2u);
  EXPECT_EQ(cache.SizeOf(dir / "A/A.ZIP"), 1u);
  EXPECT_EQ(cache.directoriesRead(), 3u);
}

TEST(FileSizeCache, AnUnreadableDirectoryFallsBackToThePlainLookup) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  TempDir dir;
  dir.Write("Locked/file.zip", "12345");
  ASSERT_EQ(chmod((dir / "Locked").c_str(), 0111), 0);  // search, no listing
  FileSizeCache cache(RealFiles());
  EXPECT_EQ(cache.SizeOf(dir / "Locked/FILE.ZIP"), FileSizeOnDisk(RealFiles(), (dir / "Locked/FILE.ZIP").c_str()));
  EXPECT_EQ(cache.SizeOf(dir / "Locked/file.zip"), 5u);
  ASSERT_EQ(chmod((dir / "Locked").c_str(), 0755), 0);
}

// A download directory that is there but cannot be searched gives no size
// and is said once; one that is not there at all (an offline CD) says nothing.
TEST(FileSizeCache, ADirectoryThatIsThereButUnreadableIsSaidOnce) {
  TempDir dir;
  dir.Write("Good/a.zip", "1");
  ASSERT_EQ(symlink("Loop", (dir / "Loop").c_str()), 0);
  FileSizeCache cache(RealFiles());
  EXPECT_EQ(cache.SizeOf(dir / "Loop/A.ZIP"), 0u);
  EXPECT_EQ(cache.SizeOf(dir / "Loop/B.ZIP"), 0u);
  EXPECT_EQ(cache.SizeOf(dir / "Gone/A.ZIP"), 0u);
  EXPECT_EQ(cache.SizeOf(dir / "Good/A.ZIP"), 1u);
  EXPECT_EQ(cache.TakeProblems(),
            std::vector<std::string>{dir / "Loop" + " cannot be read (Too many levels of symbolic links)"});
  EXPECT_EQ(cache.SizeOf(dir / "Loop/C.ZIP"), 0u);
  EXPECT_TRUE(cache.TakeProblems().empty());
}

// Sizes are looked up through the file system the cache is handed: a
// directory whose files it may not look at (as one without search
// permission, also for root) gives no sizes and is said once, as the plain
// lookup gives none.
TEST(FileSizeCache, LooksThroughTheFileSystemItIsHanded) {
  TempDir dir;
  dir.Write("Locked/file.zip", "12345");
  dir.Write("Open/file.zip", "123");
  FaultyFileSystem faulty;
  faulty.FailPath(FileOp::kLookUp, "Locked/", EACCES);
  FileSizeCache cache(faulty);
  EXPECT_EQ(cache.SizeOf(dir / "Locked/file.zip"), 0u);
  EXPECT_EQ(cache.SizeOf(dir / "Locked/FILE.ZIP"), 0u);
  EXPECT_EQ(FileSizeOnDisk(faulty, dir / "Locked/file.zip"), 0u);
  EXPECT_EQ(cache.SizeOf(dir / "Open/FILE.ZIP"), 3u);
  EXPECT_EQ(cache.TakeProblems(), std::vector<std::string>{dir / "Locked" + " cannot be read (Permission denied)"});
  EXPECT_EQ(FileSizeCache(RealFiles()).SizeOf(dir / "Locked/file.zip"), 5u);
}

}  // namespace
}  // namespace kelto::test
