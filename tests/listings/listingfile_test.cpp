// ListingFile: a listing's text with CR LF line ends, written through a
// large buffer into an AtomicFile (whose replacing rules file_test.cpp
// proves), and published whole or not at all.
#include "listings/listingfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/scenario.h"

namespace kelto {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

TEST(ListingFile, ReplacesTheOldListingOnlyWhenPublished) {
  TempDir dir;
  dir.Write("ALLFILES.LST", "old\r\n");
  PosixFileSystem posix;
  {
    ListingFile f(posix);
    ASSERT_TRUE(f.Create(dir / "ALLFILES.LST"));
    // More than the output buffer, so that part of it reaches the disk early.
    std::string line(99, 'x');
    line += '\n';
    for (int i = 0; i < 30000; ++i) f.Put(line);
    f.Put("a\nb");
    ASSERT_TRUE(f.Finish());
    EXPECT_EQ(dir.Read("ALLFILES.LST"), "old\r\n");
    EXPECT_EQ(test::DirectoryEntries(dir.path()).size(), 2u);  // the old listing and the temporary
    ASSERT_TRUE(f.Publish());
  }
  std::string text = dir.Read("ALLFILES.LST");
  ASSERT_EQ(text.size(), 30000u * 101 + 4);
  EXPECT_EQ(text.substr(0, 101), std::string(99, 'x') + "\r\n");
  EXPECT_EQ(text.substr(text.size() - 4), "a\r\nb");
  EXPECT_EQ(test::DirectoryEntries(dir.path()), std::set<std::string>{"ALLFILES.LST"});
}

TEST(ListingFile, AnUnpublishedListingLeavesNoTrace) {
  TempDir dir;
  dir.Write("ALLFILES.LST", "old\r\n");
  PosixFileSystem posix;
  {
    ListingFile discarded(posix);
    ASSERT_TRUE(discarded.Create(dir / "ALLFILES.LST"));
    discarded.Put("new\n");
    discarded.Discard();
    ListingFile dropped(posix);  // destroyed unfinished, as on an early return
    ASSERT_TRUE(dropped.Create(dir / "NEWFILES.LST"));
    dropped.Put("new\n");
  }
  EXPECT_EQ(dir.Read("ALLFILES.LST"), "old\r\n");
  EXPECT_EQ(test::DirectoryEntries(dir.path()), std::set<std::string>{"ALLFILES.LST"});
}

TEST(ListingFile, CannotBeCreatedWhereTheOldListingMustStay) {
  TempDir dir;
  dir.Mkdir("ALLFILES.LST");
  PosixFileSystem posix;
  ListingFile f(posix);
  EXPECT_FALSE(f.Create(dir / "ALLFILES.LST"));
  f.Put("new\n");
  EXPECT_FALSE(f.Finish());
  EXPECT_FALSE(f.Publish());
  EXPECT_TRUE(fs::is_directory(dir / "ALLFILES.LST"));
  EXPECT_EQ(test::DirectoryEntries(dir.path()), std::set<std::string>{"ALLFILES.LST"});
}

// A write that fails early (in the first buffer written out) or last (at
// Finish) is reported by Finish, and nothing replaces the old listing.
TEST(ListingFile, AFailedWriteIsReportedAndPublishesNothing) {
  std::string line(79, 'y');
  line += '\n';
  FaultyFileSystem counting;
  {
    TempDir dir;
    ListingFile f(counting);
    ASSERT_TRUE(f.Create(dir / "ALLFILES.LST"));
    for (int i = 0; i < 20000; ++i) f.Put(line);
    ASSERT_TRUE(f.Finish() && f.Publish());
    EXPECT_EQ(dir.Read("ALLFILES.LST").size(), 20000u * 81);
  }
  const long writes = counting.Calls(FileOp::kWrite);
  ASSERT_GE(writes, 2);
  for (long k : {0L, writes - 1}) {
    SCOPED_TRACE(k);
    TempDir dir;
    dir.Write("ALLFILES.LST", "old\r\n");
    FaultyFileSystem faulty(k);
    {
      ListingFile f(faulty);
      ASSERT_TRUE(f.Create(dir / "ALLFILES.LST"));
      for (int i = 0; i < 20000; ++i) f.Put(line);
      EXPECT_FALSE(f.Finish());
      EXPECT_FALSE(f.Publish());
    }
    EXPECT_EQ(dir.Read("ALLFILES.LST"), "old\r\n");
    EXPECT_EQ(test::DirectoryEntries(dir.path()), std::set<std::string>{"ALLFILES.LST"});
  }
}

}  // namespace
}  // namespace kelto
