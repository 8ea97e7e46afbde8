// The command line, case by case.
#include "driver/cmdline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelto::test {
namespace {

using Action = CommandLine::Action;

// Each row is parsed and the result compared field by field. Rows are positional: a row stops at
// the last value that differs from the default, and the member initialisers fill in the rest. A
// new field therefore belongs at the end of the struct; put in the middle, it would shift the
// values of every row that reaches past it.
TEST(CommandLine, EveryCase) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    // Compared only for rows that expect a run. In the fault rows it is filler, written out
    // because error stands further along in the same positional list.
    RunMode mode = RunMode::kFileFinder;
    // The expected stray words, joined by one space: the arguments "/NFA" and "x" give "/NFA x". A
    // single empty argument gives the same empty string as no stray word at all.
    std::string stray = "";
    bool quiet = false;
    bool check = false;
    // An empty string stands for "no directory given", because the loop reads an unset cl.dir as
    // "". The two cannot be confused by a row, since an empty "--dir=" is expected to be a usage
    // error.
    std::string dir = "";
    // The last value wins: "--wait=45" followed by "--wait 12" expects 12. Zero is a valid wait,
    // while "-5", "10s" and a number as long as 99999999999 are expected to be refused with the
    // text quoted back.
    int wait = kDefaultWaitSeconds;
    // Checked for every row, so the default also demands that runs, help and version carry no
    // error text. The row "--help", "--bogus" relies on this: help wins and the unknown option
    // leaves no message.
    std::string error = "";
    // --dry-run, --verbose, --utf8
    std::vector<bool> more = {false, false, false};
  } cases[] = {
      {{}, Action::kRun},
      {{"/NFA"}, Action::kRun, RunMode::kNewFilesAnnouncement},
      {{"/nfa"}, Action::kRun, RunMode::kNewFilesAnnouncement},
      {{"/All"}, Action::kRun, RunMode::kFileListGenerator},
      // Other words still run the file finder; they are named in a warning.
      {{"/nfa2"}, Action::kRun, RunMode::kFileFinder, "/nfa2"},
      {{"/FIND"}, Action::kRun, RunMode::kFileFinder, "/FIND"},
      {{"/NFA", "x"}, Action::kRun, RunMode::kFileFinder, "/NFA x"},
      {{""}, Action::kRun, RunMode::kFileFinder, ""},
      // Help and version, in every spelling, wherever they stand.
      {{"-h"}, Action::kHelp},
      {{"--help"}, Action::kHelp},
      {{"-?"}, Action::kHelp},
      {{"/?"}, Action::kHelp},
      {{"--quiet", "/?"}, Action::kHelp, RunMode::kFileFinder, "", true},
      {{"/NFA", "/?"}, Action::kHelp},
      {{"-V"}, Action::kVersion},
      {{"--version"}, Action::kVersion},
      {{"--help", "--bogus"}, Action::kHelp},
      // Options before the mode word.
      {{"--quiet", "/NFA"}, Action::kRun, RunMode::kNewFilesAnnouncement, "", true},
      {{"--check"}, Action::kRun, RunMode::kFileFinder, "", false, true},
      {{"--dir", "/srv/bbs", "/ALL"}, Action::kRun, RunMode::kFileListGenerator, "", false, false, "/srv/bbs"},
      {{"--dir=/srv/bbs"}, Action::kRun, RunMode::kFileFinder, "", false, false, "/srv/bbs"},
      {{"--wait", "0"}, Action::kRun, RunMode::kFileFinder, "", false, false, "", 0},
      {{"--wait=45", "--wait", "12"}, Action::kRun, RunMode::kFileFinder, "", false, false, "", 12},
      {{"--quiet", "--check", "--dir", "d", "--wait", "7", "/nfa"},
       Action::kRun, RunMode::kNewFilesAnnouncement, "", true, true, "d", 7},
      {{"--dry-run", "/ALL"}, Action::kRun, RunMode::kFileListGenerator, "", false, false, "", kDefaultWaitSeconds,
       "", {true, false, false}},
      {{"--verbose", "--dry-run"}, Action::kRun, RunMode::kFileFinder, "", false, false, "", kDefaultWaitSeconds,
       "", {true, true, false}},
      {{"--utf8", "--quiet", "/NFA"}, Action::kRun, RunMode::kNewFilesAnnouncement, "", true, false, "",
       kDefaultWaitSeconds, "", {false, false, true}},
      // Faults.
      {{"--check", "--dry-run"}, Action::kUsageError, RunMode::kFileFinder, "", false, false, "",
       kDefaultWaitSeconds, "options '--check' and '--dry-run' do not go together"},
      {{"--verbose"}, Action::kUsageError, RunMode::kFileFinder, "", false, false, "", kDefaultWaitSeconds,
       "option '--verbose' goes with '--dry-run' only"},
      {{"--dry-run=yes"}, Action::kUsageError, RunMode::kFileFinder, "", false, false, "", kDefaultWaitSeconds,
       "unknown option '--dry-run=yes'"},
      {{"--bogus"}, Action::kUsageError, RunMode::kFileFinder, "", false, false, "", kDefaultWaitSeconds,
       "unknown option '--bogus'"},
      {{"-"}, Action::kUsageError, RunMode::kFileFinder, "", false, false, "", kDefaultWaitSeconds,
       "unknown option '-'"},
      {{"--quiet=yes"}, Action::kUsageError, RunMode::kFileFinder, "", false, false, "", kDefaultWaitSeconds,
       "unknown option '--quiet=yes'"},
      {{"--dir"}, Action::kUsageError, RunMode::kFileFinder, "", false, false, "", kDefaultWaitSeconds,
       "option '--dir' needs a directory"},
      {{"--dir="}, Action::kUsageError, RunMode::kFileFinder, "", false, false, "", kDefaultWaitSeconds,
       "option '--dir' needs a directory"},
      {{"--wait", "soon"}, Action::kUsageError, RunMode::kFileFinder, "", false, false, "", kDefaultWaitSeconds,
       "option '--wait' needs a number of seconds, not 'soon'"},
      {{"--wait", "-5"}, Action::kUsageError, RunMode::kFileFinder, "", false, false, "", kDefaultWaitSeconds,
       "option '--wait' needs a number of seconds, not '-5'"},
      {{"--wait", "10s"}, Action::kUsageError, RunMode::kFileFinder, "", false, false, "", kDefaultWaitSeconds,
       "option '--wait' needs a number of seconds, not '10s'"},
      {{"--wait", "99999999999"}, Action::kUsageError, RunMode::kFileFinder, "", false, false, "",
       kDefaultWaitSeconds, "option '--wait' needs a number of seconds, not '99999999999'"},
      {{"--wait"}, Action::kUsageError, RunMode::kFileFinder, "", false, false, "", kDefaultWaitSeconds,
       "option '--wait' needs a number of seconds, not ''"},
      {{"/NFA", "--quiet"}, Action::kUsageError, RunMode::kFileFinder, "", false, false, "", kDefaultWaitSeconds,
       "option '--quiet' stands after the mode word; options go first"},
  };
  for (const auto& c : cases) {
    std::string what;
    // Brackets keep the argument borders visible in a failure message: "/NFA" and "x" print as
    // [/NFA][x], and one empty argument prints as [], which sets it apart from no arguments.
    for (const auto& a : c.args) what += "[" + a + "]";
    CommandLine cl = ParseCommandLine(c.args);
    EXPECT_EQ(cl.action, c.action) << what;
    EXPECT_EQ(cl.error, c.error) << what;
    // Action and error are compared before this point because they matter for every outcome. The
    // remaining fields are held to the table only for a run, so the quiet flag in the row
    // "--quiet", "/?" is never compared.
    if (c.action != Action::kRun) continue;
    EXPECT_EQ(cl.mode, c.mode) << what;
    EXPECT_EQ(cl.strayWords, c.stray) << what;
    EXPECT_EQ(cl.quiet, c.quiet) << what;
    EXPECT_EQ(cl.check, c.check) << what;
    EXPECT_EQ(cl.dir.value_or(""), c.dir) << what;
    EXPECT_EQ(cl.waitSeconds, c.wait) << what;
    // The order here must match the order in the rows: dry run, verbose, UTF-8. Vectors of
    // different length are unequal, so a row that gives this list has to give all three values;
    // "--verbose" with "--dry-run" is {true, true, false}.
    EXPECT_EQ(std::vector<bool>({cl.dryRun, cl.verbose, cl.utf8}), c.more) << what;
  }
}

