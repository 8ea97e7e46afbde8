// Runs killed in the middle of writing (kelto in a child process that ends
// at a chosen file call without cleaning up, as after kill -9): the next run
// removes the temporary files they left, the listings come out as a pair,
// and the listings and the page are renamed into place back to back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "cli/cli_util.h"
#include "common/file.h"
#include "common/tempname.h"
#include "driver/driver.h"
#include "support/bbs_builder.h"

namespace kelto::test {
namespace {

namespace fs = std::filesystem;

constexpr int kStopped = 86;     // the child ended itself at the chosen call
constexpr int kOutOfOrder = 87;  // a file call came between the renames

// Decides, before each file call of the child, whether it ends there.
using StopWhen = std::function<bool(FileOp, std::string_view path)>;

// At the first write after a file whose path holds `part` was opened.
StopWhen WriteAfterOpening(std::string part) {
  return [part, opened = false](FileOp op, std::string_view path) mutable {
    opened = opened || (op == FileOp::kOpen && path.find(part) != std::string_view::npos);
    return opened && op == FileOp::kWrite;
  };
}

// Just before a temporary file is renamed to `name`.
StopWhen RenameTo(std::string name) {
  return [name](FileOp op, std::string_view path) { return op == FileOp::kRename && path == name; };
}

// Runs kelto with args in dir, in a child process whose file calls go
// through a FaultyFileSystem calling onCall first. The child's exit status
// (-1 when it did not exit) and its process id.
std::pair<int, pid_t> RunChild(const std::string& dir, const std::vector<std::string>& args, StopWhen onCall) {
  return RunKeltoChild(dir, args, [&](FaultyFileSystem& files) {
    files.OnCall([&](FileOp op, std::string_view path) {
      if (onCall(op, path)) _exit(kStopped);
    });
  });
}

// The temporary files under dir (relative paths) and their owners.
std::set<std::string> Temporaries(const TempDir& dir, std::set<pid_t>* owners = nullptr) {
  std::set<std::string> found;
  for (const std::string& rel : Contents(dir)) {
    if (std::optional<pid_t> owner = TemporaryFileOwner(rel)) {
      found.insert(rel);
      if (owners) owners->insert(*owner);
    }
  }
  return found;
}

TEST(KilledRun, NextRunRemovesWhatItLeft) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    StopWhen stop;
    std::set<std::string> left;             // temporaries, their owner's id as "#"
    std::vector<std::string> removedLines;  // the next run's log lines, "DIR" for the run directory
    bool allFilesOnly = false;              // the new ALLFILES.LST in place, NEWFILES.LST not yet
  } cases[] = {
      {"/ALL writing the listings", {"/ALL"}, WriteAfterOpening("NEWFILES.LST.kelto-"),
       {"ALLFILES.LST.kelto-#", "NEWFILES.LST.kelto-#", "www/files.html.kelto-#"},
       {"Removed 2 stale temporary files in DIR", "Removed 1 stale temporary file in www"}},
      {"/ALL between the renames", {"/ALL"}, RenameTo("NEWFILES.LST"),
       {"NEWFILES.LST.kelto-#", "www/files.html.kelto-#"},
       {"Removed 1 stale temporary file in DIR", "Removed 1 stale temporary file in www"},
       true},
      {"/NFA writing the stamps", {"/NFA"}, RenameTo("KELTO.NFA"), {"KELTO.NFA.kelto-#"},
       {"Removed 1 stale temporary file in DIR"}},
      {"finder writing a reply", {}, WriteAfterOpening("msg/find/kelto-"), {"msg/find/kelto-#"},
       {"Removed 1 stale temporary file in msg/find"}},
  };
  for (Case& c : cases) {
    BbsBuilder bbs;
    BuildFindAndAnnounceBbs(bbs);
    const std::string runDir = fs::canonical(bbs.dir.path()).string();
    auto [status, pid] = RunChild(bbs.dir.path(), c.args, c.stop);
    ASSERT_EQ(status, kStopped) << c.what;
    std::set<pid_t> owners;
    std::set<std::string> left;
    for (const std::string& name : Temporaries(bbs.dir, &owners)) {
      left.insert(name.substr(0, name.rfind("kelto-") + 6) + "#");
    }
    EXPECT_EQ(left, c.left) << c.what;
    EXPECT_EQ(owners, std::set<pid_t>{pid}) << c.what;
    EXPECT_EQ(bbs.dir.Exists("ALLFILES.LST"), c.allFilesOnly) << c.what;
    EXPECT_FALSE(bbs.dir.Exists("NEWFILES.LST")) << c.what;

    RunResult r = bbs.Run(c.args);
    EXPECT_EQ(r.status, 0) << c.what << r.out;
    EXPECT_EQ(Temporaries(bbs.dir), std::set<std::string>{}) << c.what;
    std::vector<std::string> removed;
    for (const std::string& line : LogLines(bbs.dir.Read("KELTO.LOG"))) {
      size_t at = line.find(" KLTO Removed ");
      if (at != std::string::npos) removed.push_back(line.substr(at + 6));
    }
    for (std::string& line : c.removedLines) {
      if (size_t at = line.find("DIR"); at != std::string::npos) line.replace(at, 3, runDir);
    }
    EXPECT_EQ(removed, c.removedLines) << c.what;
    if (c.args == std::vector<std::string>{"/ALL"}) {
      // A plain next run writes the pair (and the page) again: the new file in both.
      EXPECT_NE(bbs.dir.Read("ALLFILES.LST").find("UTIL.ZIP"), std::string::npos) << c.what;
      EXPECT_NE(bbs.dir.Read("NEWFILES.LST").find("UTIL.ZIP"), std::string::npos) << c.what;
      EXPECT_TRUE(bbs.dir.Exists("www/files.html")) << c.what;
    }
  }
}

