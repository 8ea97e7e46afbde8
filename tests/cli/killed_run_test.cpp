// Runs killed in the middle of writing (kelto in a child process that ends
// at a chosen file call without cleaning up, as after kill -9): the next run
// removes the temporary files they left, the listings come out as a pair,
// and the listings and the page are renamed into place back to back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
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

// /NFA making a new Squish area, killed at each file call from the first
// that names the area on: the area is then absent or sound (a lone fresh
// .sqd counts as absent: the next open completes it), never a half one,
// and the next run makes or uses it and posts the announcement once.
TEST(KilledRun, AKillWhileASquishAreaIsMadeLeavesItAbsentOrSound) {
  BbsBuilder bbs;
  bbs.AddArea("UTIL", "Utilities");
  bbs.AddFile({"UTIL.ZIP", 1234, time(nullptr) - 86400, "Disk tools"});
  ASSERT_TRUE(bbs.Build());
  bbs.WriteControl("defaultage 7\r\nnewfilesarea\r\n  basename msg/news\r\n  msgtype squish\r\n"
                   "  address 2:280/100\r\nend\r\n");
  const AreaType squish{AreaFormat::kSquish, true};
  const std::string sqd = bbs.dir / "msg/news.sqd", sqi = bbs.dir / "msg/news.sqi";
  auto there = [](const std::string& p) { return std::filesystem::exists(std::filesystem::symlink_status(p)); };
  bool completed = false;
  int stops = 0;
  for (int n = 0; n < 100 && !completed; ++n) {
    SCOPED_TRACE(n);
    std::filesystem::remove_all(bbs.dir / "msg");
    std::remove((bbs.dir / "KELTO.NFA").c_str());
    // Calls are counted from the first that names the area up to the
    // creation of its .sqi, the last step of making it.
    auto [status, pid] = RunChild(bbs.dir.path(), {"/NFA"},
                                  [n, seen = -1, made = false](FileOp op, std::string_view path) mutable {
                                    if (made || (seen < 0 && path.find("news") == std::string_view::npos)) {
                                      return false;
                                    }
                                    made = op == FileOp::kOpen && path.ends_with("news.sqi");
                                    return ++seen == n;
                                  });
    completed = status != kStopped;
    if (completed) break;
    ++stops;
    // Absent, a lone fresh .sqd, or an area a reader opens.
    const bool absent = !there(sqd) && !there(sqi);
    if (!absent && there(sqi)) {
      PosixFileSystem files;
      OpenedArea opened = OpenMessageArea(files, bbs.dir / "msg/news", squish, OpenMode::kExisting);
      EXPECT_NE(opened.area, nullptr) << opened.status.reason();
    } else if (!absent) {
      EXPECT_EQ(std::filesystem::file_size(sqd), 256u);
    }
    RunResult r = bbs.Run({"/NFA"});
    EXPECT_EQ(r.status, 0) << r.out;
    std::optional<std::vector<StoredMessage>> posted = bbs.Messages("msg/news", squish);
    ASSERT_TRUE(posted.has_value());
    EXPECT_EQ(posted->size(), 1u);
    EXPECT_TRUE(Temporaries(bbs.dir).empty());
  }
  EXPECT_TRUE(completed);
  EXPECT_GE(stops, 4);  // directory, temporary .sqd, its rename, the .sqi at least
}

// A run killed with SIGKILL while it holds the tosser's busy file leaves
// it; crashmail would wait for it until Kelto ran again. `kelto
// --clear-busy`, which the event script and the units run, removes it,
// and only it: another program's flag and a live run's file stay.
TEST(KilledRun, ClearBusyRemovesTheBusyFileOfAKilledRunOnly) {
  BbsBuilder bbs;
  BuildFindAndAnnounceBbs(bbs);
  bbs.WriteControl(
      "busyfile crashmail.prefs.busy\r\nbusyfile hpt.lock\r\n"
      "findarea Files\r\n  basename msg/find\r\n  address 2:280/100\r\nend\r\n");
  auto [status, pid] = RunKeltoChild(bbs.dir.path(), {"--wait", "0"}, [](FaultyFileSystem& files) {
    files.OnCall([](FileOp op, std::string_view path) {
      if (op == FileOp::kOpen && path.find("msg/find") != std::string_view::npos) raise(SIGKILL);
    });
  });
  (void)status;
  ASSERT_EQ(bbs.dir.Read("crashmail.prefs.busy"), std::to_string(pid) + " kelto\n") << "left by the kill";
  ASSERT_EQ(bbs.dir.Read("hpt.lock"), std::to_string(pid) + " kelto\n") << "left by the kill";
  // As if hpt had made it its own meanwhile: another program's flag stays.
  ASSERT_EQ(unlink((bbs.dir / "hpt.lock").c_str()), 0);
  bbs.dir.Write("hpt.lock", "4711\n");

  // While another live run held it, nothing would go: a lock on the file stands for that run.
  {
    int live = open((bbs.dir / "crashmail.prefs.busy").c_str(), O_RDONLY);
    ASSERT_EQ(flock(live, LOCK_EX), 0);
    RunResult held = RunKelto(bbs.dir.path(), {"--clear-busy"});
    EXPECT_EQ(held.status, 0) << held.out;
    EXPECT_TRUE(bbs.dir.Exists("crashmail.prefs.busy"));
    close(live);
  }

  RunResult r = RunKelto(bbs.dir.path(), {"--quiet", "--clear-busy"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, Cp437("■ Removed busy file crashmail.prefs.busy"
                         " left by a killed Kelto run (process " + std::to_string(pid) + ")\n"));
  EXPECT_FALSE(bbs.dir.Exists("crashmail.prefs.busy"));
  EXPECT_EQ(bbs.dir.Read("hpt.lock"), "4711\n");
  bool logged = false;
  for (const std::string& line : LogLines(bbs.dir.Read("KELTO.LOG"))) {
    logged |= IsLogLine(line, '!', "Removed busy file crashmail.prefs.busy"
                                       " left by killed Kelto run " + std::to_string(pid));
  }
  EXPECT_TRUE(logged) << bbs.dir.Read("KELTO.LOG");

  // Nothing left: a quiet no-op.
  RunResult again = RunKelto(bbs.dir.path(), {"--quiet", "--clear-busy"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "");
}

}  // namespace
}  // namespace kelto::test
