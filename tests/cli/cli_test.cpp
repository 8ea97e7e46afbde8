// The command line of the real kelto: help, version and faults write
// nothing; --dir, --quiet, the warning for an unknown mode word, and the run
// lock seen from a second run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "common/file.h"
#include "cli/cli_util.h"
#include "common/cp437.h"
#include "driver/cmdline.h"
#include "driver/runlock.h"
#include "support/lock_outcome.h"
#include "support/bbs_builder.h"

namespace kelto::test {
namespace {

// The real system calls, for the calls that take a file system.
FileSystem& Posix() {
  static PosixFileSystem fs;
  return fs;
}


const char kControl[] =
    "findarea Files\r\n"
    "  basename msg/find\r\n"
    "  msgtype squish\r\n"
    "  address 2:280/100\r\n"
    "end\r\n";

// Gives each test its own BBS with one file and one unanswered request that matches it, so the
// first file finder run that gets the lock has a reply to write.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    bbs.AddArea("UTIL", "Utilities");
    bbs.AddFile({"UTIL.ZIP", 1234, 0, "Disk tools"});
    ASSERT_TRUE(bbs.Build());
    bbs.WriteControl(kControl);
    ASSERT_NE(bbs.Post("msg/find", {AreaFormat::kSquish, true}, RequestHeader("Joe", "util"), "", "Please\r"), 0u);
  }
  std::vector<std::string> Log() const { return LogLines(bbs.dir.Read("KELTO.LOG")); }

  BbsBuilder bbs;
};

TEST_F(Cli, HelpVersionAndFaultsWriteNothing) {
  const std::string usage = UsageText();
  // Help goes to standard output with status 0; a fault goes to standard error with status 2, its
  // message before the usage text. Both outputs are compared whole, so neither may carry a banner.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"-h"}, 0, usage, ""},
      {{"--help"}, 0, usage, ""},
      {{"-?"}, 0, usage, ""},
      {{"/?"}, 0, usage, ""},
      {{"--quiet", "/?"}, 0, usage, ""},
      {{"--bogus"}, 2, "", "kelto: unknown option '--bogus'\n" + usage},
      {{"-x", "/NFA"}, 2, "", "kelto: unknown option '-x'\n" + usage},
      {{"--wait", "soon"}, 2, "", "kelto: option '--wait' needs a number of seconds, not 'soon'\n" + usage},
      {{"--dir"}, 2, "", "kelto: option '--dir' needs a directory\n" + usage},
      {{"/NFA", "--quiet"}, 2, "",
       "kelto: option '--quiet' stands after the mode word; options go first\n" + usage},
  };
  // A request is waiting in the find area, so a run that got past the command line would leave a
  // log or a lock file, and the new names would show in the comparison at the end.
  const std::set<std::string> before = Contents(bbs.dir);
  for (const auto& c : cases) {
    RunResult r = bbs.Run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_EQ(r.out, c.out) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
  }
  for (const char* v : {"-V", "--version"}) {
    RunResult r = bbs.Run({v});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, VersionText());
    // VersionText is the program's own text, so the comparison with it would hold for any version;
    // this line pins the number shown.
    EXPECT_EQ(r.out.rfind("Kelto 0.98\n", 0), 0u) << r.out;
  }
  EXPECT_EQ(Contents(bbs.dir), before);  // no log, no lock, no reply
}

TEST_F(Cli, DirRunsElsewhereAndAMissingOneIsAnError) {
  TempDir elsewhere;
  // The working directory is elsewhere, and the control file's relative paths such as msg/find
  // must still be found under --dir. The reply and the log land there, and the directory the run
  // started in stays empty.
  RunResult r = RunKelto(elsewhere.path(), {"--dir", bbs.dir.path()});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(Cp437("■ Reply written\n")), std::string::npos) << r.out;
  EXPECT_TRUE(Contents(elsewhere).empty());
  EXPECT_TRUE(bbs.dir.Exists("KELTO.LOG"));

  const std::set<std::string> before = Contents(bbs.dir);
  r = RunKelto(bbs.dir.path(), {"--dir=" + bbs.dir / "missing"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, Cp437("■ Error : Can't change to directory " + bbs.dir / "missing" +
                         " (No such file or directory)\n"));
  EXPECT_EQ(Contents(bbs.dir), before);
}

