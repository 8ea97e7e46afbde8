// The control file Kelto.Ctl.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/reporter.h"
#include "common/status.h"
#include "config/config.h"

namespace kelto {

class FileSystem;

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

// Kelto.Ctl in the current directory, read once a run: its bytes, or why it
// cannot be used (missing, no regular file, unreadable).
struct ControlFileText {
  std::optional<std::string> bytes;
  Status failure = Status::Ok();
};
ControlFileText ReadControlFileText(FileSystem& fs);

// A run ends at the first fatal fault of the file; a check (`kelto --check`)
// notes such a fault (a bad address or reply area, a block without
// basename) as a remark with its line and reads on, so that every fault of
// the file is found.
enum class ConfigUse { kRun, kCheck };

struct LoadedConfig {
  Status status = Status::Ok();
  bool noControlFile = false;  // the control file could not be opened or read at all
  Config config;
  std::vector<ConfigRemark> remarks;
};

// The configuration of a run, or Status::Fatal() after the console and log
// lines of the fault (control file missing or broken; a check gives the
// console line only, and is fatal only for a file it cannot read). Prints
// "■ Getting configured" and the reader's remarks. The directories that
// `drive` lines name are looked at through fs.
LoadedConfig LoadConfiguration(FileSystem& fs, const ControlFileText& file, Reporter& reporter,
                               const Clock& clock = SystemClock(), ConfigUse use = ConfigUse::kRun);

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

// The reader LoadConfiguration uses, over the text of a control file: into
// config (which holds the defaults), line by line, to its end or (for a
// run) to the first fatal fault. Non-fatal remarks (an unknown group, a
// group without a name) go to the reporter's console. A new-files block's
// timestamp looks `defaultage` days back from the clock. Remarks go to
// *remarks when it is given. A check's result is always kOk.
ConfigStatus ReadControlText(FileSystem& fs, std::string_view text, Config& config, Reporter& reporter,
                             const Clock& clock = SystemClock(), std::vector<ConfigRemark>* remarks = nullptr,
                             ConfigUse use = ConfigUse::kRun);

// A light first look at the text for its `consolecharset`, so that the
// console is set before anything is printed: the last such line at the top
// level (blocks run to their `end` line, as the reader takes them), CP437
// without one. Says nothing and looks at no file; what the line's value
// names is read as the reader reads it, an unknown word left aside.
Charset ConsoleCharsetOfText(std::string_view text);

// The console and log texts of a fatal status (empty for kOk).
const char* ConfigConsoleText(ConfigStatus st);
const char* ConfigLogText(ConfigStatus st);

// True when the line, after leading white space, begins with the keyword in
// any ASCII case.
bool KeywordAt(const char* line, std::string_view keyword);

// Cuts the comment (from the first ";" or "#") off the line in place and
// returns its value: what follows the leading white space, the keyword's
// letters and the white space and colons behind them.
char* ValueOf(char* line);

}  // namespace kelto
