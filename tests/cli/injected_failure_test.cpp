// Failures injected through the file system seam (kelto in a child process
// whose calls on chosen paths fail with a chosen errno): the lock file, each
// input a run reads (no permission, a link loop, a failing disk), a
// directory listing, and a full disk under each thing a run writes. Every
// such run ends with status 1 and a "!" log line naming the path and the
// reason, and loses nothing: the request stays open, the stamp stays, the
// old listings and page stay, and a plain next run does the work.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/cli_util.h"
#include "common/file.h"
#include "driver/driver.h"
#include "support/bbs_builder.h"

namespace kelto::test {
namespace {

struct Fault {
  FileOp op;
  const char* part;  // of the path the failing calls name
  int error;
};

// Runs kelto with args in dir, every call that matches a fault failing; its
// exit status (-1 when it did not exit). Its console output goes to `out`
// when one is given.
int RunWithFaults(const std::string& dir, const std::vector<std::string>& args, const Fault& fault,
                  const std::string& out = "") {
  return RunKeltoChild(
             dir, args, [&](FaultyFileSystem& files) { files.FailPath(fault.op, fault.part, fault.error); }, out)
      .first;
}

// The same; without a fault no call fails.
int RunWithFaults(const std::string& dir, const std::vector<std::string>& args, const std::optional<Fault>& fault,
                  const std::string& out = "") {
  if (fault) return RunWithFaults(dir, args, *fault, out);
  return RunKeltoChild(dir, args, [](FaultyFileSystem&) {}, out).first;
}

// A BBS with one new file, a *.MSG find area holding a request, a *.MSG
// announcement area, header files, and listings, a page and a stamp file
// from before.
void BuildBbs(BbsBuilder& bbs) {
  BuildFindAndAnnounceBbs(bbs);
  if (::testing::Test::HasFatalFailure()) return;
  bbs.dir.Write("Kelto.Ctl", "headerfile MSGHEAD.TXT\r\nfilelistheader LISTHEAD.TXT\r\n" + bbs.dir.Read("Kelto.Ctl"));
  bbs.dir.Write("MSGHEAD.TXT", "Hello\r\n");
  bbs.dir.Write("LISTHEAD.TXT", "Our files\r\n");
  bbs.dir.Write("ALLFILES.LST", "old all\r\n");
  bbs.dir.Write("NEWFILES.LST", "old new\r\n");
  bbs.dir.Write("www/files.html", "<p>old</p>\n");
  // A stamp from a week ago (the area's time ends its record, as a
  // little-endian time_t), so that the new file is announced.
  ASSERT_EQ(bbs.Run({"/NFA"}).status, 0);
  std::string stamp = bbs.dir.Read("KELTO.NFA");
  ASSERT_GE(stamp.size(), 4u);
  uint32_t weekAgo = static_cast<uint32_t>(time(nullptr) - 7 * 86400);
  for (size_t i = 0; i < 4; ++i) stamp[stamp.size() - 4 + i] = static_cast<char>(weekAgo >> (8 * i));
  bbs.dir.Write("KELTO.NFA", stamp);
  std::filesystem::remove_all(bbs.dir.path() + "/msg/new");
  std::filesystem::remove(bbs.dir.path() + "/KELTO.LOG");
}

// The files a failed run must leave as they were (names empty: all of them).
std::map<std::string, std::optional<std::string>> Kept(const BbsBuilder& bbs, std::vector<std::string> names) {
  if (names.empty()) names = {"ALLFILES.LST", "NEWFILES.LST", "www/files.html", "KELTO.NFA"};
  std::map<std::string, std::optional<std::string>> out;
  for (const std::string& name : names) {
    out[name] = bbs.dir.Exists(name) ? std::optional<std::string>(bbs.dir.Read(name)) : std::nullopt;
  }
  return out;
}

size_t Count(const BbsBuilder& bbs, const std::string& area) {
  std::optional<std::vector<StoredMessage>> m = bbs.Messages(area, {AreaFormat::kMsg, true});
  return m ? m->size() : 0;
}

// A console line that holds both texts.
bool HasConsoleLine(const std::string& out, const std::string& path, const std::string& reason) {
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string_view line(out.data() + start, end - start);
    if (line.find(path) != line.npos && line.find(reason) != line.npos) return true;
    start = end + 1;
  }
  return false;
}

// Whether the request (the find area's first message) is marked answered.
bool RequestMarked(const BbsBuilder& bbs) {
  std::optional<std::vector<StoredMessage>> m = bbs.Messages("msg/find", {AreaFormat::kMsg, true});
  return m && !m->empty() && ((*m)[0].header.attr & kAttrReceived) != 0;
}

// The request's message file, relative to the BBS ("msg/find/2.msg").
std::string RequestFile(const BbsBuilder& bbs) {
  for (const auto& e : std::filesystem::directory_iterator(bbs.dir / "msg/find")) {
    const std::string name = e.path().filename().string();
    if (name.ends_with(".msg") && name != "1.msg") return "msg/find/" + name;
  }
  return "none";
}

constexpr char kRequestFile[] = "<request>";  // a fault's part: the request's message file

// A "!" line of the log that holds both texts.
bool HasFailureLine(const std::string& log, const std::string& path, const std::string& reason) {
  for (const std::string& line : LogLines(log)) {
    if (line.starts_with("!") && line.find(path) != std::string::npos && line.find(reason) != std::string::npos) {
      return true;
    }
  }
  return false;
}

TEST(InjectedFailure, EndsWithStatusOneNamesPathAndReasonLosesNothing) {
  const std::vector<std::string> find = {}, nfa = {"/NFA"}, all = {"/ALL"};
  struct Case {
    const char* what;
    std::vector<std::string> args;
    Fault fault;
    std::string path;                // as the log line names it
    std::vector<std::string> kept;   // of the files from before, those that must stay; none: all
    bool goesOn = false;  // the run does its work without the file (a header left out)
  } cases[] = {
      {"lock file cannot be opened", find, {FileOp::kOpen, "KELTO.LCK", EACCES}, "KELTO.LCK", {}},
      {"lock file refuses the lock", nfa, {FileOp::kLock, "KELTO.LCK", ENOLCK}, "KELTO.LCK", {}},
      {"control file cannot be opened", all, {FileOp::kOpen, "Kelto.Ctl", EACCES}, "Kelto.Ctl", {}},
      {"control file cannot be read", find, {FileOp::kRead, "Kelto.Ctl", EIO}, "Kelto.Ctl", {}},
      {"control file is a link loop", nfa, {FileOp::kOpen, "Kelto.Ctl", ELOOP}, "Kelto.Ctl", {}},
      {"AREA.DAT cannot be opened", find, {FileOp::kOpen, "AREA.DAT", EACCES}, "AREA.DAT", {}},
      {"AREA.DAT is a link loop", nfa, {FileOp::kOpen, "AREA.DAT", ELOOP}, "AREA.DAT", {}},
      {"AREA.DAT cannot be read", all, {FileOp::kRead, "AREA.DAT", EIO}, "AREA.DAT", {}},
      {"FILES.BBS cannot be opened", find, {FileOp::kOpen, "FILES.BBS", EACCES}, "FILES.BBS", {}},
      {"FILES.BBS is a link loop", find, {FileOp::kOpen, "FILES.BBS", ELOOP}, "FILES.BBS", {}},
      {"FILES.BBS cannot be read", find, {FileOp::kRead, "FILES.BBS", EIO}, "FILES.BBS", {}},
      {"FILES.DAT cannot be opened", nfa, {FileOp::kOpen, "FILES.DAT", EACCES}, "FILES.DAT", {}},
      {"FILES.DAT is a link loop", all, {FileOp::kOpen, "FILES.DAT", ELOOP}, "FILES.DAT", {"KELTO.NFA"}},
      {"FILES.DAT cannot be read", nfa, {FileOp::kRead, "FILES.DAT", EIO}, "FILES.DAT", {}},
      {"FILES.DAT cannot be read for the listings", all, {FileOp::kRead, "FILES.DAT", EIO}, "FILES.DAT",
       {"KELTO.NFA"}},
      {"FILES.DMP cannot be opened", nfa, {FileOp::kOpen, "FILES.DMP", EACCES}, "FILES.DMP", {}},
      {"FILES.DMP is a link loop", all, {FileOp::kOpen, "FILES.DMP", ELOOP}, "FILES.DMP", {"KELTO.NFA"}},
      {"FILES.DMP cannot be read", nfa, {FileOp::kRead, "FILES.DMP", EIO}, "FILES.DMP", {}},
      {"FILES.DMP cannot be read for the listings", all, {FileOp::kRead, "FILES.DMP", EIO}, "FILES.DMP",
       {"KELTO.NFA"}},
      {"KELTO.NFA cannot be opened", nfa, {FileOp::kOpen, "KELTO.NFA", EACCES}, "KELTO.NFA", {}},
      {"KELTO.NFA cannot be read", nfa, {FileOp::kRead, "KELTO.NFA", EIO}, "KELTO.NFA", {}},
      {"request cannot be opened", find, {FileOp::kOpen, kRequestFile, EACCES}, kRequestFile, {}},
      {"request is a link loop", find, {FileOp::kOpen, kRequestFile, ELOOP}, kRequestFile, {}},
      {"request cannot be read", find, {FileOp::kRead, kRequestFile, EIO}, kRequestFile, {}},
      {"message header cannot be opened", find, {FileOp::kOpen, "MSGHEAD.TXT", EACCES}, "MSGHEAD.TXT", {}, true},
      {"list header is a link loop", all, {FileOp::kOpen, "LISTHEAD.TXT", ELOOP}, "LISTHEAD.TXT", {"KELTO.NFA"},
       true},
      {"list header cannot be read", all, {FileOp::kRead, "LISTHEAD.TXT", EIO}, "LISTHEAD.TXT", {"KELTO.NFA"}, true},
      {"find area cannot be listed", find, {FileOp::kReadDirectory, "msg/find", EIO}, "msg/find", {}},
      {"full disk under a reply", find, {FileOp::kWrite, "msg/find", ENOSPC}, "msg/find", {}},
      {"full disk under an announcement", nfa, {FileOp::kWrite, "msg/new", ENOSPC}, "msg/new", {}},
      {"full disk under KELTO.NFA", nfa, {FileOp::kWrite, "KELTO.NFA", ENOSPC}, "KELTO.NFA", {}},
      {"full disk under a listing", all, {FileOp::kWrite, "ALLFILES.LST", ENOSPC}, "ALLFILES.LST",
       {"ALLFILES.LST", "NEWFILES.LST"}},
      {"full disk under the page", all, {FileOp::kWrite, "files.html", ENOSPC}, "www/files.html",
       {"www/files.html"}},
  };
  for (const Case& c : cases) {
    BbsBuilder bbs;
    BuildBbs(bbs);
    const auto before = Kept(bbs, c.kept);
    const bool stampWritten = c.fault.part == std::string("KELTO.NFA") && c.fault.op == FileOp::kWrite;
    Fault fault = c.fault;
    const std::string request = RequestFile(bbs);
    if (fault.part == std::string(kRequestFile)) fault.part = request.c_str();

    TempDir console;  // the failing run's standard output
    EXPECT_EQ(RunWithFaults(bbs.dir.path(), c.args, fault, console.path() + "/out"), 1) << c.what;
    const std::string log = bbs.dir.Exists("KELTO.LOG") ? bbs.dir.Read("KELTO.LOG") : "";
    const std::string path = c.path == kRequestFile ? request : c.path;
    EXPECT_TRUE(HasFailureLine(log, path, std::strerror(c.fault.error))) << c.what << "\n" << log;
    // The console gives the cause too, on the error line or one after it.
    const std::string out = console.Read("out");
    EXPECT_TRUE(HasConsoleLine(out, path, std::strerror(c.fault.error))) << c.what << "\n" << out;
    EXPECT_EQ(Kept(bbs, c.kept), before) << c.what;
    if (c.goesOn) continue;
    EXPECT_EQ(Count(bbs, "msg/find"), 1u) << c.what;  // the request, unanswered
    EXPECT_FALSE(RequestMarked(bbs)) << c.what;
    // Only a failed stamp leaves an announcement posted: the one being written.
    EXPECT_EQ(Count(bbs, "msg/new"), stampWritten ? 1u : 0u) << c.what;

    // A plain run afterwards does what the failed one could not.
    RunResult again = bbs.Run(c.args);
    EXPECT_EQ(again.status, 0) << c.what << again.out;
    if (c.args == find) {
      EXPECT_EQ(Count(bbs, "msg/find"), 2u) << c.what;
    } else if (c.args == nfa) {
      EXPECT_GE(Count(bbs, "msg/new"), 1u) << c.what;
    } else {
      EXPECT_NE(bbs.dir.Read("ALLFILES.LST").find("UTIL.ZIP"), std::string::npos) << c.what;
    }
  }
}

// A file list that is there but cannot be read (no permission, a read
// error, a symbolic link to a volume not mounted) holds back every request
// that would search it, also one whose files are all in another list, with
// a "!" line naming the list; a find area whose group leaves that list out
// is answered. The next run that can read the list answers the rest.
TEST(InjectedFailure, AnUnreadableListHoldsBackEveryRequestThatWouldSearchIt) {
  struct Case {
    const char* what;
    std::optional<Fault> fault;  // none: the list is a link to nothing
    const char* reason;
  } cases[] = {
      {"no permission", Fault{FileOp::kOpen, "UTIL/FILES.BBS", EACCES}, std::strerror(EACCES)},
      {"read error", Fault{FileOp::kRead, "UTIL/FILES.BBS", EIO}, std::strerror(EIO)},
      {"link to nothing", std::nullopt, "is a symbolic link to a missing file"},
  };
  const AreaType msg{AreaFormat::kMsg, true};
  for (const Case& c : cases) {
    BbsBuilder bbs;
    bbs.AddArea("UTIL", "Utilities");
    bbs.AddFile({"UTIL.ZIP", 1234, time(nullptr) - 86400, "Disk tools"});
    bbs.AddArea("GAMES", "Games");
    bbs.AddFile({"DOOM.ZIP", 4321, time(nullptr) - 86400, "Doom shareware"});
    ASSERT_TRUE(bbs.Build());
    bbs.WriteControl(
        "group games GAMES\r\n"
        "findarea All\r\n  basename msg/all\r\n  address 2:280/100\r\nend\r\n"
        "findarea Games\r\n  basename msg/games\r\n  group games\r\n  address 2:280/100\r\nend\r\n");
    ASSERT_NE(bbs.Post("msg/all", msg, RequestHeader("Joe", "util"), "", "Please\r"), 0u);
    ASSERT_NE(bbs.Post("msg/all", msg, RequestHeader("Ann", "doom"), "", "Please\r"), 0u);
    ASSERT_NE(bbs.Post("msg/games", msg, RequestHeader("Bob", "doom"), "", "Please\r"), 0u);
    const std::string list = "files/UTIL/FILES.BBS";
    if (!c.fault) {
      std::filesystem::rename(bbs.dir / list, bbs.dir / "files/UTIL/FILES.OLD");
      ASSERT_EQ(symlink((bbs.dir / "unmounted/FILES.BBS").c_str(), (bbs.dir / list).c_str()), 0);
    }

    TempDir console;
    const int status = RunWithFaults(bbs.dir.path(), {}, c.fault, console.path() + "/out");
    EXPECT_EQ(status, 1) << c.what;
    const std::string log = bbs.dir.Read("KELTO.LOG");
    EXPECT_TRUE(HasFailureLine(log, list, c.reason)) << c.what << "\n" << log;
    int held = 0;
    for (const std::string& line : LogLines(log)) {
      if (line.starts_with("!") && line.find("File list " + list + " could not be read, request #") != std::string::npos) {
        ++held;
      }
    }
    EXPECT_EQ(held, 2) << c.what << "\n" << log;
    EXPECT_TRUE(HasConsoleLine(console.Read("out"), "File list " + list, "could not be read, request left for the next run"))
        << c.what << "\n" << console.Read("out");
    std::optional<std::vector<StoredMessage>> all = bbs.Messages("msg/all", msg);
    ASSERT_TRUE(all) << c.what;
    ASSERT_EQ(all->size(), 2u) << c.what;  // no reply, not even to the request for DOOM
    for (const StoredMessage& m : *all) EXPECT_EQ(m.header.attr & kAttrReceived, 0u) << c.what;
    std::optional<std::vector<StoredMessage>> games = bbs.Messages("msg/games", msg);
    ASSERT_TRUE(games) << c.what;
    ASSERT_EQ(games->size(), 2u) << c.what;  // its group leaves UTIL out: answered
    EXPECT_NE((*games)[0].header.attr & kAttrReceived, 0u) << c.what;

    if (!c.fault) {
      std::filesystem::remove(bbs.dir / list);
      std::filesystem::rename(bbs.dir / "files/UTIL/FILES.OLD", bbs.dir / list);
    }
    RunResult again = bbs.Run({});
    EXPECT_EQ(again.status, 0) << c.what << again.out;
    all = bbs.Messages("msg/all", msg);
    ASSERT_TRUE(all) << c.what;
    ASSERT_EQ(all->size(), 4u) << c.what;
    EXPECT_NE((*all)[0].header.attr & kAttrReceived, 0u) << c.what;
    EXPECT_NE((*all)[1].header.attr & kAttrReceived, 0u) << c.what;
  }
}

// A symbolic link to nothing (a volume not mounted) at a file a run reads
// is a file there that cannot be read, never a missing one: KELTO.NFA's
// stamps are unknown, a compiled list's files unseen, a list's requests
// unanswerable. The run names it, ends with status 1, posts nothing, keeps
// the link, and once the link leads somewhere again the next run does the
// work, once.
TEST(InjectedFailure, ALinkToNothingIsAFileThatCannotBeRead) {
  const std::vector<std::string> find = {}, nfa = {"/NFA"}, all = {"/ALL"};
  struct Case {
    const char* file;
    std::vector<std::string> args;
    bool goesOn;  // the run does its work without the file (a header left out)
  } cases[] = {
      {"KELTO.NFA", nfa, false},
      {"files/UTIL/FILES.DAT", nfa, false},
      {"files/UTIL/FILES.DMP", nfa, false},
      {"files/UTIL/FILES.DAT", all, false},
      {"files/UTIL/FILES.BBS", find, false},
      {"MSGHEAD.TXT", find, true},
      {"LISTHEAD.TXT", all, true},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.file) + (c.args.empty() ? "" : " " + c.args[0]);
    BbsBuilder bbs;
    BuildBbs(bbs);
    const std::string saved = bbs.dir / "saved";
    std::filesystem::rename(bbs.dir / c.file, saved);
    const std::string target = bbs.dir / "unmounted/file";
    ASSERT_EQ(symlink(target.c_str(), (bbs.dir / c.file).c_str()), 0);

    RunResult r = bbs.Run(c.args);
    EXPECT_EQ(r.status, 1) << what << r.out;
    EXPECT_TRUE(HasFailureLine(bbs.dir.Read("KELTO.LOG"), c.file, "is a symbolic link to a missing file"))
        << what << "\n" << bbs.dir.Read("KELTO.LOG");
    EXPECT_TRUE(std::filesystem::is_symlink(bbs.dir / c.file)) << what;
    EXPECT_FALSE(std::filesystem::exists(target)) << what;
    if (!c.goesOn) {
      EXPECT_EQ(Count(bbs, "msg/new"), 0u) << what;
      EXPECT_EQ(Count(bbs, "msg/find"), 1u) << what;
    }

    std::filesystem::remove(bbs.dir / c.file);
    std::filesystem::rename(saved, bbs.dir / c.file);
    RunResult again = bbs.Run(c.args);
    EXPECT_EQ(again.status, 0) << what << again.out;
    if (c.args == nfa) {
      EXPECT_EQ(Count(bbs, "msg/new"), 1u) << what;  // the new file, announced once
    }
  }
}

