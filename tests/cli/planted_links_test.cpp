// Links another account could have planted at the places Kelto writes: a
// link to a file of the run's user, a dangling one, and a loop. Each is
// refused by name, with its reason; the file it leads to stays as it was,
// nothing is made where it points, the link stays, and the run fails.
// (The tests run as root: a planted link is one handed to another uid.)
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_util.h"

namespace kelto::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kWebServer = 33;  // the account that shares www/ and msg/

// The request's message file, relative to the BBS ("msg/find/2.msg").
std::string RequestFile(const BbsBuilder& bbs) {
  for (const auto& e : fs::directory_iterator(bbs.dir / "msg/find")) {
    const std::string name = e.path().filename().string();
    if (name.ends_with(".msg") && name != "1.msg") return "msg/find/" + name;
  }
  return "none";
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST(PlantedLink, IsRefusedAtEveryPlaceKeltoWrites) {
  const std::vector<std::string> find = {}, nfa = {"/NFA"}, all = {"/ALL"};
  enum class Points { kToSecret, kNowhere, kToOutsideDirectory, kToRequestCopy };
  struct Case {
    const char* place;  // relative to the BBS; "<request>": the request's message file
    std::vector<std::string> args;
    Points points;
    const char* shown;  // what the console names
  } cases[] = {
      {"ALLFILES.LST", all, Points::kToSecret, "ALLFILES.LST"},
      {"NEWFILES.LST", all, Points::kToSecret, "NEWFILES.LST"},
      {"www/files.html", all, Points::kToSecret, "www/files.html"},
      {"KELTO.NFA", nfa, Points::kToSecret, "KELTO.NFA"},
      {"KELTO.LOG", find, Points::kToSecret, "KELTO.LOG"},
      {"KELTO.LOG", nfa, Points::kNowhere, "KELTO.LOG"},
      {"KELTO.LCK", find, Points::kToSecret, "KELTO.LCK"},
      {"KELTO.LCK", all, Points::kNowhere, "KELTO.LCK"},
      {"KELTO.SER", find, Points::kToSecret, "KELTO.SER"},
      {"KELTO.SER", nfa, Points::kNowhere, "KELTO.SER"},
      {"echotoss.log", find, Points::kToSecret, "echotoss.log"},
      {"echotoss.log", find, Points::kNowhere, "echotoss.log"},
      {"msg/new", nfa, Points::kToOutsideDirectory, "msg/new"},
      {"<request>", find, Points::kToRequestCopy, ".msg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.place) + " " + (c.args.empty() ? "finder" : c.args[0]));
    BbsBuilder bbs;
    BuildFindAndAnnounceBbs(bbs);
    if (::testing::Test::HasFatalFailure()) return;
    // The new file is announced, every message takes a serial from
    // KELTO.SER, and the areas written to are listed for the tosser.
    bbs.dir.Write("Kelto.Ctl",
                  "defaultage 7\r\nmsgid\r\nechotosslog echotoss.log\r\n" + bbs.dir.Read("Kelto.Ctl"));
    TempDir outside;  // the run user's own files, outside the BBS
    const std::string secret = outside.Write("secret", "root's own\n");
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    outside.Mkdir("dir");
    std::string place = c.place;
    std::string target;
    switch (c.points) {
      case Points::kToSecret: target = secret; break;
      case Points::kNowhere: target = outside / "made"; break;
      case Points::kToOutsideDirectory: target = outside / "dir"; break;
      case Points::kToRequestCopy:
        place = RequestFile(bbs);
        target = outside.Write("request.msg", bbs.dir.Read(place));
        break;
    }
    fs::remove_all(bbs.dir / place);
    fs::create_symlink(target, bbs.dir / place);
    ASSERT_EQ(lchown((bbs.dir / place).c_str(), kWebServer, kWebServer), 0);
    const std::set<std::string> before = Contents(outside);
    const std::string targetBefore =
        fs::is_regular_file(target) ? outside.Read(fs::relative(target, outside.path()).string()) : "";

    RunResult r = bbs.Run(c.args);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("a symbolic link that another user could have planted (owned by uid 33)"),
              std::string::npos)
        << r.out;
    if (std::string(c.place) != "KELTO.LOG") {  // the log itself cannot say it
      bool logged = false;
      for (const std::string& line : LogLines(bbs.dir.Read("KELTO.LOG"))) {
        logged = logged || (line.starts_with("!") && line.find(c.shown) != std::string::npos &&
                            line.find("another user could have planted") != std::string::npos);
      }
      EXPECT_TRUE(logged) << bbs.dir.Read("KELTO.LOG");
    }
    EXPECT_EQ(Contents(outside), before);
    EXPECT_EQ(ModeOf(secret) & 07777, 0600u);
    EXPECT_EQ(outside.Read("secret"), "root's own\n");
    if (!targetBefore.empty()) {
      EXPECT_EQ(outside.Read(fs::relative(target, outside.path()).string()), targetBefore);
    }
    EXPECT_TRUE(fs::is_symlink(bbs.dir / place));
    EXPECT_EQ(fs::read_symlink(bbs.dir / place), target);
  }
}

// A Squish area's data or index file that is a planted link to a copy of
// the area outside: the run reads the requests through it but writes
// nothing there, neither a reply nor a mark, and fails by name.
TEST(PlantedLink, AtASquishAreaFileNothingIsWrittenThroughIt) {
  for (const char* file : {"msg/find.sqd", "msg/find.sqi"}) {
    SCOPED_TRACE(file);
    BbsBuilder bbs;
    ASSERT_NO_FATAL_FAILURE(BuildSquishFindBbs(bbs));
    TempDir outside;
    const std::string copy = outside.Write("area", bbs.dir.Read(file));
    fs::remove(bbs.dir / file);
    fs::create_symlink(copy, bbs.dir / file);
    ASSERT_EQ(lchown((bbs.dir / file).c_str(), kWebServer, kWebServer), 0);
    const std::string before = outside.Read("area");

    RunResult r = bbs.Run({});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("another user could have planted"), std::string::npos) << r.out;
    EXPECT_EQ(outside.Read("area"), before);
    EXPECT_TRUE(fs::is_symlink(bbs.dir / file));
    // Nor is it read through: what it leads to stays out of the console
    // and the log.
    EXPECT_EQ(r.out.find("Request : util"), std::string::npos) << r.out;
    EXPECT_EQ(bbs.dir.Read("KELTO.LOG").find("Requested : util"), std::string::npos);
  }
}

