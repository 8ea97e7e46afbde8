// Reads served from blocks read ahead: the bytes are always the file's, a
// forward walk costs one read per block, and a read elsewhere stays exact.
#include "msgbase/read_ahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>

#include "common/file.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

class ReadAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 1000; ++i) content += static_cast<char>('!' + i % 90);
    path = dir.Write("data", content);
    file = OpenFile(fs, path, O_RDONLY);
    ASSERT_TRUE(file.valid());
  }
  // n bytes at ofs through the reader, "" when it fails.
  std::string Read(uint64_t ofs, size_t n, uint64_t limit = 1000) {
    std::string out(n, '\0');
    if (!ahead.Read(fs, file.fd(), ofs, reinterpret_cast<uint8_t*>(out.data()), n, limit)) return "";
    return out;
  }
  long Reads() const { return fs.Calls(FileOp::kRead); }

  TempDir dir;
  FaultyFileSystem fs;
  std::string content, path;
  FileHandle file;
  ReadAhead ahead{100};
};

TEST_F(ReadAheadTest, ForwardWalkReadsABlockAtATime) {
  for (uint64_t ofs = 0; ofs + 10 <= 1000; ofs += 12) {  // records with gaps
    ASSERT_EQ(Read(ofs, 10), content.substr(ofs, 10)) << ofs;
  }
  EXPECT_LE(Reads(), 12);  // the first record alone, then blocks of 100 bytes
}

TEST_F(ReadAheadTest, ReadsElsewhereAndPastTheLimitAreExact) {
  ASSERT_EQ(Read(0, 10), content.substr(0, 10));
  ASSERT_EQ(Read(10, 10), content.substr(10, 10));  // a block of 100 from 10
  long before = Reads();
  EXPECT_EQ(Read(500, 20), content.substr(500, 20));  // far ahead: exact
  EXPECT_EQ(Read(0, 5), content.substr(0, 5));        // backwards: exact
  EXPECT_EQ(Read(30, 10), content.substr(30, 10));    // still in the block
  EXPECT_EQ(Reads(), before + 2);

  // A block stops at the limit; bytes beyond it are read when asked for.
  ahead.Drop();
  ASSERT_EQ(Read(0, 10, 50), content.substr(0, 10));
  ASSERT_EQ(Read(10, 10, 50), content.substr(10, 10));
  EXPECT_EQ(Read(45, 10, 50), content.substr(45, 10));
  EXPECT_EQ(Read(995, 10), "");  // past the end of the file
  EXPECT_EQ(Read(1000, 1), "");
}

TEST_F(ReadAheadTest, DropForgetsTheBlockAndShortTransfersAreJoined) {
  fs.ShortTransfers(7);
  ASSERT_EQ(Read(0, 10), content.substr(0, 10));
  ASSERT_EQ(Read(10, 10), content.substr(10, 10));
  std::string changed = content;
  changed.replace(20, 5, "#####");
  dir.Write("data", changed);  // the same file, rewritten in place
  EXPECT_EQ(Read(20, 10), content.substr(20, 10));  // the block read before
  ahead.Drop();
  EXPECT_EQ(Read(20, 10), changed.substr(20, 10));
}

}  // namespace
}  // namespace kelto::test