// /NFA posts nothing it cannot record: with KELTO.NFA read-only, or its
// directory refusing the file that would replace it, no announcement goes
// out, however many runs there are (each would post it again), and every
// run says why and ends with status 1. Once KELTO.NFA can be written, the
// next run announces the new file once.
TEST(InjectedFailure, AnnouncementsWaitWhileKeltoNfaCannotBeWritten) {
  struct Case {
    const char* what;
    bool readOnly;  // KELTO.NFA mode 0444; else its directory refuses new files
    const char* reason;
  } cases[] = {
      {"read-only KELTO.NFA", true, "is read-only"},
      {"read-only run directory", false, std::strerror(EROFS)},
  };
  for (const Case& c : cases) {
    BbsBuilder bbs;
    BuildBbs(bbs);
    const std::string stamps = bbs.dir.Read("KELTO.NFA");
    if (c.readOnly) std::filesystem::permissions(bbs.dir / "KELTO.NFA", std::filesystem::perms(0444));
    for (int run = 0; run < 3; ++run) {
      TempDir console;
      const int status = RunKeltoChild(
                             bbs.dir.path(), {"/NFA"},
                             [&](FaultyFileSystem& files) {
                               if (!c.readOnly) files.FailPath(FileOp::kOpen, "KELTO.NFA.kelto-", EROFS);
                             },
                             console.path() + "/out")
                             .first;
      EXPECT_EQ(status, 1) << c.what;
      EXPECT_TRUE(HasConsoleLine(console.Read("out"), "KELTO.NFA", c.reason)) << c.what << console.Read("out");
    }
    EXPECT_EQ(Count(bbs, "msg/new"), 0u) << c.what;
    EXPECT_EQ(bbs.dir.Read("KELTO.NFA"), stamps) << c.what;
    const std::string log = bbs.dir.Read("KELTO.LOG");
    EXPECT_TRUE(HasFailureLine(log, "Announcements held back: KELTO.NFA", "cannot be written")) << c.what << log;
    EXPECT_TRUE(HasFailureLine(log, "KELTO.NFA", c.reason)) << c.what << log;
    EXPECT_EQ(DirectoryEntries(bbs.dir.path()).count("KELTO.NFA"), 1u);

    if (c.readOnly) std::filesystem::permissions(bbs.dir / "KELTO.NFA", std::filesystem::perms(0644));
    RunResult again = bbs.Run({"/NFA"});
    EXPECT_EQ(again.status, 0) << c.what << again.out;
    EXPECT_EQ(Count(bbs, "msg/new"), 1u) << c.what;
  }
}