TEST(KilledRun, ListingsAndPageAreRenamedBackToBack) {
  BbsBuilder bbs;
  BuildFindAndAnnounceBbs(bbs);
  const std::vector<std::string> names = {"ALLFILES.LST", "NEWFILES.LST", "www/files.html"};
  size_t renamed = 0;
  auto [status, pid] = RunChild(bbs.dir.path(), {"/ALL"}, [&](FileOp op, std::string_view path) {
    if (renamed < names.size() && op == FileOp::kRename && path == names[renamed]) {
      ++renamed;
    } else if (renamed > 0 && renamed < names.size()) {
      _exit(kOutOfOrder);
    }
    return false;
  });
  EXPECT_EQ(status, 0) << pid;
  for (const std::string& name : names) EXPECT_TRUE(bbs.dir.Exists(name)) << name;
  EXPECT_EQ(Temporaries(bbs.dir), std::set<std::string>{});
}

// KELTO.NFA follows every announcement: a run killed after the first of two
// new-files areas was announced leaves that announcement done, and the next
// run posts only the other one.
TEST(KilledRun, AKillBetweenTwoNewFilesAreasPostsNothingTwice) {
  BbsBuilder bbs;
  bbs.AddArea("UTIL", "Utilities");
  bbs.AddFile({"UTIL.ZIP", 1234, time(nullptr) - 86400, "Disk tools"});
  ASSERT_TRUE(bbs.Build());
  // Walked in the reverse order: msg/second first.
  bbs.WriteControl(
      "defaultage 7\r\n"
      "newfilesarea\r\n  basename msg/first\r\n  address 2:280/100\r\nend\r\n"
      "newfilesarea\r\n  basename msg/second\r\n  address 2:280/100\r\nend\r\n");
  const AreaType type{AreaFormat::kMsg, true};
  auto posted = [&](const std::string& area) {
    std::optional<std::vector<StoredMessage>> m = bbs.Messages(area, type);
    return m ? m->size() : 0;
  };
  // Ends at the first write after KELTO.NFA was first put in place: the
  // writing of the second announcement.
  auto [status, pid] = RunChild(bbs.dir.path(), {"/NFA"}, [stamped = false](FileOp op, std::string_view path) mutable {
    if (op == FileOp::kRename && path.ends_with("KELTO.NFA")) {
      stamped = true;
      return false;
    }
    return stamped && op == FileOp::kWrite;
  });
  ASSERT_EQ(status, kStopped) << pid;
  EXPECT_EQ(posted("msg/second"), 1u);
  EXPECT_EQ(posted("msg/first"), 0u);

  RunResult r = bbs.Run({"/NFA"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(posted("msg/second"), 1u);
  EXPECT_EQ(posted("msg/first"), 1u);
}

}  // namespace
}  // namespace kelto::test
