// Which symbolic links a write follows: the ownership rule itself, and the
// walk over every link on the way to a write place. The tests run as root,
// which may give a link or a directory any owner (lchown), so a link that
// another account planted is made by handing it to that account.
#include "common/file_links.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/faulty_fs.h"
#include "support/scenario.h"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using test::RealFiles;
using test::TempDir;

constexpr uid_t kOther = 4242;

struct stat Owned(uid_t uid, mode_t mode) {
  struct stat st = {};
  st.st_uid = uid;
  st.st_mode = mode;
  return st;
}

TEST(MayFollowLink, OnlyLinksNoOtherUserCouldHavePlanted) {
  const uid_t self = 1000;
  struct Case {
    const char* what;
    uid_t link, dir;
    mode_t dirMode;
    bool follow;
  } cases[] = {
      {"own link, own directory", self, self, S_IFDIR | 0755, true},
      {"root's link in root's directory", 0, 0, S_IFDIR | 0755, true},
      {"own link in root's directory", self, 0, S_IFDIR | 0700, true},
      {"another user's link", kOther, self, S_IFDIR | 0755, false},
      {"own link in another user's directory", self, kOther, S_IFDIR | 0755, false},
      {"own link, directory the group can write", self, self, S_IFDIR | 0775, false},
      {"own link, directory anyone can write", self, 0, S_IFDIR | 0777, false},
      {"own link, sticky directory anyone can write", self, 0, S_IFDIR | S_ISVTX | 0777, true},
      {"another's link, sticky directory", kOther, 0, S_IFDIR | S_ISVTX | 0777, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MayFollowLink(Owned(c.link, S_IFLNK | 0777), Owned(c.dir, c.dirMode), self), c.follow) << c.what;
  }
}

class WritePlace : public testing::Test {
 protected:
  void SetUp() override {
    dir_.Mkdir("run");
    dir_.Mkdir("www");
    dir_.Write("secret", "root's own\n");
  }
  // A link at rel to target, owned by uid.
  void Link(const std::string& target, const std::string& rel, uid_t uid = 0) {
    fs::create_symlink(target, dir_ / rel);
    ASSERT_EQ(lchown((dir_ / rel).c_str(), uid, uid), 0);
  }
  // Where a write to path lands, or "refused: <reason>".
  static std::string Resolved(const std::string& path) {
    Result<std::string> r = ResolveWritePlace(RealFiles(), path);
    return r ? r.value() : "refused: " + r.status().reason();
  }
  TempDir dir_;
};

TEST_F(WritePlace, NoLinkLeavesThePathAsItIs) {
  EXPECT_EQ(Resolved(dir_ / "run/KELTO.LOG"), dir_ / "run/KELTO.LOG");
  EXPECT_EQ(Resolved("KELTO.LOG"), "KELTO.LOG");
}

TEST_F(WritePlace, TrustedLinksAreFollowedToTheirEnd) {
  // A link to a link, a relative one, and a linked directory on the way;
  // a dangling one leads to the file it names.
  Link("../www", "run/pub");
  Link("ALLFILES.real", "www/ALLFILES.LST");
  Link(dir_ / "www/missing/KELTO.NFA", "run/KELTO.NFA");
  EXPECT_EQ(Resolved(dir_ / "run/pub/ALLFILES.LST"), fs::canonical(dir_.path()) / "www/ALLFILES.real");
  EXPECT_EQ(Resolved(dir_ / "run/KELTO.NFA"), fs::canonical(dir_.path()) / "www/missing/KELTO.NFA");
}

TEST_F(WritePlace, PlantedLinksAreRefusedWithTheirReason) {
  struct Case {
    const char* what;
    const char* path;
    const char* reason;
  } cases[] = {
      {"another user's link", "www/ALLFILES.HTM",
       "is a symbolic link that another user could have planted (owned by uid 4242)"},
      {"root's link in a directory anyone can write", "www/NEWFILES.LST",
       "is a symbolic link that another user could have planted (in a directory that others can write)"},
      {"a planted link to a directory on the way", "run/web/ALLFILES.HTM", nullptr},
      {"a planted dangling link", "www/KELTO.LCK",
       "is a symbolic link that another user could have planted (owned by uid 4242)"},
  };
  Link("../secret", "www/ALLFILES.HTM", kOther);
  Link("../nowhere", "www/KELTO.LCK", kOther);
  Link("../www", "run/web", kOther);
  Link("../secret", "www/NEWFILES.LST");
  // Root's link in root's directory is followed, until anyone may write
  // the directory.
  EXPECT_TRUE(ResolveWritePlace(RealFiles(), dir_ / "www/NEWFILES.LST").ok());
  ASSERT_EQ(chmod((dir_ / "www").c_str(), 0777), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Status s = ResolveWritePlace(RealFiles(), dir_ / c.path).status();
    EXPECT_FALSE(s.ok());
    if (c.reason) {
      EXPECT_EQ(s.reason(), c.reason);
    }
  }
  Status through = ResolveWritePlace(RealFiles(), dir_ / "run/web/ALLFILES.HTM").status();
  EXPECT_EQ(through.reason(), "is reached through " + (fs::canonical(dir_.path()) / "run/web").string() +
                                  ", a symbolic link that another user could have planted (owned by uid 4242)");
  ASSERT_EQ(chmod((dir_ / "www").c_str(), 0755), 0);
}

// The names on the way are looked at through the file system: one that
// cannot be looked at refuses the write with the reason.
TEST_F(WritePlace, ANameThatCannotBeLookedAtRefusesTheWrite) {
  Link("../www", "run/pub");
  FaultyFileSystem faulty;
  faulty.FailPath(FileOp::kLookUp, "run/pub", EIO);
  Result<std::string> r = ResolveWritePlace(faulty, dir_ / "run/pub/ALLFILES.LST");
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.status().reason(), "cannot be looked at (Input/output error)");
  EXPECT_EQ(Resolved(dir_ / "run/pub/ALLFILES.LST"), fs::canonical(dir_.path()) / "www/ALLFILES.LST");
}

TEST_F(WritePlace, ALoopOfLinksIsRefused) {
  Link("b", "run/a");
  Link("a", "run/b");
  Status s = ResolveWritePlace(RealFiles(), dir_ / "run/a").status();
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(s.error(), ELOOP);
  // Read after the path in a log line, as the other refusals are.
  EXPECT_EQ(s.reason(), "cannot be written (Too many levels of symbolic links)");
}

}  // namespace
}  // namespace kelto