// A stamp that cannot be written after an announcement was posted (the
// disk filled up meanwhile) holds back the new-files areas after it: the
// one posted is the only one the next run posts again.
TEST(InjectedFailure, AStampThatCannotBeWrittenHoldsBackTheAreasAfterIt) {
  BbsBuilder bbs;
  BuildBbs(bbs);
  const std::string control = bbs.dir.Read("Kelto.Ctl");
  // A second area, new to KELTO.NFA, that announces the last week.
  bbs.WriteControl(control + "defaultage 7\r\nnewfilesarea\r\n  basename msg/new2\r\n  address 2:280/100\r\nend\r\n");
  TempDir console;
  EXPECT_EQ(RunWithFaults(bbs.dir.path(), {"/NFA"}, {FileOp::kWrite, "KELTO.NFA", ENOSPC}, console.path() + "/out"),
            1);
  // The areas are walked in the reverse of their order in Kelto.Ctl.
  EXPECT_EQ(Count(bbs, "msg/new2"), 1u);
  EXPECT_EQ(Count(bbs, "msg/new"), 0u);
  EXPECT_TRUE(HasFailureLine(bbs.dir.Read("KELTO.LOG"), "Announcement in area msg/new held back",
                             "KELTO.NFA cannot be written"))
      << bbs.dir.Read("KELTO.LOG");
  RunResult again = bbs.Run({"/NFA"});
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(Count(bbs, "msg/new2"), 2u);  // the one in flight, posted again
  EXPECT_EQ(Count(bbs, "msg/new"), 1u);
}

