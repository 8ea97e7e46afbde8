// Every file kelto reads, replaced by something that is no regular file: a
// FIFO (which would block an open or a read), a directory, a device (whose
// content never ends) and a symbolic link loop. Each run must end in time and
// print exactly what it prints when the file is missing; the log says why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_util.h"
#include "support/bbs_builder.h"

namespace kelto::test {
namespace {

namespace fs = std::filesystem;

constexpr int kTimeLimit = 60;  // seconds; a hang fails the test instead of holding it

const char kControl[] =
    "headerfile MSGHEAD.TXT\n"
    "filelistheader LISTHEAD.TXT\n"
    "defaultage 30\n"
    "findarea Files\n"
    "  basename msg/find\n"
    "  msgtype squish\n"
    "  address 2:280/100\n"
    "end\n"
    "newfilesarea\n"
    "  basename msg/news\n"
    "  msgtype squish\n"
    "  address 2:280/100\n"
    "  minfiles 1\n"
    "end\n";

enum class Kind { kFifo, kDirectory, kDevice, kLoop };

const char* Name(Kind k) {
  switch (k) {
    case Kind::kFifo: return "FIFO";
    case Kind::kDirectory: return "directory";
    case Kind::kDevice: return "device";
    case Kind::kLoop: return "link loop";
  }
  return "";
}

// Puts a thing of the kind where the file was.
void Replace(const std::string& path, Kind k) {
  fs::remove(path);
  switch (k) {
    case Kind::kFifo: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
    case Kind::kDirectory: ASSERT_TRUE(fs::create_directory(path)); break;
    case Kind::kDevice: ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); break;
    case Kind::kLoop: ASSERT_EQ(symlink(fs::path(path).filename().c_str(), path.c_str()), 0); break;
  }
}

// The log as "<mark> <text>", without the time stamps.
std::vector<std::string> LogTexts(const TempDir& dir) {
  std::vector<std::string> texts;
  for (const std::string& line : LogLines(dir.Read("KELTO.LOG"))) {
    bool stamped = line.size() > 23 && IsLogLine(line, line[0], line.substr(23));
    texts.push_back(stamped ? line.substr(0, 2) + line.substr(23) : line);
  }
  return texts;
}

struct Outcome {
  std::string dir;  // the run directory, shown as <dir> in out and log
  RunResult run;
  std::vector<std::string> log;
  std::string allFiles, newFiles;
};

class Inputs : public ::testing::Test {
 protected:
  void SetUp() override {
    bbs.AddArea("UTIL", "Utilities");
    bbs.AddFile({"UTIL.ZIP", 1234, Now() - 3600, "Disk tools"});
    ASSERT_TRUE(bbs.Build());
    bbs.WriteControl(WithCrLf(kControl));
    bbs.dir.Write("MSGHEAD.TXT", "Hello from the header\r\n");
    bbs.dir.Write("LISTHEAD.TXT", "The list header\r\n");
    ASSERT_NE(bbs.Post("msg/find", {AreaFormat::kSquish, true}, RequestHeader("Joe", "util"), "", "Please\r"), 0u);
  }

