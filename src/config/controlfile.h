// The control file Kelto.Ctl.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/reporter.h"
#include "common/status.h"
#include "config/config.h"

namespace kelto {

class FileSystem;

// The configuration of a run, or Status::Fatal() after the console and log
// lines of the fault (control file missing or broken). Prints
// "■ Getting configured" and the parser's remarks.
// What the control file has that a run passes over without a word, or with
// a warning only: lines no keyword of their context takes, blocks without
// `end` or `address`, unknown groups, faulty `drive` lines. Collected for
// `kelto --check`.
struct ConfigRemark {
  enum class Kind {
    kProblem,  // wrong: the run does not do what the line asks
    kNote,     // worth knowing, and not wrong
  };
  int line = 0;      // 1-based line of the control file
  std::string text;  // what is wrong, CP437
  Kind kind = Kind::kProblem;
  bool told = false;  // a run gave its console and log line where it was read
};

struct LoadedConfig {
  Status status = Status::Ok();
  Config config;
  std::vector<ConfigRemark> remarks;
};
LoadedConfig LoadConfiguration(FileSystem& fs, Reporter& reporter, const Clock& clock = SystemClock());

// The same for `kelto --check`: a fault that would end a run (a bad address
// or reply area, a block without basename) becomes a remark with its line
// and the reading goes on, so that every fault of the file is found.
// Status::Fatal() only when the file cannot be opened.
LoadedConfig LoadConfigurationForCheck(FileSystem& fs, Reporter& reporter, const Clock& clock = SystemClock());

// The `consolecharset` of Kelto.Ctl in the current directory, read before
// the run prints anything; CP437 without the file or the line.
Charset ConsoleCharsetOfControlFile(FileSystem& fs);

// The fatal faults of a control file; each has its console and log line.
enum class ConfigStatus {
  kOk,
  kNoMemoryGroup,
  kNoMemoryFindArea,
  kNoMemoryNewFilesArea,
  kBadAddress,    // an `address` line fits neither address form
  kBadReplyArea,  // a `replyarea` of 3 characters or fewer
  kNoBasename,    // a block without `basename`
};

// Reads an open control file into config (which holds the defaults), line
// by line, to its end or to the first fatal fault. Non-fatal remarks (an
// unknown group, a group without a name) go to the reporter's console. A
// new-files block's timestamp looks `defaultage` days back from the clock.
// Remarks go to *remarks when it is given.
ConfigStatus ReadControlFile(std::FILE* f, Config& config, Reporter& reporter,
                             const Clock& clock = SystemClock(),
                             std::vector<ConfigRemark>* remarks = nullptr);

// The same over a text in memory (tests and fuzzing).
ConfigStatus ReadControlText(std::string_view text, Config& config, Reporter& reporter,
                             const Clock& clock = SystemClock(),
                             std::vector<ConfigRemark>* remarks = nullptr);

// Both readers as a check reads: fatal faults are remarks and the reading
// goes on to the end of the file; the result is always kOk.
ConfigStatus CheckControlText(std::string_view text, Config& config, Reporter& reporter, const Clock& clock,
                              std::vector<ConfigRemark>* remarks);

// The console and log texts of a fatal status (empty for kOk).
const char* ConfigConsoleText(ConfigStatus st);
const char* ConfigLogText(ConfigStatus st);

// True when the line, after leading white space, begins with the keyword in
// any ASCII case.
bool KeywordAt(const char* line, const char* keyword);

// Cuts the comment (from the first ";" or "#") off the line in place and
// returns its value: what follows the leading white space, the keyword's
// letters and the white space and colons behind them.
char* ValueOf(char* line);

}  // namespace kelto