// The mode word: "/NFA" or "/ALL" as the sole word, in any case; any other
// word, or more than one, is the file finder, the words kept as strays.
TEST(CommandLine, TheSoleModeWordInAnyCase) {
  // No member has a default here, and each row states all three values, so the expected mode and
  // strays can be read off without looking elsewhere.
  struct Case {
    std::vector<std::string> args;
    RunMode mode;
    const char* stray;
  } cases[] = {
      {{}, RunMode::kFileFinder, ""},
      {{"/NFA"}, RunMode::kNewFilesAnnouncement, ""},
      {{"/nfa"}, RunMode::kNewFilesAnnouncement, ""},
      {{"/Nfa"}, RunMode::kNewFilesAnnouncement, ""},
      {{"/ALL"}, RunMode::kFileListGenerator, ""},
      {{"/all"}, RunMode::kFileListGenerator, ""},
      {{"--quiet", "/all"}, RunMode::kFileListGenerator, ""},
      {{"/NFA", "x"}, RunMode::kFileFinder, "/NFA x"},
      {{"/NFAX"}, RunMode::kFileFinder, "/NFAX"},
      {{"NFA"}, RunMode::kFileFinder, "NFA"},
      {{"/ALL", "/NFA"}, RunMode::kFileFinder, "/ALL /NFA"},
  };
  for (const auto& c : cases) {
    const CommandLine cl = ParseCommandLine(c.args);
    // The first row has no arguments, and indexing an empty vector is undefined, hence the
    // "(none)" label. Only the first word is shown, so the rows "/NFA" and "/NFA", "x" carry the
    // same label when they fail.
    EXPECT_EQ(cl.action, Action::kRun) << (c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_EQ(cl.mode, c.mode) << (c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_EQ(cl.strayWords, c.stray);
  }
}

TEST(CommandLine, Texts) {
  // "Kelto 0.98" is 10 characters and the line feed is the 11th, so this also checks that nothing
  // follows the version on its line. Later lines are left open. A version text of another length
  // needs a new count as well as a new string.
  EXPECT_EQ(VersionText().substr(0, 11), "Kelto 0.98\n");
  std::string usage = UsageText();
  for (const char* option : {"--help", "--version", "--quiet", "--dir", "--wait", "--check", "--dry-run", "--verbose",
                             "--utf8", "/NFA", "/ALL"}) {
    // A plain substring search: wording, order and layout of the usage text may change freely as
    // long as each name still appears somewhere. A new option is covered only once it is added to
    // the list above.
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace kelto::test