  // A run in a fresh copy of the BBS, with rel removed or replaced.
  Outcome RunWith(const std::string& rel, std::optional<Kind> kind, const std::vector<std::string>& args) {
    TempDir dir;
    fs::copy(bbs.dir.path(), dir.path(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::remove(dir / "KELTO.LOG");  // of the run before
    if (kind) {
      Replace(dir / rel, *kind);
    } else {
      fs::remove(dir / rel);
    }
    Outcome o;
    o.run = test::Run(dir.path(), KELTO_BINARY, args, "UTC", {}, kTimeLimit);
    o.log = LogTexts(dir);
    auto hide = [&](std::string& text) {
      for (size_t at; (at = text.find(dir.path())) != std::string::npos;) text.replace(at, dir.path().size(), "<dir>");
    };
    hide(o.run.out);
    for (std::string& line : o.log) hide(line);
    o.allFiles = dir.Read("ALLFILES.LST");
    o.newFiles = dir.Read("NEWFILES.LST");
    return o;
  }

  BbsBuilder bbs;
};

// A missing input is what it always was (an area without a list, a message
// without its header); one that is there but cannot be used is a failure:
// logged with its reason, and the run ends with status 1.
TEST_F(Inputs, AFileThatIsNoRegularFileIsRefusedAndLoggedAsAFailure) {
  struct Case {
    std::string rel;                // the file, relative to the BBS
    std::vector<std::string> args;  // the run mode
    int missingStatus;              // the status when the file is not there
    std::string after;              // the log line the reason follows
    bool otherCourse = false;       // the run goes otherwise (the request or announcement waits)
    std::string shownAfter = "";    // the console's error line the reason follows (empty: none)
    // What the cause line names, when not rel; such a line follows the
    // error line of a missing file too, and the reason takes its place.
    std::string causeOf = "";
  } cases[] = {
      {"Kelto.Ctl", {}, 1, "! Could not open settings file", false, "■ Error : Can't open Kelto.Ctl.\n",
       "Kelto.Ctl in <dir>"},
      {"AREA.DAT", {}, 1, "! Could not open areafile AREA.DAT", false,
       "■ Error : Can't open areafile AREA.DAT\n"},
      {"MSGHEAD.TXT", {}, 1, "! Error opening headerfile", false, "■ Error opening headerfile\n"},
      {"files/UTIL/FILES.BBS", {}, 0, "# Requested : util", true},
      {"LISTHEAD.TXT", {"/ALL"}, 1, "! Can't open filelist header file LISTHEAD.TXT", false,
       "■ Can't open filelist header file LISTHEAD.TXT\n"},
      {"files/UTIL/FILES.DAT", {"/ALL"}, 0, "* Running Filelist generator mode", false,
       "Can't open files/UTIL/FILES.DAT\n"},
      {"files/UTIL/FILES.DMP", {"/NFA"}, 0, "* Running Newfiles announcement", true},
      {"KELTO.NFA", {"/NFA"}, 0, "  Keltora File Finder 0.98", true},
  };
  // KELTO.NFA: one run first, so that the missing file is not the normal case.
  RunResult first = bbs.Run({"/NFA"});
  ASSERT_EQ(first.status, 0) << first.out;
  ASSERT_TRUE(bbs.dir.Exists("KELTO.NFA"));
  for (const Case& c : cases) {
    Outcome missing = RunWith(c.rel, std::nullopt, c.args);
    ASSERT_EQ(missing.run.status, c.missingStatus) << c.rel << "\n" << missing.run.out;
    for (Kind k : {Kind::kFifo, Kind::kDirectory, Kind::kDevice, Kind::kLoop}) {
      SCOPED_TRACE(c.rel + " as " + Name(k));
      Outcome o = RunWith(c.rel, k, c.args);
      EXPECT_EQ(o.run.status, 1) << o.run.out;
      const std::string reason = "! " + (c.causeOf.empty() ? c.rel : c.causeOf) +
                                 (k == Kind::kLoop ? " cannot be opened (Too many levels of symbolic links)"
                                                   : " is not a regular file");
      if (c.otherCourse) {
        EXPECT_NE(std::find(o.log.begin(), o.log.end(), reason), o.log.end());
        continue;
      }
      std::string out = missing.run.out;
      std::vector<std::string> log = missing.log;
      if (!c.causeOf.empty()) {
        const std::string missingCause = c.causeOf + " cannot be opened (No such file or directory)";
        auto cause = std::find(log.begin(), log.end(), "! " + missingCause);
        ASSERT_NE(cause, log.end()) << missingCause;
        log.erase(cause);
        const size_t line = out.find(Cp437("■ " + missingCause + "\n"));
        ASSERT_NE(line, std::string::npos) << out;
        out.erase(line, Cp437("■ " + missingCause + "\n").size());
      }
      auto at = std::find(log.begin(), log.end(), c.after);
      ASSERT_NE(at, log.end()) << c.after;
      log.insert(at + 1, reason);
      if (!c.shownAfter.empty()) {
        const size_t line = out.find(Cp437(c.shownAfter));
        ASSERT_NE(line, std::string::npos) << c.shownAfter;
        out.insert(line + Cp437(c.shownAfter).size(), Cp437("■ " + reason.substr(2) + "\n"));
      }
      EXPECT_EQ(StripBanner(o.run.out), StripBanner(out));
      EXPECT_EQ(o.log, log);
      EXPECT_EQ(o.allFiles, missing.allFiles);
      EXPECT_EQ(o.newFiles, missing.newFiles);
    }
  }
}

// A KELTO.NFA that is there but cannot be read holds every stamp it may
// hold: announcing from the default ones would post again what was posted.
// Nothing is announced, the file stays, and the run fails with status 1.
TEST_F(Inputs, AnUnreadableStampFileHoldsBackEveryAnnouncement) {
  ASSERT_EQ(bbs.Run({"/NFA"}).status, 0);
  const AreaType news{AreaFormat::kSquish, true};
  ASSERT_EQ(bbs.Messages("msg/news", news).value_or(std::vector<StoredMessage>{}).size(), 1u);
  for (Kind k : {Kind::kDirectory, Kind::kLoop}) {
    SCOPED_TRACE(Name(k));
    Replace(bbs.dir / "KELTO.NFA", k);
    fs::remove(bbs.dir / "KELTO.LOG");
    RunResult held = bbs.Run({"/NFA"});
    EXPECT_EQ(held.status, 1) << held.out;
    EXPECT_NE(held.out.find(Cp437("■ Announcements held back: KELTO.NFA could not be read\n")), std::string::npos)
        << held.out;
    const std::vector<std::string> log = LogTexts(bbs.dir);
    EXPECT_NE(std::find(log.begin(), log.end(), "! Announcements held back: KELTO.NFA could not be read"),
              log.end());
    EXPECT_EQ(bbs.Messages("msg/news", news).value_or(std::vector<StoredMessage>{}).size(), 1u);
    EXPECT_EQ(fs::symlink_status(bbs.dir / "KELTO.NFA").type(),
              k == Kind::kLoop ? fs::file_type::symlink : fs::file_type::directory);
    fs::remove(bbs.dir / "KELTO.NFA");
  }
}

// A header file above 64 KiB is left out whole, and so is one that grows
// without end; the listings are written without it.
TEST_F(Inputs, AnOversizedListHeaderIsLeftOut) {
  bbs.dir.Write("LISTHEAD.TXT", std::string(64 * 1024, 'x'));
  Outcome fits = RunWith("none", std::nullopt, {"/ALL"});
  EXPECT_EQ(fits.run.status, 0);
  EXPECT_NE(fits.allFiles.find(std::string(64 * 1024, 'x')), std::string::npos);

  Outcome missing = RunWith("LISTHEAD.TXT", std::nullopt, {"/ALL"});
  bbs.dir.Write("LISTHEAD.TXT", std::string(64 * 1024 + 1, 'x'));
  Outcome big = RunWith("none", std::nullopt, {"/ALL"});
  EXPECT_EQ(big.run.status, 1);
  std::string shown = missing.run.out;  // with the cause after the error line
  const std::string error = Cp437("■ Can't open filelist header file LISTHEAD.TXT\n");
  ASSERT_NE(shown.find(error), std::string::npos);
  shown.insert(shown.find(error) + error.size(), Cp437("■ LISTHEAD.TXT is larger than 65536 bytes\n"));
  EXPECT_EQ(StripBanner(big.run.out), StripBanner(shown));
  std::vector<std::string> log = missing.log;
  auto at = std::find(log.begin(), log.end(), "! Can't open filelist header file LISTHEAD.TXT");
  ASSERT_NE(at, log.end());
  log.insert(at + 1, "! LISTHEAD.TXT is larger than 65536 bytes");
  EXPECT_EQ(big.log, log);
  EXPECT_EQ(big.allFiles, missing.allFiles);
  EXPECT_EQ(big.newFiles, missing.newFiles);

  bbs.dir.Write("MSGHEAD.TXT", std::string(64 * 1024 + 1, 'x'));
  Outcome reply = RunWith("none", std::nullopt, {});
  EXPECT_EQ(reply.run.status, 1);
  at = std::find(reply.log.begin(), reply.log.end(), "! Error opening headerfile");
  ASSERT_NE(at, reply.log.end());
  ASSERT_NE(at + 1, reply.log.end());
  EXPECT_EQ(at[1], "! MSGHEAD.TXT is larger than 65536 bytes");
}

// A message of a *.MSG area that is a FIFO is passed over like an unreadable
// one, named, and the run fails; Squish files that are FIFOs are a damaged
// area, named as such and left alone. Neither holds the run.
TEST_F(Inputs, AFifoInAMessageAreaDoesNotHoldTheRun) {
  ASSERT_NE(bbs.Post("msg/sdm", {AreaFormat::kMsg, true}, RequestHeader("Joe", "util"), "", "Please\r"), 0u);
  ASSERT_EQ(mkfifo((bbs.dir / "msg/sdm/3.msg").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((bbs.dir / "msg/sq.sqd").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((bbs.dir / "msg/sq.sqi").c_str(), 0600), 0);
  struct Case {
    const char* area;
    const char* msgtype;
    int status;
    const char* said;
    const char* named;  // in a "!" line
  } cases[] = {
      {"msg/sdm", "fido", 1, "■ Reply written\n", "msg/sdm/3.msg is not a regular file"},
      {"msg/sq", "squish", 1, "■ Error : message area msg/sq is damaged (its .sqd file is a FIFO), skipped\n",
       "Message area msg/sq is damaged (its .sqd file is a FIFO), skipped"},
  };
  for (const Case& c : cases) {
    bbs.WriteControl(WithCrLf(std::string("findarea Files\n  basename ") + c.area + "\n  msgtype " + c.msgtype +
                              "\n  address 2:280/100\nend\n"));
    RunResult r = test::Run(bbs.dir.path(), KELTO_BINARY, {}, "UTC", {}, kTimeLimit);
    EXPECT_EQ(r.status, c.status) << c.area << "\n" << r.out;
    EXPECT_NE(r.out.find(Cp437(c.said)), std::string::npos) << c.area << "\n" << r.out;
    const std::vector<std::string> log = LogLines(bbs.dir.Read("KELTO.LOG"));
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [&](const std::string& l) { return l.starts_with("!") && l.find(c.named) != l.npos; }),
              1)
        << c.area << "\n" << bbs.dir.Read("KELTO.LOG");
    std::filesystem::remove(bbs.dir / "KELTO.LOG");
  }
}

// FILES.DAT records without a file name (zeroed ones) are no files: the
// listings, the page and the announcement are exactly those of the list
// without them, and FILES.DAT is named once in a "!" line (status 1). A
// FILES.DAT of mostly zeros (its two records, then a sparse 64 MiB) is
// damaged: its area is left out as if it had no list, so the listings stay
// small, and /NFA holds its announcement back, as for a list it cannot read.
TEST(NamelessRecords, AreNamedOnceAndNeitherListedNorCounted) {
  const int32_t day = Now() - 86400;
  const std::vector<HandMadeRecord> files = {{"A.ZIP", day, 10, "first"}, {"B.ZIP", day, 20, "second"}};
  enum class Dat { kPlain, kNameless, kSparse, kMissing };
  // A run over a BBS whose UTIL area has FILES.DAT as `dat` says.
  auto run = [&](Dat dat, const std::vector<std::string>& args, std::string* log = nullptr) {
    BbsBuilder bbs;
    bbs.AddArea("UTIL", "Utilities");
    bbs.AddArea("GAMES", "Games");
    bbs.AddFile({"DOOM.ZIP", 30, day, "Doom"});
    EXPECT_TRUE(bbs.Build());
    bbs.dir.Mkdir("www");
    bbs.WriteControl(
        "htmllisting www/files.html\r\ndefaultage 30\r\n"
        "newfilesarea\r\n  basename msg/new\r\n  address 2:280/100\r\nend\r\n");
    std::vector<HandMadeRecord> records = files;
    if (dat == Dat::kNameless) records.insert(records.begin() + 1, HandMadeRecord{"", day, 99, "nameless"});
    bbs.WriteCompiledList(0, records);
    const std::string datPath = bbs.dir / "files/UTIL/FILES.DAT";
    if (dat == Dat::kSparse) {
      EXPECT_EQ(truncate(datPath.c_str(), 64 << 20), 0);
    }
    if (dat == Dat::kMissing) fs::remove(datPath);
    RunResult r = bbs.Run(args);
    if (log) *log = bbs.dir.Read("KELTO.LOG");
    std::optional<std::vector<StoredMessage>> posted = bbs.Messages("msg/new", {AreaFormat::kMsg, true});
    struct {
      int status;
      std::string all, fresh, page, text;
    } got{r.status, bbs.dir.Read("ALLFILES.LST"), bbs.dir.Read("NEWFILES.LST"), bbs.dir.Read("www/files.html"),
          posted && !posted->empty() ? (*posted)[0].text : ""};
    return got;
  };
  auto failures = [](const std::string& log, const std::string& text) {
    const std::vector<std::string> lines = LogLines(log);
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.starts_with("!") && l.find(text) != l.npos; });
  };
  const std::vector<std::string> all = {"/ALL"}, nfa = {"/NFA"};

