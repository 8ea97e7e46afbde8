// Whole runs of the real kelto in a small BBS: the start-up up to the mode
// line, the configuration and area setup faults, and the log across runs.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keltool/areadat.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

// Console text of a good start-up with the given area setup spinner and count.
std::string Configured(const std::string& spinner = "/\b-\b", int areas = 0) {
  return Cp437("■ Getting configured\n■ Reading Maximus area setup ") + spinner + "(" +
         std::to_string(areas) + " areas found)\n";
}

// A BBS with a control file and an area setup holding one message-only area.
struct Bbs {
  TempDir dir;
  explicit Bbs(const std::string& ctl = "; nothing but defaults\r\n") {
    dir.Write("Kelto.Ctl", ctl);
    EXPECT_TRUE(keltool::WriteAreaDat(dir / "AREA.DAT", {{"MAIL", "", "", "Messages only", 0}}));
  }
  RunResult Run(const std::vector<std::string>& args = {}) const { return RunKelto(dir.path(), args, "UTC"); }
  std::vector<std::string> Log() const { return LogLines(dir.Read("KELTO.LOG")); }
};

// The log of one run: empty line, start line, then the given lines.
void ExpectLog(const std::vector<std::string>& log, const std::vector<std::pair<char, std::string>>& lines,
               const std::string& what) {
  ASSERT_EQ(log.size(), lines.size() + 2) << what;
  EXPECT_EQ(log[0], "") << what;
  EXPECT_TRUE(IsLogLine(log[1], ' ', "Keltora File Finder 0.98")) << what << ": " << log[1];
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(IsLogLine(log[i + 2], lines[i].first, lines[i].second)) << what << ": " << log[i + 2];
  }
}

TEST(Run, ModeLines) {
  struct Case {
    std::vector<std::string> args;
    const char* console;
    const char* log;
  } cases[] = {
      {{}, "■ Running VeduDedier mode\n", "Running VeduDedier mode"},
      {{"/nfa"}, "■ Running Newfiles announcement mode\n", "Running Newfiles announcement"},
      {{"/ALL"}, "■ Running Filelist generator mode\n", "Running Filelist generator mode"},
      // Other words ("/NFA x") run the finder after a warning: tests/cli.
  };
  for (const auto& c : cases) {
    std::string what = c.args.empty() ? "(none)" : c.args[0];
    Bbs bbs;
    RunResult r = bbs.Run(c.args);
    EXPECT_EQ(r.status, 0) << what;
    std::string out = StripBanner(r.out);
    std::string start = Configured();
    ASSERT_EQ(out.compare(0, start.size(), start), 0) << what << ":\n" << out;
    // /NFA reads its time stamps before the mode line; compare up to the mode
    // line and the final line only, the mode bodies are tested elsewhere.
    std::string mode = Cp437(c.console);
    size_t at = out.find(mode);
    ASSERT_NE(at, std::string::npos) << what << ":\n" << out;
    if (c.args.empty()) {
      EXPECT_EQ(at, start.size()) << what;
    }
    std::string done = Cp437("■ Done. CU!\n");
    ASSERT_GE(out.size(), done.size());
    EXPECT_EQ(out.substr(out.size() - done.size()), done) << what;

    std::vector<std::string> log = bbs.Log();
    ASSERT_GE(log.size(), 4u) << what;
    EXPECT_EQ(log[0], "");
    EXPECT_TRUE(IsLogLine(log[1], ' ', "Keltora File Finder 0.98")) << log[1];
    EXPECT_TRUE(IsLogLine(log[2], '*', c.log)) << what << ": " << log[2];
    EXPECT_TRUE(IsLogLine(log.back(), ' ', "End, Kelto v0.98")) << log.back();
  }
}

TEST(Run, FileFinderWithoutFindAreasOnlyShowsItsModeLine) {
  Bbs bbs;
  RunResult r = bbs.Run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(StripBanner(r.out), Configured() + Cp437("■ Running VeduDedier mode\n■ Done. CU!\n"));
  ExpectLog(bbs.Log(), {{'*', "Running VeduDedier mode"}, {' ', "End, Kelto v0.98"}}, "finder");
}

