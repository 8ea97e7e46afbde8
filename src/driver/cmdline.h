// The command line: options, then at most one run mode word.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/driver.h"

namespace kelto {

// Exit statuses of the whole program.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;        // a fatal error, or a step that failed
constexpr int kExitUsage = 2;         // the command line was wrong
constexpr int kExitLockTimeout = 3;   // another run held the run lock too long
constexpr int kExitLogNotClosed = 255;

constexpr int kDefaultWaitSeconds = 300;

struct CommandLine {
  enum class Action {
    kRun,         // a run (or a check) as the fields below say
    kHelp,        // usage on standard output
    kVersion,     // version on standard output
    kUsageError,  // `error` and the usage on standard error
  };
  Action action = Action::kRun;
  RunMode mode = RunMode::kFileFinder;
  bool quiet = false;
  bool check = false;
  bool dryRun = false;   // --dry-run
  bool verbose = false;  // --verbose: a dry run shows each part's text
  bool utf8 = false;     // --utf8: the console in UTF-8 wherever it goes
  bool clearBusy = false;  // --clear-busy: remove the busy files a killed run left, and end
  std::optional<std::string> dir;  // --dir
  int waitSeconds = kDefaultWaitSeconds;
  // The words that chose no mode ("/nfa2", or two words): the file finder
  // runs, after a warning that names them. Empty for no word, /NFA, /ALL.
  std::string strayWords;
  std::string error;  // for kUsageError
};

// Reads the arguments (without the program name), left to right: help and
// version end the reading at once, as does the first fault.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage text (ASCII).
std::string UsageText();

// The version text (ASCII): "Kelto 0.98" and the build date.
std::string VersionText();

}  // namespace kelto