  auto plain = run(Dat::kPlain, all);
  std::string log;
  auto nameless = run(Dat::kNameless, all, &log);
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(nameless.status, 1);
  EXPECT_EQ(nameless.all, plain.all);
  EXPECT_EQ(nameless.fresh, plain.fresh);
  EXPECT_EQ(nameless.page.size(), plain.page.size());
  EXPECT_EQ(failures(log, "files/UTIL/FILES.DAT has 1 record without a file name, passed over"), 1) << log;

  auto announced = run(Dat::kPlain, nfa);
  auto namelessAnnounced = run(Dat::kNameless, nfa, &log);
  EXPECT_EQ(announced.status, 0);
  EXPECT_EQ(namelessAnnounced.status, 1);
  EXPECT_NE(announced.text.find("B.ZIP"), std::string::npos) << announced.text;
  EXPECT_EQ(namelessAnnounced.text.substr(namelessAnnounced.text.find('\r')),
            announced.text.substr(announced.text.find('\r')));
  EXPECT_EQ(failures(log, "files/UTIL/FILES.DAT has 1 record without a file name, passed over"), 1) << log;

  auto missing = run(Dat::kMissing, all);
  auto sparse = run(Dat::kSparse, all, &log);
  EXPECT_EQ(sparse.status, 1);
  EXPECT_EQ(sparse.all, missing.all);
  EXPECT_EQ(sparse.fresh, missing.fresh);
  EXPECT_LT(sparse.all.size(), 8192u);
  EXPECT_LT(sparse.page.size(), plain.page.size() + 4096);
  EXPECT_EQ(failures(log, "files/UTIL/FILES.DAT is damaged: 1048574 of 1048576 records have no file name"), 1)
      << log;

  auto sparseAnnounced = run(Dat::kSparse, nfa, &log);
  EXPECT_EQ(sparseAnnounced.status, 1);
  EXPECT_EQ(sparseAnnounced.text, "");
  EXPECT_EQ(failures(log, "files/UTIL/FILES.DAT is damaged"), 1) << log;
  EXPECT_EQ(failures(log, "held back"), 1) << log;
}

}  // namespace
}  // namespace kelto::test
