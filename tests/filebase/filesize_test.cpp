// Size lookup: regular files only, DOS paths resolved in any letter case.
#include "filebase/filesize.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "filebase/filesize_cache.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

// Size 0 stands for an empty file as well as for a directory, a FIFO or a path that leads nowhere,
// so the zero rows check the answer, not the reason for it.
TEST(FileSizeOnDisk, FindsRegularFilesOnly) {
  TempDir dir;
  dir.Write("Files/Util.Zip", std::string(1234, 'x'));
  dir.Write("Files/empty.zip", "");
  dir.Mkdir("Files/subdir.zip");
  // A link counts as what it points to: link.zip must give the 1234 bytes of Util.Zip, the
  // dangling one 0.
  ASSERT_EQ(symlink((dir / "Files/Util.Zip").c_str(), (dir / "Files/link.zip").c_str()), 0);
  ASSERT_EQ(symlink((dir / "nowhere").c_str(), (dir / "Files/dangling.zip").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "Files/fifo.zip").c_str(), 0600), 0);
  struct Case {
    std::string path;
    uint64_t size;
  } cases[] = {
      {dir / "Files/Util.Zip", 1234},
      {dir / "FILES/UTIL.ZIP", 1234},
      {dir.path() + "\\files\\util.zip", 1234},
      {dir / "Files/link.zip", 1234},
      {dir / "Files/empty.zip", 0},
      {dir / "Files/subdir.zip", 0},
      {dir / "Files/dangling.zip", 0},
      {dir / "Files/fifo.zip", 0},
      {dir / "Files/missing.zip", 0},
      {dir / "Files/Util.Zip/x", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FileSizeOnDisk(RealFiles(), c.path.c_str()), c.size) << c.path;
}

// Sizes are what the file system says, past 2 and 4 GiB too (sparse files
// take no room).
TEST(FileSizeOnDisk, LargeFilesKeepTheirWholeSize) {
  TempDir dir;
  // The first size passes 2147483647 but still fits 32 unsigned bits; the second would come out as
  // 705032704 if cut to 32 bits.
  for (uint64_t size : {uint64_t{3000000000u}, uint64_t{5000000000u}}) {
    const std::string path = dir / ("Files/IMAGE" + std::to_string(size) + ".ISO");
    dir.Write("Files/IMAGE" + std::to_string(size) + ".ISO", "");
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
    EXPECT_EQ(FileSizeOnDisk(RealFiles(), path), size);
    EXPECT_EQ(FileSizeCache(RealFiles()).SizeOf(path), size);
    std::string upper = dir / ("FILES/image" + std::to_string(size) + ".iso");
    // A new cache for the other spelling, so that the answer cannot come from the lookup made
    // above.
    EXPECT_EQ(FileSizeCache(RealFiles()).SizeOf(upper), size);
  }
}

}  // namespace
}  // namespace kelto::test
