// The control file Kelto.Ctl.
#pragma once

#include <cstdio>
#include <string_view>

#include "config/settings.h"

namespace kelto {

// Sets the defaults, reads Kelto.Ctl into `settings` and reads the BBS area
// setup. Ends the process (status 1) on a fatal error.
void LoadConfiguration();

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

// Reads an open control file into s (whose defaults are already set), line
// by line, to its end or to the first fatal fault. Non-fatal remarks (an
// unknown group, a group without a name) go to the console. Never exits.
ConfigStatus ReadControlFile(std::FILE* f, Settings& s);

// The same over a text in memory (tests and fuzzing).
ConfigStatus ReadControlText(std::string_view text, Settings& s);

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

// Frees the lists of s and leaves them empty. The program never calls it
// (the records live until the process ends); tests and fuzzers do.
void FreeConfigurationLists(Settings& s);

}  // namespace kelto
