// ListingFile: a listing is written beside its final name and renamed into
// place whole; the old listing stays until then, and where the new one
// cannot be made or written.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "listings/listingfile.h"
#include "support/scenario.h"

namespace kelto {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(ListingFile, ReplacesTheOldListingOnlyWhenPublished) {
  TempDir dir;
  dir.Write("ALLFILES.LST", "old\r\n");
  {
    ListingFile f;
    ASSERT_TRUE(f.Create(dir / "ALLFILES.LST"));
    // More than the output buffer, so that part of it reaches the disk early.
    std::string line(99, 'x');
    line += '\n';
    for (int i = 0; i < 30000; ++i) f.Put(line);
    f.Put("a\nb");
    ASSERT_TRUE(f.Finish());
    EXPECT_EQ(dir.Read("ALLFILES.LST"), "old\r\n");
    EXPECT_EQ(Entries(dir.path()).size(), 2u);  // the old listing and the temporary
    ASSERT_TRUE(f.Publish());
  }
  std::string text = dir.Read("ALLFILES.LST");
  ASSERT_EQ(text.size(), 30000u * 101 + 4);
  EXPECT_EQ(text.substr(0, 101), std::string(99, 'x') + "\r\n");
  EXPECT_EQ(text.substr(text.size() - 4), "a\r\nb");
  EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"ALLFILES.LST"});
}

TEST(ListingFile, AnUnpublishedListingLeavesNoTrace) {
  TempDir dir;
  dir.Write("ALLFILES.LST", "old\r\n");
  {
    ListingFile discarded;
    ASSERT_TRUE(discarded.Create(dir / "ALLFILES.LST"));
    discarded.Put("new\n");
    discarded.Discard();
    ListingFile dropped;  // destroyed unfinished, as on an early return
    ASSERT_TRUE(dropped.Create(dir / "NEWFILES.LST"));
    dropped.Put("new\n");
  }
  EXPECT_EQ(dir.Read("ALLFILES.LST"), "old\r\n");
  EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"ALLFILES.LST"});
}

TEST(ListingFile, KeepsTheModeOfAReplacedListing) {
  TempDir dir;
  mode_t oldMask = umask(022);
  struct Case {
    const char* name;
    mode_t existing;  // 0: no listing yet
    mode_t mask;
    mode_t mode;
  } cases[] = {
      {"NEW1.LST", 0, 022, 0644},
      {"NEW2.LST", 0, 077, 0600},
      {"OLD1.LST", 0640, 022, 0640},
      {"OLD2.LST", 0604, 077, 0604},
  };
  for (const auto& c : cases) {
    std::string path = dir / c.name;
    if (c.existing) {
      dir.Write(c.name, "old");
      chmod(path.c_str(), c.existing);
    }
    umask(c.mask);
    ListingFile f;
    ASSERT_TRUE(f.Create(path)) << c.name;
    f.Put("new\n");
    ASSERT_TRUE(f.Finish() && f.Publish()) << c.name;
    EXPECT_EQ(ModeOf(path), c.mode) << c.name;
  }
  umask(oldMask);
}

TEST(ListingFile, CannotBeCreatedWhereTheOldListingMustStay) {
  struct Case {
    const char* what;
    mode_t fileMode;  // 0: the name is a directory
    bool rootCanWrite;
  } cases[] = {
      {"read-only listing", 0444, false},
      {"listing without any write bit", 0400, false},
      {"name taken by a directory", 0, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::string path = dir / "ALLFILES.LST";
    if (c.fileMode) {
      dir.Write("ALLFILES.LST", "old\r\n");
      chmod(path.c_str(), c.fileMode);
    } else {
      dir.Mkdir("ALLFILES.LST");
    }
    ListingFile f;
    EXPECT_FALSE(f.Create(path)) << c.what;
    EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"ALLFILES.LST"}) << c.what;
    if (c.fileMode) {
      EXPECT_EQ(dir.Read("ALLFILES.LST"), "old\r\n") << c.what;
      EXPECT_EQ(ModeOf(path), c.fileMode) << c.what;
    }
  }
  TempDir dir;
  ListingFile f;
  EXPECT_FALSE(f.Create(dir / "missing/ALLFILES.LST"));
}

TEST(ListingFile, CannotBeCreatedInADirectoryWithoutWritePermission) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write into any directory";
  TempDir dir;
  dir.Write("lists/ALLFILES.LST", "old\r\n");
  chmod((dir / "lists").c_str(), 0555);
  ListingFile f;
  EXPECT_FALSE(f.Create(dir / "lists/ALLFILES.LST"));
  EXPECT_EQ(dir.Read("lists/ALLFILES.LST"), "old\r\n");
  EXPECT_EQ(Entries(dir / "lists"), std::set<std::string>{"ALLFILES.LST"});
}

TEST(ListingFile, WritesThroughASymbolicLink) {
  TempDir dir;
  dir.Write("pub/real.lst", "old\r\n");
  fs::create_symlink("pub/real.lst", dir / "ALLFILES.LST");
  ListingFile f;
  ASSERT_TRUE(f.Create(dir / "ALLFILES.LST"));
  f.Put("new\n");
  ASSERT_TRUE(f.Finish() && f.Publish());
  EXPECT_TRUE(fs::is_symlink(dir / "ALLFILES.LST"));
  EXPECT_EQ(dir.Read("pub/real.lst"), "new\r\n");
  EXPECT_EQ(Entries(dir / "pub"), std::set<std::string>{"real.lst"});
}

TEST(ListingFile, AFailedWriteIsReportedAndPublishesNothing) {
  TempDir dir;
  dir.Write("ALLFILES.LST", "old\r\n");
  // A file size limit makes the writes fail as a full disk would.
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 100000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool finished;
  {
    ListingFile f;
    bool created = f.Create(dir / "ALLFILES.LST");
    std::string line(79, 'y');
    line += '\n';
    for (int i = 0; i < 20000; ++i) f.Put(line);
    finished = f.Finish();
    EXPECT_TRUE(created);
    EXPECT_FALSE(f.Publish());
  }
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(finished);
  EXPECT_EQ(dir.Read("ALLFILES.LST"), "old\r\n");
  EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"ALLFILES.LST"});
}

}  // namespace
}  // namespace kelto
