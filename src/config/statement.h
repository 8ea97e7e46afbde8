// The control-file reader's working state: the bytes, where the statements
// go, the line being read, and the readers of each keyword's value that the
// keyword table names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/reporter.h"
#include "config/config.h"
#include "config/controlfile.h"
#include "config/keywords.h"

namespace kelto {

// A statement holds at most this many characters; a longer line is read in
// pieces of this size, each a line of its own.
constexpr size_t kMaxLine = 511;

// The widths texts are cut to as they are read.
constexpr size_t kPathWidth = 79;  // areafile, headerfile, netmail, basename, ...
constexpr size_t kOriginWidth = 49;
constexpr size_t kHeaderFieldWidth = 35;  // newfilefrom, newfileto, newfilesubject
constexpr size_t kGroupNameWidth = 9;
constexpr size_t kSkipNameWidth = 13;
constexpr size_t kFindAreaNameWidth = 47;
constexpr size_t kSkipWordWidth = 30;  // as long as a substring term is kept
constexpr size_t kUrlWidth = 255;      // a downloadurl template is kept whole up to this

// The bytes of the control file.
struct Source {
  std::string_view text;
  size_t pos = 0;
  int line = 0;            // the file's line the last piece read belongs to
  bool lineStarts = true;  // the next piece begins a new line
};

// Where the statements go: the configuration, the console for remarks and
// the clock for the new-files blocks.
struct Target {
  FileSystem& fs;  // what `drive` lines' directories are looked at through
  Config& config;
  Reporter& reporter;
  const Clock& clock;
  std::vector<ConfigRemark>* remarks;  // may be null
  int line = 0;                        // of the statement being read
  bool keepGoing = false;              // a check: fatal faults are remarks
};

// Where a block stands and what it had, for the remarks on it as a whole.
struct BlockState {
  const char* kind;  // "findarea", "newfilesarea"
  int start;         // line of the block's first line
  bool ended = false;
  bool addressed = false;
  // A `msgtype` line not yet followed by `basename` (which sets *.MSG
  // again): its line, 0 when there is none; the same for `replyatype`
  // before `replyarea`.
  int msgtypeLine = 0;
  int replyatypeLine = 0;
  // The first line that begins another block, taken in for want of an
  // `end`; 0 when there is none.
  int swallowedLine = 0;
  std::string swallowedKind = {};
  int endLine = 0;  // of the `end` that closed it
};

// One line and the table entry that took it; inside a block, the block.
struct Statement {
  Source& in;
  Target& t;
  char* line;
  const ControlFileKeyword* keyword = nullptr;
  BlockState* block = nullptr;
  FindArea* findarea = nullptr;
  NewFilesArea* newfilesarea = nullptr;