// A planted link at a directory on the way to a new-files area the run
// would create: the area is not made where the link points, in either
// format, and the run fails by name.
TEST(PlantedLink, OnTheWayToANewAreaNothingIsMadeThere) {
  for (const char* type : {"msg", "squish"}) {
    SCOPED_TRACE(type);
    BbsBuilder bbs;
    bbs.AddArea("UTIL", "Utilities");
    bbs.AddFile({"UTIL.ZIP", 1234, time(nullptr) - 86400, "Disk tools"});
    ASSERT_TRUE(bbs.Build());
    bbs.WriteControl(std::string("defaultage 7\r\nnewfilesarea\r\n  basename msg/new\r\n  msgtype ") + type +
                     "\r\n  address 2:280/100\r\nend\r\n");
    TempDir outside;
    outside.Mkdir("dir");
    fs::create_symlink(outside / "dir", bbs.dir / "msg");
    ASSERT_EQ(lchown((bbs.dir / "msg").c_str(), kWebServer, kWebServer), 0);

    RunResult r = bbs.Run({"/NFA"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("msg/new"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("another user could have planted"), std::string::npos) << r.out;
    EXPECT_EQ(Contents(outside), std::set<std::string>{"dir/"});
  }
}

// A loop of links the sysop's own account made is refused as the system
// would refuse it, by name and reason, and the run goes on with the rest.
TEST(PlantedLink, ALoopAtAListingIsNamedAndTheOtherListingWritten) {
  BbsBuilder bbs;
  BuildFindAndAnnounceBbs(bbs);
  if (::testing::Test::HasFatalFailure()) return;
  fs::create_symlink("NEWFILES.LST", bbs.dir / "NEWFILES.LST");
  RunResult r = bbs.Run({"/ALL"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("NEWFILES.LST"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Too many levels of symbolic links"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::is_symlink(bbs.dir / "NEWFILES.LST"));
}

// A link that the sysop made, in a directory no one else can write, is
// followed as before: the listing is published through it.
TEST(PlantedLink, TheSysopsOwnLinkIsFollowed) {
  BbsBuilder bbs;
  BuildFindAndAnnounceBbs(bbs);
  if (::testing::Test::HasFatalFailure()) return;
  TempDir web;
  web.Write("ALLFILES.LST", "old\r\n");
  fs::create_symlink(web / "ALLFILES.LST", bbs.dir / "ALLFILES.LST");
  RunResult r = bbs.Run({"/ALL"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(web.Read("ALLFILES.LST").find("UTIL.ZIP"), std::string::npos);
  EXPECT_TRUE(fs::is_symlink(bbs.dir / "ALLFILES.LST"));
}

// A message area's .sqd and .sqi that are planted links, in a directory
// that anyone can write, to a root-only base outside the BBS: the area is
// refused whole, read no more than written, so nothing of that base
// reaches the console or the log (which anyone may read). It is named with
// the link and why; the other find area is still answered.
TEST(PlantedLink, AMessageAreaBehindPlantedLinksIsNotReadEither) {
  struct Case {
    const char* planted;  // the area whose files (or *.MSG directory) are links
    AreaFormat format;
    const char* findArea;  // the control file's first find area
    const char* named;     // after the area's path, on the console and in the log
  } cases[] = {
      {"msg/find", AreaFormat::kSquish,
       "findarea Files\r\n  basename msg/find\r\n  msgtype squish\r\n  address 2:280/100\r\nend\r\n",
       " is not read, as find.sqd is a symbolic link that another user could have planted (owned by uid 33)"},
      {"msg/rep", AreaFormat::kSquish,
       "findarea Files\r\n  basename msg/find\r\n  msgtype squish\r\n  replyarea msg/rep\r\n"
       "  replyatype squish\r\n  address 2:280/100\r\nend\r\n",
       " is not read, as rep.sqd is a symbolic link that another user could have planted (owned by uid 33)"},
      {"msg/find", AreaFormat::kMsg,
       "findarea Files\r\n  basename msg/find\r\n  msgtype msg\r\n  address 2:280/100\r\nend\r\n",
       " is not read, as its directory is a symbolic link that another user could have planted (owned by uid 33)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.planted) + (c.format == AreaFormat::kMsg ? " *.MSG" : " Squish"));
    BbsBuilder bbs;
    bbs.AddArea("ARCH", "Archivers");
    bbs.AddFile({"ARJ.ZIP", 1234, time(nullptr) - 86400, "The ARJ archiver"});
    ASSERT_TRUE(bbs.Build());
    bbs.WriteControl(std::string(c.findArea) +
                     "findarea Other\r\n  basename msg/other\r\n  msgtype squish\r\n  address 2:280/100\r\nend\r\n");
    const AreaType squish{AreaFormat::kSquish, true};
    ASSERT_NE(bbs.Post("msg/find", {c.format, true}, RequestHeader("Joe", "arj"), "", "Please\r"), 0u);
    ASSERT_NE(bbs.Post("msg/other", squish, RequestHeader("Ann", "arj"), "", "Please\r"), 0u);
    if (std::string(c.planted) == "msg/rep") {
      ASSERT_NE(bbs.Post("msg/rep", squish, RequestHeader("Sysop", "first"), "", "Hello\r"), 0u);
    }
    // root's own base, outside the BBS, that nobody else may read
    BbsBuilder vault;
    ASSERT_NE(vault.Post("msg/vault", {c.format, true}, RequestHeader("Root", "TOPSECRET arj"), "", "Hidden\r"),
              0u);
    if (c.format == AreaFormat::kMsg) {
      ASSERT_EQ(chmod((vault.dir / "msg/vault").c_str(), 0700), 0);
      fs::remove_all(bbs.dir / c.planted);
      fs::create_symlink(vault.dir / "msg/vault", bbs.dir / c.planted);
      ASSERT_EQ(lchown((bbs.dir / c.planted).c_str(), kWebServer, kWebServer), 0);
    }
    for (const char* ext : {".sqd", ".sqi"}) {
      if (c.format == AreaFormat::kMsg) break;
      const fs::path target = vault.dir / (std::string("msg/vault") + ext);
      ASSERT_EQ(chmod(target.c_str(), 0600), 0);
      const fs::path link = bbs.dir / (std::string(c.planted) + ext);
      fs::remove(link);
      fs::create_symlink(target, link);
      ASSERT_EQ(lchown(link.c_str(), kWebServer, kWebServer), 0);
    }
    ASSERT_EQ(chmod((bbs.dir / "msg").c_str(), 0777), 0);
    const std::set<std::string> vaultBefore = Contents(vault.dir);
    const std::string first = c.format == AreaFormat::kMsg ? "msg/vault/1.msg" : "msg/vault.sqd";
    const std::string firstBefore = vault.dir.Read(first);

    // A dry run shows the area as one a run would skip, and no more of it.
    RunResult dry = bbs.Run({"--dry-run"});
    EXPECT_EQ(dry.out.find("TOPSECRET"), std::string::npos) << dry.out;
    if (std::string(c.planted) == "msg/find") {
      EXPECT_NE(dry.out.find("Area msg/find" + std::string(c.named)), std::string::npos) << dry.out;
    }

    // So does the check of the set-up.
    RunResult check = bbs.Run({"--check"});
    EXPECT_EQ(check.out.find("TOPSECRET"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("message base " + std::string(c.planted) + c.named), std::string::npos) << check.out;

    RunResult r = bbs.Run({});
    const std::string log = bbs.dir.Read("KELTO.LOG");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out.find("TOPSECRET"), std::string::npos) << r.out;
    EXPECT_EQ(log.find("TOPSECRET"), std::string::npos) << log;
    const std::string named = c.planted + std::string(c.named);
    EXPECT_NE(r.out.find(named), std::string::npos) << r.out;
    bool logged = false;
    for (const std::string& line : LogLines(log)) {
      logged = logged || (line.starts_with("!") && line.find(named) != std::string::npos);
    }
    EXPECT_TRUE(logged) << log;
    // The other area is answered: a reply beside its request.
    auto other = bbs.Messages("msg/other", squish);
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->size(), 2u) << r.out;
    EXPECT_EQ(Contents(vault.dir), vaultBefore);
    EXPECT_EQ(vault.dir.Read(first), firstBefore);
  }
}

}  // namespace
}  // namespace kelto::test