TEST(Run, AreaSetupIsFoundThroughTheControlFile) {
  // An upper-case control file, areafile and maxseclevel anywhere in it, and
  // a DOS path resolved without regard to case.
  TempDir dir;
  dir.Write("KELTO.CTL", "  MaxSecLevel: 10\r\nAREAFILE max\\area.dat ; the BBS setup\r\n");
  dir.Mkdir("MAX");
  ASSERT_TRUE(keltool::WriteAreaDat(dir / "MAX/AREA.DAT", {{"UTIL", "/f/util/", "", "", 0},
                                                             {"SYSOP", "/f/sysop/", "", "", 100},
                                                             {"MAIL", "", "", "", 0},
                                                             {"GAMES", "/f/games/", "", "", 10}}));
  RunResult r = RunKelto(dir.path(), {}, "UTC");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(StripBanner(r.out),
            Configured("/\b-\b|\b/\b-\b", 2) + Cp437("■ Running VeduDedier mode\n■ Done. CU!\n"));
}

TEST(Run, MissingControlFileEndsTheRun) {
  for (bool directory : {false, true}) {
    TempDir dir;
    if (directory) dir.Mkdir("Kelto.Ctl");  // a directory is no control file
    RunResult r = RunKelto(dir.path(), {}, "UTC");
    EXPECT_EQ(r.status, 1) << directory;
    // The directory it looked in and the system's reason follow the error
    // line; nothing is left behind but the log.
    const std::string cause = "Kelto.Ctl in " + dir.path() +
                              (directory ? " is not a regular file" : " cannot be opened (No such file or directory)");
    EXPECT_EQ(StripBanner(r.out), Cp437("■ Getting configured\n■ Error : Can't open Kelto.Ctl.\n■ " + cause + "\n"));
    ExpectLog(LogLines(dir.Read("KELTO.LOG")), {{'!', "Could not open settings file"}, {'!', cause}},
              directory ? "directory" : "missing");
    std::set<std::string> left = {"KELTO.LOG"};
    if (directory) left.insert("Kelto.Ctl");
    EXPECT_EQ(DirectoryEntries(dir.path()), left);
  }
}

// Maximus 3 keeps its areas in MAREA.DAT and FAREA.DAT: a directory with
// them and no area file is told how to make the one Kelto reads.
TEST(Run, AMaximus3DirectoryIsToldHowToMakeTheAreaFile) {
  for (const char* name : {"FAREA.DAT", "marea.dat"}) {
    TempDir dir;
    dir.Write("Kelto.Ctl", "");
    dir.Write(name, "");
    RunResult r = RunKelto(dir.path(), {}, "UTC");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(StripBanner(r.out),
              Cp437("■ Getting configured\n■ Reading Maximus area setup \n■ Error : Can't open areafile AREA.DAT\n"
                    "■ " + std::string(name) + " is a Maximus 3 area file: make the 2.x area file with the area "
                    "compiler's -2a option and name it with an areafile line in Kelto.Ctl\n"));
  }
  TempDir plain;  // no hint without them
  plain.Write("Kelto.Ctl", "");
  EXPECT_EQ(StripBanner(RunKelto(plain.path(), {}, "UTC").out),
            Cp437("■ Getting configured\n■ Reading Maximus area setup \n■ Error : Can't open areafile AREA.DAT\n"));
}

TEST(Run, ConfigurationErrorsEndTheRun) {
  struct Case {
    const char* ctl;
    const char* console;
  } cases[] = {
      {"findarea Files\r\n basename /m/files\r\n address 2:280\r\nend\r\n",
       "■ Syntax error in Address define in findarea !\n"},
      {"newfilesarea\r\n basename /m/new\r\n address junk\r\nend\r\n",
       "■ Syntax error in Address define in findarea !\n"},
      {"findarea Files\r\n basename /m/files\r\n replyarea abc\r\nend\r\n",
       "■ Syntax error in ReplyArea define in FindArea!\n"},
      {"newfilesarea\r\n minfiles 2\r\nend\r\n", "■ Basedir not configured for findarea !\n"},
  };
  for (const auto& c : cases) {
    Bbs bbs(c.ctl);
    RunResult r = bbs.Run();
    EXPECT_EQ(r.status, 1) << c.ctl;
    EXPECT_EQ(StripBanner(r.out), Cp437(std::string("■ Getting configured\n") + c.console)) << c.ctl;
    ExpectLog(bbs.Log(), {{'!', "Configuration error"}}, c.ctl);
  }
}