// Every path under dir, relative to it, without following links (a link
// loop among them).
std::set<std::string> Paths(const TempDir& dir) {
  std::set<std::string> out;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(dir.path(), ec), end; !ec && it != end; it.increment(ec)) {
    out.insert(it->path().string().substr(dir.path().size() + 1));
  }
  EXPECT_FALSE(ec) << ec.message();
  return out;
}

// A message area that can be neither opened nor made (a FIFO, a file or a
// link loop at its path, a file where its directory would go, a full disk
// while it is made) is named with the system's reason and skipped: the run
// goes on with the other areas, answers and announces there, and ends with
// status 1. Nothing is made or changed at the area's path.
TEST(InjectedFailure, AnAreaThatCannotBeMadeIsNamedAndTheRunGoesOn) {
  enum class Spoil { kFifo, kFile, kLoop, kUnderAFile, kNone };
  struct Case {
    const char* what;
    bool announce;      // a new-files area, else a find area
    const char* type;   // msgtype of the area
    Spoil spoil;        // what stands at its path
    std::optional<Fault> fault;
    const char* reason;
  } cases[] = {
      {"FIFO at a find area", false, "fido", Spoil::kFifo, std::nullopt, std::strerror(EEXIST)},
      {"file at a find area", false, "fido", Spoil::kFile, std::nullopt, std::strerror(EEXIST)},
      {"link loop at a find area", false, "fido", Spoil::kLoop, std::nullopt, std::strerror(ELOOP)},
      {"file above a find area", false, "fido", Spoil::kUnderAFile, std::nullopt, std::strerror(ENOTDIR)},
      {"full disk making a *.MSG find area", false, "fido", Spoil::kNone,
       Fault{FileOp::kMakeDirectory, "msg/bad", ENOSPC}, std::strerror(ENOSPC)},
      {"full disk making a Squish find area", false, "squish", Spoil::kNone, Fault{FileOp::kWrite, "msg/bad", ENOSPC},
       std::strerror(ENOSPC)},
      {"full disk making a Squish index", false, "squish", Spoil::kNone, Fault{FileOp::kOpen, "msg/bad.sqi", ENOSPC},
       std::strerror(ENOSPC)},
      {"FIFO at a new-files area", true, "fido", Spoil::kFifo, std::nullopt, std::strerror(EEXIST)},
      {"full disk making a Squish new-files area", true, "squish", Spoil::kNone,
       Fault{FileOp::kWrite, "msg/bad", ENOSPC}, std::strerror(ENOSPC)},
  };
  for (const Case& c : cases) {
    BbsBuilder bbs;
    BuildBbs(bbs);
    const std::string path = c.spoil == Spoil::kUnderAFile ? "msg/file/bad" : "msg/bad";
    // Later in Kelto.Ctl: walked before the good areas.
    bbs.WriteControl(bbs.dir.Read("Kelto.Ctl") + (c.announce ? "newfilesarea" : "findarea Bad") +
                     "\r\n  basename " + path + "\r\n  msgtype " + c.type + "\r\n  address 2:280/100\r\nend\r\n");
    switch (c.spoil) {
      case Spoil::kFifo: ASSERT_EQ(mkfifo((bbs.dir / path).c_str(), 0600), 0); break;
      case Spoil::kFile: bbs.dir.Write(path, "not an area"); break;
      case Spoil::kLoop: ASSERT_EQ(symlink("bad", (bbs.dir / path).c_str()), 0); break;
      case Spoil::kUnderAFile: bbs.dir.Write("msg/file", "not a directory"); break;
      case Spoil::kNone: break;
    }
    const std::set<std::string> before = Paths(bbs.dir);

    TempDir console;
    const int status =
        RunWithFaults(bbs.dir.path(), c.announce ? std::vector<std::string>{"/NFA"} : std::vector<std::string>{},
                      c.fault, console.path() + "/out");
    EXPECT_EQ(status, 1) << c.what;
    const std::string log = bbs.dir.Read("KELTO.LOG");
    EXPECT_TRUE(HasFailureLine(log, "Could not create message area " + path, "skipped")) << c.what << "\n" << log;
    EXPECT_TRUE(HasFailureLine(log, path, c.reason)) << c.what << "\n" << log;
    const std::string out = console.Read("out");
    EXPECT_TRUE(HasConsoleLine(out, path, c.reason)) << c.what << "\n" << out;
    EXPECT_NE(out.find(Cp437("■ Done. CU!\n")), std::string::npos) << c.what << "\n" << out;
    if (c.announce) {
      EXPECT_EQ(Count(bbs, "msg/new"), 1u) << c.what;
    } else {
      EXPECT_EQ(Count(bbs, "msg/find"), 2u) << c.what;  // the request and its reply
      EXPECT_TRUE(RequestMarked(bbs)) << c.what;
    }
    std::set<std::string> after = Paths(bbs.dir);
    after.erase("KELTO.LOG");
    for (const std::string& name : after) {
      if (!before.count(name)) {
        EXPECT_TRUE(name.starts_with("msg/find/") || name.starts_with("msg/new") || name == "KELTO.NFA" ||
                    name == "KELTO.LCK")
            << c.what << ": " << name;
      }
    }
  }
}