  // Cuts the comment off the line and gives its value (ValueOf).
  char* Value() { return ValueOf(line); }
  Config& config() { return t.config; }
};

// Reads the next line (or piece of an over-long one) into buf, without its
// line end. False at the end of the text.
bool ReadLine(Source& in, char (&buf)[kMaxLine + 1]);

// Hands the line to the first keyword of the context that it begins with;
// a line none takes is remarked on (for a check) and passed over.
ConfigStatus ReadStatementIn(KeywordContext context, Statement& s);

// Reads the lines of a block up to its `end` or the end of the file.
ConfigStatus ReadBlock(Statement& s, BlockState& b);

// A remark for a check; the same for a fault whose console and log line were
// given already; a fatal fault, which a check remarks on and reads past.
void Remark(Target& t, int line, std::string text);
void RemarkTold(Target& t, int line, std::string text);
ConfigStatus Fatal(Target& t, int line, ConfigStatus st, std::string text);

// The fields' value readers, bound to their fields in the keyword table.
void SetWord(std::string& field, size_t width, const char* value);
void SetText(std::string& field, size_t width, const char* value);
// True when the value is a number, which is then stored in *field.
bool SetNumber(Statement& s, int16_t* field, const char* value);
uint8_t EchoType(Target& t, const char* keyword, const char* value);
void SetCharset(Statement& s, Charset* field, const char* value);
// The character set a `...charset` value's word names, in any case; none
// for another word.
std::optional<Charset> CharsetNamed(std::string_view word);
void AddSkipWord(std::vector<std::string>& words, const char* value);

template <std::string Config::* kField, size_t kWidth>
ConfigStatus ReadWord(Statement& s) {
  SetWord(s.config().*kField, kWidth, s.Value());
  return ConfigStatus::kOk;
}

template <std::string Config::* kField, size_t kWidth>
ConfigStatus ReadText(Statement& s) {
  SetText(s.config().*kField, kWidth, s.Value());
  return ConfigStatus::kOk;
}

template <int16_t Config::* kField>
ConfigStatus ReadNumber(Statement& s) {
  (void)SetNumber(s, &(s.config().*kField), s.Value());
  return ConfigStatus::kOk;
}

// A flag, once on, stays on.
template <bool Config::* kField>
ConfigStatus SetFlag(Statement& s) {
  s.config().*kField = true;
  return ConfigStatus::kOk;
}

template <Charset Config::* kField>
ConfigStatus ReadCharset(Statement& s) {
  SetCharset(s, &(s.config().*kField), s.Value());
  return ConfigStatus::kOk;
}

// The top-level statements that add a record or read more than one field.
ConfigStatus DefineGroup(Statement& s);
ConfigStatus BeginFindArea(Statement& s);
ConfigStatus BeginNewFilesArea(Statement& s);
ConfigStatus ReadNetmail(Statement& s);
ConfigStatus AddSkipName(Statement& s);
ConfigStatus AddTopSkipWord(Statement& s);
ConfigStatus DefineDrive(Statement& s);
ConfigStatus AddBusyFile(Statement& s);
ConfigStatus AddFlock(Statement& s);

// The block statements, for both kinds of block where both know them.
template <typename Area>
Area& BlockArea(Statement& s);
template <>
inline FindArea& BlockArea<FindArea>(Statement& s) { return *s.findarea; }
template <>
inline NewFilesArea& BlockArea<NewFilesArea>(Statement& s) { return *s.newfilesarea; }

template <typename Area>
ConfigStatus ReadBasename(Statement& s);
template <typename Area>
ConfigStatus ReadMsgType(Statement& s);
template <typename Area>
ConfigStatus ReadAddress(Statement& s);
template <typename Area>
ConfigStatus ReadGroup(Statement& s);
ConfigStatus EndBlockLine(Statement& s);
// An echo area's tag is one word; a line with more is read as its first,
// with a remark.
template <typename Area>
ConfigStatus ReadEchoTag(Statement& s);

ConfigStatus SetNetReply(Statement& s);
ConfigStatus ReadReplyArea(Statement& s);
ConfigStatus ReadReplyType(Statement& s);
ConfigStatus AddAreaSkipWord(Statement& s);

// A find area's own limit, unset where the block has no line for it.
template <std::optional<int16_t> FindArea::* kField>
ConfigStatus ReadAreaLimit(Statement& s) {
  int16_t n = 0;
  if (SetNumber(s, &n, s.Value())) s.findarea->*kField = n;
  return ConfigStatus::kOk;
}

// A word field of either kind of block.
template <typename Area, std::string Area::* kField, size_t kWidth>
ConfigStatus ReadBlockWord(Statement& s) {
  SetWord(BlockArea<Area>(s).*kField, kWidth, s.Value());
  return ConfigStatus::kOk;
}

template <int16_t NewFilesArea::* kField>
ConfigStatus ReadNewFilesNumber(Statement& s) {
  (void)SetNumber(s, &(s.newfilesarea->*kField), s.Value());
  return ConfigStatus::kOk;
}

}  // namespace kelto