// A nameless group is only a remark; an unknown one is a configuration
// error: the run goes on and ends with status 1.
TEST(Run, UnknownGroupFailsTheRunAndNamelessGroupIsARemark) {
  Bbs bbs("group\r\nfindarea Files\r\n basename /m/files\r\n group nope\r\nend\r\n");
  RunResult r = bbs.Run({"/NFA"});
  EXPECT_EQ(r.status, 1);
  std::string out = StripBanner(r.out);
  std::string start = Cp437(
      "■ Getting configured\n"
      "■ Group without a name ignored\n"
      "■ Unknown group 'nope' in findarea definition\n"
      "■ Warning : Kelto.Ctl line 2: findarea block has no address line\n"
      "■ Reading Maximus area setup /\b-\b(0 areas found)\n");
  EXPECT_EQ(out.compare(0, start.size(), start), 0) << out;
}

TEST(Run, BadAreaSetupEndsTheRun) {
  std::string good(1120, '\0');
  good.replace(0, 6, std::string("ADAT\x60\x04", 6));
  std::string zeroLength = good;
  zeroLength[4] = zeroLength[5] = '\0';
  std::string badId = good;
  badId[3] = 'X';
  struct Case {
    const char* what;
    const char* areafile;  // nullptr: none written
    std::string bytes;
    const char* console;  // after "■ Reading Maximus area setup "
    const char* log;
  } cases[] = {
      {"missing", nullptr, "", "\n■ Error : Can't open areafile AREA.DAT\n", "Could not open areafile AREA.DAT"},
      {"empty", "AREA.DAT", "", "\n■ Error reading areafile AREA.DAT\n", "Error reading areafile AREA.DAT"},
      {"short", "AREA.DAT", good.substr(0, 1000), "\n■ Error reading areafile AREA.DAT\n",
       "Error reading areafile AREA.DAT"},
      {"length 0", "AREA.DAT", zeroLength, "\n■ Error reading areafile AREA.DAT\n",
       "Error reading areafile AREA.DAT"},
      {"bad id", "AREA.DAT", good + badId, "/\b-\b\n■ Error in areafile (ID invalid)\n",
       "Error in areafile (ID invalid)"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.Write("Kelto.Ctl", "maxfinds 10\r\n");
    if (c.areafile) dir.Write(c.areafile, c.bytes);
    RunResult r = RunKelto(dir.path(), {}, "UTC");
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(StripBanner(r.out),
              Cp437(std::string("■ Getting configured\n■ Reading Maximus area setup ") + c.console))
        << c.what;
    ExpectLog(LogLines(dir.Read("KELTO.LOG")), {{'!', c.log}}, c.what);
  }
}

// The run goes on without its log, but ends with status 1: whoever reads
// the exit status is to hear that the log is lost.
TEST(Run, UnopenableLogIsReportedWithItsReasonAndTheRunGoesOn) {
  Bbs bbs;
  bbs.dir.Mkdir("KELTO.LOG");
  RunResult r = bbs.Run();
  EXPECT_EQ(r.status, 1);
  std::string warning = Cp437("■ Warning : Can't open KELTO.LOG, running without a log (Is a directory)\n");
  ASSERT_EQ(r.out.compare(0, warning.size(), warning), 0) << r.out;
  EXPECT_EQ(StripBanner(r.out.substr(warning.size())),
            Configured() + Cp437("■ Running VeduDedier mode\n■ Done. CU!\n"));
}

TEST(Run, AFailedCloseOfTheLogEndsWithStatus255) {
  // The log opens on /dev/full, which refuses every line; the console says
  // what the log cannot.
  Bbs bbs;
  ASSERT_EQ(symlink("/dev/full", (bbs.dir / "KELTO.LOG").c_str()), 0);
  RunResult r = bbs.Run();
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(StripBanner(r.out),
            Configured() + Cp437("■ Running VeduDedier mode\n■ Done. CU!\n"
                                 "■ Error : 4 lines could not be written to KELTO.LOG (No space left on device)\n"));
}

TEST(Run, TwoRunsLeaveTheirLinesOneAfterTheOther) {
  Bbs bbs;
  ASSERT_EQ(bbs.Run().status, 0);
  ASSERT_EQ(bbs.Run().status, 0);
  std::vector<std::string> log = bbs.Log();
  ASSERT_EQ(log.size(), 8u);
  for (size_t run = 0; run < 2; ++run) {
    const std::string* l = &log[run * 4];
    EXPECT_EQ(l[0], "");
    EXPECT_TRUE(IsLogLine(l[1], ' ', "Keltora File Finder 0.98")) << l[1];
    EXPECT_TRUE(IsLogLine(l[2], '*', "Running VeduDedier mode")) << l[2];
    EXPECT_TRUE(IsLogLine(l[3], ' ', "End, Kelto v0.98")) << l[3];
  }
}

}  // namespace
}  // namespace kelto::test