// A download directory that is there but cannot be listed is named with
// its reason, and the run ends with status 1. (It is listed when a file is
// not found under the name its list gives: here it is in lower case.)
// The control file is read once, through the file system the run is
// handed, for a check and a dry run as for a run: one that cannot be read
// fails them all, each with its own lines.
TEST(InjectedFailure, AControlFileThatCannotBeReadFailsACheckAndADryRun) {
  BbsBuilder bbs;
  BuildBbs(bbs);
  struct Case {
    std::vector<std::string> args;
    int error;
    std::string console;
  } cases[] = {
      {{"--check"}, EACCES,
       "\xFE Checking Kelto.Ctl and the area setup; nothing is written\n\xFE Getting configured\n"
       "\xFE Error : Can't open Kelto.Ctl: cannot be opened (" + std::string(std::strerror(EACCES)) +
           ").\n\xFE Kelto.Ctl cannot be used\n"},
      {{"--dry-run"}, EIO, "\xFE Error : Can't open Kelto.Ctl.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const std::string out = bbs.dir / "console.txt";
    EXPECT_EQ(RunWithFaults(bbs.dir.path(), c.args, {c.args[0] == "--check" ? FileOp::kOpen : FileOp::kRead,
                                                      "Kelto.Ctl", c.error},
                            out),
              1);
    const std::string console = bbs.dir.Read("console.txt");
    EXPECT_NE(console.find(c.console), std::string::npos) << console;
    EXPECT_EQ(console.find("Dry run done"), std::string::npos) << console;
  }
}

TEST(InjectedFailure, DownloadDirectoryThatCannotBeListed) {
  BbsBuilder bbs;
  BuildBbs(bbs);
  std::filesystem::rename(bbs.dir.path() + "/files/UTIL/UTIL.ZIP", bbs.dir.path() + "/files/UTIL/util.zip");
  EXPECT_EQ(RunWithFaults(bbs.dir.path(), {}, {FileOp::kReadDirectory, "files/UTIL", EACCES}), 1);
  const std::string log = bbs.dir.Read("KELTO.LOG");
  EXPECT_TRUE(HasFailureLine(log, "files/UTIL", std::strerror(EACCES))) << log;
}

// A request whose message file is read-only (an editor's lock) cannot be
// marked as answered, so it is not answered: otherwise every run would
// answer it again. It is named, the run fails, and once the file can be
// written again the next run answers it.
TEST(InjectedFailure, ARequestThatCannotBeMarkedIsNotAnswered) {
  BbsBuilder bbs;
  BuildFindAndAnnounceBbs(bbs);
  const std::string file = RequestFile(bbs);  // "msg/find/N.msg"
  const std::string name = file.substr(file.rfind('/') + 1);
  const std::string number = name.substr(0, name.find('.'));
  const std::string before = bbs.dir.Read(file);
  std::filesystem::permissions(bbs.dir / file,
                               std::filesystem::perms::owner_read | std::filesystem::perms::group_read);

  RunResult locked = bbs.Run({});
  EXPECT_EQ(locked.status, 1) << locked.out;
  EXPECT_NE(locked.out.find(Cp437("■ Request #" + number + " can't be marked as answered (" + name +
                                  " is read-only), left for the next run\n")),
            std::string::npos)
      << locked.out;
  EXPECT_TRUE(HasFailureLine(bbs.dir.Read("KELTO.LOG"), "Request #" + number + " in area msg/find",
                             "(" + name + " is read-only), left unanswered"))
      << bbs.dir.Read("KELTO.LOG");
  EXPECT_EQ(Count(bbs, "msg/find"), 1u);
  EXPECT_EQ(bbs.dir.Read(file), before);

  std::filesystem::permissions(bbs.dir / file, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  RunResult again = bbs.Run({});
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(Count(bbs, "msg/find"), 2u);
}

// A Squish find area whose files cannot be opened or read, or whose update
// lock cannot be taken (the lock call itself fails: no waiting helps): the
// run names the file or the area with the reason, ends with status 1, and
// leaves the request unanswered and unmarked for the next run.
TEST(InjectedFailure, SquishAreaThatCannotBeReadOrLocked) {
  struct Case {
    const char* what;
    Fault fault;
    const char* path;  // as the log line names it
  } cases[] = {
      {"data file cannot be opened", {FileOp::kOpen, "find.sqd", EACCES}, "sqd"},
      {"index is a link loop", {FileOp::kOpen, "find.sqi", ELOOP}, "sqi"},
      {"data file cannot be read", {FileOp::kRead, "find.sqd", EIO}, "msg/find"},
      {"update lock fails", {FileOp::kLock, "find.sqd", ENOLCK}, "msg/find cannot be locked"},
  };
  const AreaType squish{AreaFormat::kSquish, true};
  for (const Case& c : cases) {
    BbsBuilder bbs;
    ASSERT_NO_FATAL_FAILURE(BuildSquishFindBbs(bbs));
    const std::string sqd = bbs.dir.Read("msg/find.sqd"), sqi = bbs.dir.Read("msg/find.sqi");

    EXPECT_EQ(RunWithFaults(bbs.dir.path(), {}, c.fault), 1) << c.what;
    const std::string log = bbs.dir.Read("KELTO.LOG");
    EXPECT_TRUE(HasFailureLine(log, c.path, std::strerror(c.fault.error))) << c.what << "\n" << log;
    EXPECT_EQ(bbs.dir.Read("msg/find.sqd"), sqd) << c.what;
    EXPECT_EQ(bbs.dir.Read("msg/find.sqi"), sqi) << c.what;

    RunResult again = bbs.Run({});
    EXPECT_EQ(again.status, 0) << c.what << again.out;
    std::optional<std::vector<StoredMessage>> m = bbs.Messages("msg/find", squish);
    ASSERT_TRUE(m) << c.what;
    ASSERT_EQ(m->size(), 2u) << c.what;
    EXPECT_NE((*m)[0].header.attr & kAttrReceived, 0u) << c.what;
  }
}

// A message file that is a symbolic link loop is named with the reason; the
// other messages are answered, and the run ends with status 1.
TEST(InjectedFailure, AMessageFileThatIsALinkLoop) {
  BbsBuilder bbs;
  BuildBbs(bbs);
  const std::string loop = "msg/find/9.msg";
  ASSERT_EQ(symlink("9.msg", (bbs.dir / loop).c_str()), 0);
  RunResult r = bbs.Run({});
  EXPECT_EQ(r.status, 1) << r.out;
  const std::string log = bbs.dir.Read("KELTO.LOG");
  EXPECT_TRUE(HasFailureLine(log, loop, std::strerror(ELOOP))) << log;
  std::filesystem::remove(bbs.dir / loop);
  EXPECT_EQ(Count(bbs, "msg/find"), 2u);  // the request and its reply
  EXPECT_TRUE(RequestMarked(bbs));
}

// A Squish find area whose data file was cut short, so that its request's
// frame lies past the end: the area is named as damaged with the message,
// nothing is written to it, and the run ends with status 1.
TEST(InjectedFailure, ASquishMessageWhoseFrameIsCutOffIsNamed) {
  BbsBuilder bbs;
  ASSERT_NO_FATAL_FAILURE(BuildSquishFindBbs(bbs));
  const std::string sqd = bbs.dir.Read("msg/find.sqd");
  ASSERT_GT(sqd.size(), 300u);
  bbs.dir.Write("msg/find.sqd", sqd.substr(0, 300));
  const std::string sqi = bbs.dir.Read("msg/find.sqi");

  RunResult r = bbs.Run({});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(HasFailureLine(bbs.dir.Read("KELTO.LOG"), "msg/find is damaged: the frame of message #1",
                             "cannot be read or makes no sense"))
      << bbs.dir.Read("KELTO.LOG");
  EXPECT_TRUE(HasConsoleLine(r.out, "msg/find is damaged: the frame of message #1", "cannot be read")) << r.out;
  EXPECT_EQ(bbs.dir.Read("msg/find.sqd"), sqd.substr(0, 300));
  EXPECT_EQ(bbs.dir.Read("msg/find.sqi"), sqi);
}

// The control file the run's file system refuses fails a run, a dry run and
// a check alike: each reads it through that file system, names it and the
// cause, and ends with status 1.
TEST(InjectedFailure, ARefusedControlFileFailsTheRunTheDryRunAndTheCheck) {
  const std::vector<std::vector<std::string>> ways = {{}, {"/ALL"}, {"--dry-run"}, {"--check"}};
  for (const int error : {EACCES, EIO}) {
    for (const std::vector<std::string>& args : ways) {
      const std::string what = (args.empty() ? std::string("plain") : args[0]) + " " + std::strerror(error);
      BbsBuilder bbs;
      BuildBbs(bbs);
      ASSERT_FALSE(::testing::Test::HasFatalFailure());
      TempDir console;
      const FileOp op = error == EIO ? FileOp::kRead : FileOp::kOpen;
      EXPECT_EQ(RunWithFaults(bbs.dir.path(), args, {op, "Kelto.Ctl", error}, console.path() + "/out"), 1) << what;
      const std::string out = console.Read("out");
      EXPECT_TRUE(HasConsoleLine(out, "Kelto.Ctl", std::strerror(error))) << what << "\n" << out;
      EXPECT_EQ(out.find("done"), std::string::npos) << what << "\n" << out;
      EXPECT_EQ(out.find("No problems found"), std::string::npos) << what << "\n" << out;
      EXPECT_EQ(Count(bbs, "msg/find"), 1u) << what;
      EXPECT_FALSE(RequestMarked(bbs)) << what;
    }
  }
}

// A file system whose clock is set: the time the run tells by.
class SetClock : public FileSystemWrapper {
 public:
  SetClock(FileSystem& target, int32_t now) : FileSystemWrapper(target), now_(now) {}
  int32_t Now() override { return now_; }

 private:
  int32_t now_;
};

// The run tells the time by the clock of the file system it is handed: its
// log lines and the reply it posts carry that time.
TEST(InjectedFailure, TheRunTellsTheTimeByItsFileSystemsClock) {
  BbsBuilder bbs;
  BuildBbs(bbs);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const int32_t now = static_cast<int32_t>(time(nullptr) / 60 * 60 + 2 * 3600 + 17);  // 2 h ahead, :17 s
  const pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    setenv("TZ", "UTC", 1);
    tzset();
    const std::string dir = bbs.dir.path();
    const char* argv[] = {"kelto", "--dir", dir.c_str()};
    SetClock clock(RealFiles(), now);
    _exit(RunKelto(3, argv, clock));
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const time_t t = now;
  struct tm tm = {};
  gmtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, " %d %b %H:%M:%S KLTO ", &tm);
  const std::vector<std::string> lines = LogLines(bbs.dir.Read("KELTO.LOG"));
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    if (!line.empty()) {
      EXPECT_EQ(line.substr(1, std::strlen(stamp)), stamp) << line;
    }
  }
  std::optional<std::vector<StoredMessage>> m = bbs.Messages("msg/find", {AreaFormat::kMsg, true});
  ASSERT_TRUE(m && m->size() == 2u);
  const DosStamp written = (*m)[1].header.written;
  const DosStamp want = TimeToDos(now);
  EXPECT_EQ(written.date, want.date);
  EXPECT_EQ(written.time, want.time);
}

// The check looks at the run's files through the file system it is handed:
// a stamp file it cannot look at is a problem named with the cause.
TEST(InjectedFailure, TheCheckLooksThroughItsFileSystem) {
  BbsBuilder bbs;
  BuildBbs(bbs);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  TempDir console;
  EXPECT_EQ(RunWithFaults(bbs.dir.path(), {"--check"}, {FileOp::kLookUp, "KELTO.NFA", EIO}, console.path() + "/out"),
            1);
  const std::string out = console.Read("out");
  EXPECT_NE(out.find("KELTO.NFA cannot be read: Input/output error"), std::string::npos) << out;
  EXPECT_EQ(RunWithFaults(bbs.dir.path(), {"--check"}, {FileOp::kLookUp, "nothing-is-named-so", EIO},
                          console.path() + "/out"),
            0)
      << console.Read("out");
}

}  // namespace
}  // namespace kelto::test