TEST_F(Cli, QuietShowsOnlyWarningsAndLogsAsEver) {
  // A listing run first: it adds four lines to the log and leaves Joe's request unanswered for the
  // quiet run.
  RunResult loud = bbs.Run({"/ALL"});
  ASSERT_EQ(loud.status, 0);
  RunResult quiet = bbs.Run({"--quiet"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");
  std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 11u);  // the /ALL run (4 lines), the quiet finder run (7)
  EXPECT_TRUE(IsLogLine(log[6], '*', "Running VeduDedier mode")) << log[6];
  EXPECT_TRUE(IsLogLine(log[7], '#', "Request from Joe")) << log[7];
  EXPECT_TRUE(IsLogLine(log[10], ' ', "End, Kelto v0.98")) << log[10];

  // A warning still shows, without the line end it would begin with.
  bbs.WriteControl(std::string("findarea Files\r\n  basename msg/find\r\n  msgtype squish\r\n"
                               "  group nosuch\r\n  address 2:280/100\r\nend\r\n"));
  quiet = bbs.Run({"--quiet", "/FIND"});
  EXPECT_EQ(quiet.status, 1);  // the unknown group
  EXPECT_EQ(quiet.out, Cp437("■ Warning : Unknown run mode '/FIND', running the file finder\n"
                             "■ Unknown group 'nosuch' in findarea definition\n"));
}

TEST_F(Cli, AnUnknownModeWordIsWarnedAboutAndTheFinderRuns) {
  // The second list begins with a mode word that is valid alone; the word after it makes the whole
  // unknown, and the warning quotes both joined by a blank: '/NFA x'.
  for (std::vector<std::string> args : {std::vector<std::string>{"/nfa2"}, {"/NFA", "x"}}) {
    std::string words = args.size() == 1 ? args[0] : args[0] + " " + args[1];
    RunResult r = bbs.Run(args);
    EXPECT_EQ(r.status, 0);
    std::string out = StripBanner(r.out);
    std::string warning = Cp437("■ Warning : Unknown run mode '" + words + "', running the file finder\n");
    EXPECT_EQ(out.rfind(warning + Cp437("■ Getting configured\n"), 0), 0u) << out;
    EXPECT_NE(out.find(Cp437("■ Running VeduDedier mode\n")), std::string::npos);
    std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 4u);
    EXPECT_TRUE(IsLogLine(log[2], '!', "Unknown run mode '" + words + "', running the file finder")) << log[2];
    EXPECT_TRUE(IsLogLine(log[3], '*', "Running VeduDedier mode")) << log[3];
    // Without this the next round's log would begin with this round's lines, and indexes 2 and 3
    // would test the wrong run.
    std::filesystem::remove(bbs.dir / "KELTO.LOG");
  }
}

TEST_F(Cli, ASecondRunWaitsThenGivesUpHavingWrittenOneLogLine) {
  // The test holds the lock itself for as long as `held` keeps this value, so the runs below find
  // it taken.
  LockAttempt held = TakeRunLock(Posix(), bbs.dir / "KELTO.LCK", 0, nullptr);
  ASSERT_EQ(Outcome(held), "locked");
  // Recorded with the lock held, so KELTO.LCK is in the set already and the log is the one name
  // the three runs may add.
  const std::set<std::string> before = Contents(bbs.dir);
  RunResult r = bbs.Run({"--wait", "0"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, Cp437("■ Error : Another Kelto run still holds KELTO.LCK after 0 seconds; giving up\n"));
  // --quiet drops the line that says the run is waiting, but not the error. With --wait 0 above
  // there is no wait to announce; the loud run below with one second shows both lines.
  r = bbs.Run({"--quiet", "--wait", "1", "/NFA"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, Cp437("■ Error : Another Kelto run still holds KELTO.LCK after 1 seconds; giving up\n"));
  r = bbs.Run({"--wait=1", "/ALL"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, Cp437("■ Another Kelto run is busy in this directory; waiting up to 1 seconds\n"
                         "■ Error : Another Kelto run still holds KELTO.LCK after 1 seconds; giving up\n"));
  std::set<std::string> after = before;
  after.insert("KELTO.LOG");
  EXPECT_EQ(Contents(bbs.dir), after);  // no reply, no listing, no time stamps
  std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 3u);
  for (const char* secs : {"0", "1", "1"}) {
    EXPECT_TRUE(IsLogLine(log[0], '!', std::string("Gave up after ") + secs +
                                         " seconds waiting for another run (KELTO.LCK)"));
    log.erase(log.begin());
  }

  held = LockAttempt();  // released: the next run goes ahead
  r = bbs.Run({"--wait", "0"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(Cp437("■ Reply written\n")), std::string::npos) << r.out;
}

TEST_F(Cli, Utf8ConsoleIntoAPipe) {
  // The same run, piped: CP437 as always; UTF-8 with --utf8 or with a
  // `consolecharset utf-8` line, byte for byte the CP437 text converted.
  RunResult plain = bbs.Run({"--dry-run", "--verbose"});
  ASSERT_EQ(plain.status, 0) << plain.out;
  ASSERT_NE(plain.out.find(Cp437("■ Would post in msg/find\n")), std::string::npos) << plain.out;
  // A dry run answers nothing, so the request is still there for the next run and the texts of the
  // three runs can be compared byte for byte.
  const std::string converted = Cp437ToUtf8(plain.out);
  RunResult option = bbs.Run({"--utf8", "--dry-run", "--verbose"});
  EXPECT_EQ(option.status, 0);
  EXPECT_EQ(option.out, converted);
  bbs.WriteControl(std::string("consolecharset utf-8\r\n") + kControl);
  RunResult line = bbs.Run({"--dry-run", "--verbose"});
  EXPECT_EQ(line.status, 0);
  EXPECT_EQ(line.out, converted);
  // 0xFE is the square in CP437 and occurs nowhere in UTF-8, so one left over would be a piece
  // that was not converted.
  EXPECT_EQ(line.out.find('\xFE'), std::string::npos);
  // --check and a fault in the control file's first lines are UTF-8 too.
  RunResult check = bbs.Run({"--check"});
  EXPECT_EQ(check.out.rfind("\xE2\x96\xA0 Checking Kelto.Ctl", 0), 0u) << check.out;
}

TEST_F(Cli, ALockFileThatIsADirectoryIsAnError) {
  bbs.dir.Mkdir("KELTO.LCK");
  RunResult r = bbs.Run();
  // Status 1, not 3: 3 is for a lock that another run still holds, while here the lock file cannot
  // be used at all and waiting would not help.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, Cp437("■ Error : Can't lock KELTO.LCK (Is a directory)\n"));
  std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(IsLogLine(log[0], '!', "Could not lock KELTO.LCK (Is a directory)")) << log[0];
}

}  // namespace
}  // namespace kelto::test
