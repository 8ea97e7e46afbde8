#include "config/controlfile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "common/cp437.h"
#include "common/dospath.h"
#include "common/file.h"
#include "common/text.h"
#include "config/values.h"

namespace kelto {
namespace {

constexpr const char* kControlFileName = "Kelto.Ctl";

// A statement holds at most this many characters; a longer line is read in
// pieces of this size, each a line of its own.
constexpr size_t kMaxLine = 511;

// The widths texts are cut to as they are read.
constexpr size_t kPathWidth = 79;         // areafile, headerfile, netmail, basename, ...
constexpr size_t kOriginWidth = 49;
constexpr size_t kHeaderFieldWidth = 35;  // newfilefrom, newfileto, newfilesubject
constexpr size_t kGroupNameWidth = 9;
constexpr size_t kSkipNameWidth = 13;
constexpr size_t kFindAreaNameWidth = 47;
constexpr size_t kSkipWordWidth = 30;  // as long as a substring term is kept
constexpr size_t kUrlWidth = 255;      // a downloadurl template is kept whole up to this

// The bytes of the control file: an open file, or a text in memory.
struct Source {
  std::FILE* file = nullptr;
  std::string_view text;
  size_t pos = 0;
  int line = 0;              // the file's line the last piece read belongs to
  bool lineStarts = true;    // the next piece begins a new line

  int Get() {
    if (file) return std::getc(file);
    return pos < text.size() ? static_cast<unsigned char>(text[pos++]) : EOF;
  }
  void Unget(int c) {
    if (file) {
      std::ungetc(c, file);
    } else {
      --pos;
    }
  }
};

// Reads the next line (or piece of an over-long one) into buf, without its
// line end; a CR directly before the LF is part of the line end. False at
// the end of the file.
bool ReadLine(Source& in, char (&buf)[kMaxLine + 1]) {
  size_t n = 0;
  int c = in.Get();
  if (c == EOF) return false;
  if (in.lineStarts) ++in.line;
  in.lineStarts = true;
  while (c != EOF && c != '\n') {
    if (c == '\r') {
      int next = in.Get();
      if (next == '\n' || next == EOF) break;
      in.Unget(next);
    }
    buf[n++] = static_cast<char>(c);
    if (n == kMaxLine) {
      in.lineStarts = false;  // the rest of the line follows as its own piece
      break;
    }
    c = in.Get();
  }
  buf[n] = '\0';
  return true;
}

// Where the statements go: the configuration, the console for remarks and
// the clock for the new-files blocks.
struct Target {
  Config& config;
  Reporter& reporter;
  const Clock& clock;
  std::vector<ConfigRemark>* remarks;  // may be null
  int line = 0;                        // of the statement being read
  bool keepGoing = false;              // a check: fatal faults are remarks
};

void Remark(Target& t, int line, std::string text) {
  if (t.remarks) t.remarks->push_back({line, std::move(text), ConfigRemark::Kind::kProblem});
}

// The same for a fault whose console and log line were given already.
void RemarkTold(Target& t, int line, std::string text) {
  if (t.remarks) t.remarks->push_back({line, std::move(text), ConfigRemark::Kind::kProblem, true});
}

// A fault that ends a run; a check notes it (with the line) and reads on.
ConfigStatus Fatal(Target& t, int line, ConfigStatus st, std::string text) {
  if (!t.keepGoing) return st;
  Remark(t, line, std::move(text));
  return ConfigStatus::kOk;
}

// Blank lines and comment lines are no statements.
bool IsStatement(const char* line) {
  while (IsAsciiSpace(static_cast<unsigned char>(*line))) ++line;
  return *line != '\0' && *line != ';' && *line != '#';
}

// A line that no keyword of its context takes (read before ValueOf cuts it).
void RemarkUnknownLine(Target& t, const char* line, const char* context) {
  if (IsStatement(line)) Remark(t, t.line, std::string("no keyword ") + context + " takes this line: " + line);
}

// The last usable value wins; an empty word leaves the field as it was.
void SetWord(std::string& field, size_t width, const char* value) {
  std::string_view w = FirstWord(value);
  if (!w.empty()) field.assign(w.substr(0, width));
}

// The whole value, cut to the field's width.
void SetText(std::string& field, size_t width, const char* value) {
  field.assign(std::string_view(value).substr(0, width));
}

// A value that is no number (or none that fits 16 bits) leaves the field
// as it was, which a check notes.
void SetNumber(Target& t, int16_t* field, const char* keyword, const char* value) {
  int16_t n = 0;
  if (ParseNumber(value, &n)) {
    *field = n;
  } else {
    Remark(t, t.line, std::string(keyword) + " '" + value + "' is no number from -32768 to 32767; ignored");
  }
}

// The same for a block's limit, which a block without its line leaves unset.
void SetOptionalNumber(Target& t, std::optional<int16_t>* field, const char* keyword, const char* value) {
  int16_t n = 0;
  if (ParseNumber(value, &n)) {
    *field = n;
  } else {
    Remark(t, t.line, std::string(keyword) + " '" + value + "' is no number from -32768 to 32767; ignored");
  }
}

// A `skipword` line adds its word; one without a word adds nothing.
void AddSkipWord(std::vector<std::string>& words, const char* value) {
  std::string_view w = FirstWord(value);
  if (!w.empty()) words.emplace_back(w.substr(0, kSkipWordWidth));
}

// A type word that names neither format is read as *.MSG; a check notes it.
void CheckTypeWord(Target& t, const char* keyword, const char* value) {
  if (IsSquishWord(value)) return;
  const std::string_view w = FirstWord(value);
  for (std::string_view msg : {"msg", "*.msg", "sdm", "fido", "opus"}) {
    if (EqualNoCase(w, msg)) return;
  }
  Remark(t, t.line, std::string(keyword) + " '" + std::string(w) + "' is no message type (squish or msg); *.MSG is used");
}

uint8_t EchoType(Target& t, const char* keyword, const char* value) {
  CheckTypeWord(t, keyword, value);
  return static_cast<uint8_t>((IsSquishWord(value) ? kTypeSquish : kTypeMsg) | kTypeEcho);
}

// The first group of this name known so far (the one defined first) sets
// *patterns. Unknown, with no patterns from an earlier line: a console
// line and a log line (a configuration error, though the run goes on).
void LookUpGroup(Target& t, const char* value, std::optional<std::string>* patterns, std::string* group) {
  for (const AreaGroup& g : t.config.groups) {
    if (EqualNoCase(g.name, value)) {
      *patterns = g.areapatterns;
      *group = g.name;
      break;
    }
  }
  if (!*patterns) {
    t.reporter.Say(LineKind::kWarning, "■ Unknown group '%s' in findarea definition\n", value);
    t.reporter.WriteLog('!', "Unknown group '%s' in findarea definition", value);
    RemarkTold(t, t.line, std::string("unknown group '") + value + "'");
  }
}

ConfigStatus DefineGroup(Target& t, const char* value) {
  std::string_view name = FirstWord(value);
  if (name.empty()) {
    t.reporter.Say(LineKind::kWarning, "■ Group without a name ignored\n");
    return ConfigStatus::kOk;
  }
  const char* p = name.data() + name.size();
  while (IsAsciiSpace(static_cast<unsigned char>(*p)) || *p == ':') ++p;
  // The list is taken as written, blanks and all: "A*, B*" selects no area
  // named " B...".
  std::string_view list(p);
  while (!list.empty() && IsAsciiSpace(static_cast<unsigned char>(list.back()))) list.remove_suffix(1);
  if (list.find_first_of(" \t") != std::string_view::npos) {
    Remark(t, t.line, "group '" + std::string(name) + "' has a blank in its area list '" + std::string(list) +
                          "'; write the patterns without blanks");
  }
  if (list.empty()) Remark(t, t.line, "group '" + std::string(name) + "' has no area list");
  try {
    t.config.groups.push_back({std::string(name.substr(0, kGroupNameWidth)), p});
  } catch (const std::bad_alloc&) {
    return ConfigStatus::kNoMemoryGroup;
  }
  return ConfigStatus::kOk;
}

// The statements both kinds of block know: basename, msgtype, address and
// group. False when the line is none of them; a bad address sets *status.
// (No keyword of either block begins with another, so testing these first
// keeps each block's own order of tests.)
// A `msgtype` line not yet followed by `basename` (which sets *.MSG again):
// its line, 0 when there is none.
template <typename Area>
bool ReadSharedBlockLine(char* line, Target& t, Area& a, ConfigStatus* status, int* msgtypeLine) {
  if (KeywordAt(line, "basename")) {
    SetWord(a.basename, kPathWidth, ValueOf(line));
    a.msgtype = kTypeMsg | kTypeEcho;
    if (*msgtypeLine != 0) Remark(t, *msgtypeLine, "msgtype above basename has no effect; put it below basename");
    *msgtypeLine = 0;
  } else if (KeywordAt(line, "msgtype")) {
    a.msgtype = EchoType(t, "msgtype", ValueOf(line));
    if (a.basename.empty()) *msgtypeLine = t.line;
  } else if (KeywordAt(line, "address")) {
    const char* v = ValueOf(line);
    if (!ParseAddress(v, &a.address)) {
      *status = Fatal(t, t.line, ConfigStatus::kBadAddress,
                      std::string("address '") + v + "' is no address (zone:net/node or zone:net/node.point)");
    }
  } else if (KeywordAt(line, "group")) {
    LookUpGroup(t, ValueOf(line), &a.areapatterns, &a.group);
  } else {
    return false;
  }
  return true;
}

// Where a block stands and what it had, for the remarks on it as a whole.
struct BlockTrack {
  const char* kind;  // "findarea", "newfilesarea"
  int start;         // line of the block's first line
  bool ended = false;
  bool addressed = false;
  // The first line that begins another block, taken in for want of an
  // `end`; 0 when there is none.
  int swallowedLine = 0;
  std::string swallowedKind;
  int endLine = 0;  // of the `end` that closed it
};

// A line that would begin a block at the top level: its keyword, or null.
const char* BlockKeywordAt(const char* line) {
  for (const char* k : {"findarea", "newfilesarea"}) {
    if (KeywordAt(line, k)) return k;
  }
  return nullptr;
}

// Notes an `address` line and the first line of another block; true for an
// `end` line (the block ends there).
bool TrackBlockLine(BlockTrack& b, const char* line, int lineNumber) {
  if (KeywordAt(line, "address")) b.addressed = true;
  if (KeywordAt(line, "end")) {
    b.ended = true;
    b.endLine = lineNumber;
  }
  if (const char* k = BlockKeywordAt(line); k && b.swallowedLine == 0) {
    b.swallowedLine = lineNumber;
    b.swallowedKind = k;
  }
  return b.ended;
}

// A line of the block no keyword takes; the line of another block is
// remarked on with the block that took it in.
void RemarkUnknownBlockLine(Target& t, const char* line, const char* context) {
  if (!BlockKeywordAt(line)) RemarkUnknownLine(t, line, context);
}

// A block without `end` took in the rest of the file (and the blocks in
// it); one without `address` replies and announces from 0:0/0; one without
// `basename` ends a run.
ConfigStatus EndBlock(Target& t, const BlockTrack& b, bool hasBasename) {
  if (b.swallowedLine != 0) {
    Remark(t, b.start, std::string(b.kind) + " block has no end line: it takes in the " + b.swallowedKind +
                           " block of line " + std::to_string(b.swallowedLine) +
                           (b.ended ? " up to the end line " + std::to_string(b.endLine)
                                    : std::string(" and every line after it")));
  } else if (!b.ended) {
    Remark(t, b.start, std::string(b.kind) + " block has no end line");
  }
  if (!b.addressed) Remark(t, b.start, std::string(b.kind) + " block has no address line");
  if (hasBasename) return ConfigStatus::kOk;
  return Fatal(t, b.start, ConfigStatus::kNoBasename, std::string(b.kind) + " block has no basename line");
}

// A block's own limits, stop words and download URL; false when the line
// is none of them.
bool ReadFindAreaLimit(char* line, Target& t, FindArea& a) {
  if (KeywordAt(line, "minsubs")) {
    SetOptionalNumber(t, &a.minsubs, "minsubs", ValueOf(line));
  } else if (KeywordAt(line, "minwild")) {
    SetOptionalNumber(t, &a.minwild, "minwild", ValueOf(line));
  } else if (KeywordAt(line, "maxfinds")) {
    SetOptionalNumber(t, &a.maxfinds, "maxfinds", ValueOf(line));
  } else if (KeywordAt(line, "maxrequestage")) {
    SetOptionalNumber(t, &a.maxrequestage, "maxrequestage", ValueOf(line));
  } else if (KeywordAt(line, "skipword")) {
    AddSkipWord(a.skipwords, ValueOf(line));
  } else if (KeywordAt(line, "downloadurl")) {
    SetWord(a.downloadurl, kUrlWidth, ValueOf(line));
  } else {
    return false;
  }
  return true;
}

// The statements of a `findarea` block up to its `end` or the end of the file.
ConfigStatus ReadFindAreaBlock(Source& in, Target& t, FindArea& a) {
  char line[kMaxLine + 1];
  BlockTrack b{"findarea", t.line, false, false, 0, "", 0};
  int msgtypeLine = 0, replyatypeLine = 0;
  while (ReadLine(in, line)) {
    t.line = in.line;
    TrackBlockLine(b, line, t.line);
    ConfigStatus status = ConfigStatus::kOk;
    if (ReadSharedBlockLine(line, t, a, &status, &msgtypeLine)) {
      if (status != ConfigStatus::kOk) return status;
    } else if (KeywordAt(line, "netreply")) {
      a.replymode = ReplyMode::kNetmail;
    } else if (KeywordAt(line, "replyarea")) {
      const char* v = ValueOf(line);
      if (std::strlen(v) <= 3) {
        status = Fatal(t, t.line, ConfigStatus::kBadReplyArea,
                       std::string("replyarea '") + v + "' is too short for a message area path");
        if (status != ConfigStatus::kOk) return status;
        continue;
      }
      SetText(a.replyarea, kPathWidth, v);
      a.replyatype = kTypeMsg | kTypeEcho;
      a.replymode = ReplyMode::kToReplyArea;
      if (replyatypeLine != 0) {
        Remark(t, replyatypeLine, "replyatype above replyarea has no effect; put it below replyarea");
      }
      replyatypeLine = 0;
    } else if (KeywordAt(line, "replyatype")) {
      a.replyatype = EchoType(t, "replyatype", ValueOf(line));
      a.replymode = ReplyMode::kToReplyArea;
      if (a.replyarea.empty()) replyatypeLine = t.line;
    } else if (ReadFindAreaLimit(line, t, a)) {
      continue;
    } else if (KeywordAt(line, "end")) {
      break;
    } else {
      RemarkUnknownBlockLine(t, line, "of a findarea block");
    }
  }
  return EndBlock(t, b, !a.basename.empty());
}

// The statements of a `newfilesarea` block up to its `end` or the end of the file.
ConfigStatus ReadNewFilesAreaBlock(Source& in, Target& t, NewFilesArea& a) {
  char line[kMaxLine + 1];
  BlockTrack b{"newfilesarea", t.line, false, false, 0, "", 0};
  int msgtypeLine = 0;
  while (ReadLine(in, line)) {
    t.line = in.line;
    TrackBlockLine(b, line, t.line);
    ConfigStatus status = ConfigStatus::kOk;
    if (ReadSharedBlockLine(line, t, a, &status, &msgtypeLine)) {
      if (status != ConfigStatus::kOk) return status;
    } else if (KeywordAt(line, "minfiles")) {
      SetNumber(t, &a.minfiles, "minfiles", ValueOf(line));
    } else if (KeywordAt(line, "downloadurl")) {
      SetWord(a.downloadurl, kUrlWidth, ValueOf(line));
    } else if (KeywordAt(line, "end")) {
      break;
    } else {
      RemarkUnknownBlockLine(t, line, "of a newfilesarea block");
    }
  }
  return EndBlock(t, b, !a.basename.empty());
}

// A block is added to its list whole; a fault inside it ends the reading,
// so a broken block is never used.
ConfigStatus BeginFindArea(Source& in, Target& t, const char* value) {
  try {
    FindArea a;
    if (std::strlen(value) > 3) a.name.assign(FirstWord(value).substr(0, kFindAreaNameWidth));
    ConfigStatus st = ReadFindAreaBlock(in, t, a);
    t.config.findareas.push_back(std::move(a));
    return st;
  } catch (const std::bad_alloc&) {
    return ConfigStatus::kNoMemoryFindArea;
  }
}

// The block's timestamp looks `defaultage` days back from now. Computed in
// 64 bits and kept within the 32-bit time range, so that no defaultage can
// overflow it.
int32_t StartingTimestamp(int32_t now, int16_t defaultage) {
  int64_t t = static_cast<int64_t>(now) - static_cast<int64_t>(defaultage) * 86400;
  if (t < INT32_MIN) return INT32_MIN;
  if (t > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(t);
}

ConfigStatus BeginNewFilesArea(Source& in, Target& t) {
  try {
    NewFilesArea a;
    a.timestamp = StartingTimestamp(t.clock(), t.config.defaultage);
    ConfigStatus st = ReadNewFilesAreaBlock(in, t, a);
    t.config.newfilesareas.push_back(std::move(a));
    return st;
  } catch (const std::bad_alloc&) {
    return ConfigStatus::kNoMemoryNewFilesArea;
  }
}

void SetNetmail(Target& t, const char* value) {
  Config& c = t.config;
  SetWord(c.netmail, kPathWidth, value);
  // Without a type word the area is *.MSG, netmail's own format.
  if (FirstWord(value).empty()) return;
  const char* second = AfterFirstWord(value);
  if (*second) CheckTypeWord(t, "netmail type", second);
  c.netmailtype = *second && IsSquishWord(second) ? kTypeSquish : kTypeMsg;
}

void AddSkipName(Config& c, const char* value) {
  if (c.skipnames.size() >= kMaxSkipNames) return;
  c.skipnames.emplace_back(FirstWord(value).substr(0, kSkipNameWidth));
}

// The top-level statements from `areafile` to `minsubs`; false when the
// line is none of them.
bool SetFirstTopLevelField(Target& t, char* line) {
  Config& c = t.config;
  if (KeywordAt(line, "areafile")) {
    SetWord(c.areafile, kPathWidth, ValueOf(line));
  } else if (KeywordAt(line, "headerfile")) {
    SetWord(c.headerfile, kPathWidth, ValueOf(line));
  } else if (KeywordAt(line, "origin")) {
    SetText(c.origin, kOriginWidth, ValueOf(line));
  } else if (KeywordAt(line, "maxseclevel")) {
    SetNumber(t, &c.maxseclevel, "maxseclevel", ValueOf(line));
  } else if (KeywordAt(line, "maxfinds")) {
    SetNumber(t, &c.maxfinds, "maxfinds", ValueOf(line));
  } else if (KeywordAt(line, "minwild")) {
    SetNumber(t, &c.minwild, "minwild", ValueOf(line));
  } else if (KeywordAt(line, "minsubs")) {
    SetNumber(t, &c.minsubs, "minsubs", ValueOf(line));
  } else {
    return false;
  }
  return true;
}

// The top-level statements from `netmail` to `defaultage`; false when the
// line is none of them.
bool SetMiddleTopLevelField(Target& t, char* line) {
  Config& c = t.config;
  if (KeywordAt(line, "netmail")) {
    SetNetmail(t, ValueOf(line));
  } else if (KeywordAt(line, "killsent")) {
    c.killsent = true;
  } else if (KeywordAt(line, "replaceextension")) {
    c.replaceextension = true;
  } else if (KeywordAt(line, "searchcontinuations")) {
    c.searchcontinuations = true;
  } else if (KeywordAt(line, "skiplocal")) {
    c.skiplocal = true;
  } else if (KeywordAt(line, "replywithquery")) {
    c.replywithquery = true;
  } else if (KeywordAt(line, "maxrequestage")) {
    SetNumber(t, &c.maxrequestage, "maxrequestage", ValueOf(line));
  } else if (KeywordAt(line, "dontallowfuture")) {
    c.dontallowfuture = true;
  } else if (KeywordAt(line, "defaultage")) {
    SetNumber(t, &c.defaultage, "defaultage", ValueOf(line));
  } else {
    return false;
  }
  return true;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A faulty `drive` line: a warning on the console and in the log.
void DriveWarning(Target& t, const std::string& text) {
  t.reporter.Say(LineKind::kWarning, "■ Warning : %s\n", text.c_str());
  t.reporter.WriteLog('!', "%s", text.c_str());
  RemarkTold(t, t.line, text);
}

// A `drive` line maps its drive to its directory; a faulty one, or one whose
// directory does not exist, maps nothing (the drive's paths are then refused,
// never created). A later line for the same drive wins.
void DefineDrive(Target& t, const char* value) {
  DriveLine d = ParseDriveLine(value);
  std::string where = "Drive line " + std::to_string(t.line);
  switch (d.fault) {
    case DriveLineFault::kNoLetter: return DriveWarning(t, where + " names no drive letter; ignored");
    case DriveLineFault::kBadLetter: return DriveWarning(t, where + " names no drive letter A-Z; ignored");
    case DriveLineFault::kNoDirectory: return DriveWarning(t, where + " names no directory; ignored");
    case DriveLineFault::kNone: break;
  }
  const std::string drive = std::string(1, d.letter) + ":";
  if (!IsDirectory(d.dir)) {
    return DriveWarning(t, where + ": directory " + d.dir + " for " + drive + " does not exist; ignored");
  }
  if (const std::string* old = t.config.drives.Find(d.letter)) {
    DriveWarning(t, where + " maps " + drive + " again: " + d.dir + " replaces " + *old);
  }
  t.config.drives.Set(d.letter, d.dir);
}

// A `busyfile` line adds its path; one without a path adds nothing.
void AddBusyFile(Config& c, const char* value) {
  std::string_view path = FirstWord(value);
  if (!path.empty()) c.busyfiles.emplace_back(path);
}

// The top-level statements from `newfilefrom` on; false when the line is
// none of them.
bool SetLastTopLevelField(Target& t, char* line) {
  Config& c = t.config;
  if (KeywordAt(line, "newfilefrom")) {
    SetText(c.newfilefrom, kHeaderFieldWidth, ValueOf(line));
  } else if (KeywordAt(line, "newfileto")) {
    SetText(c.newfileto, kHeaderFieldWidth, ValueOf(line));
  } else if (KeywordAt(line, "newfilesubject")) {
    SetText(c.newfilesubject, kHeaderFieldWidth, ValueOf(line));
  } else if (KeywordAt(line, "skipname")) {
    AddSkipName(c, ValueOf(line));
  } else if (KeywordAt(line, "filelistheader")) {
    SetText(c.filelistheader, kPathWidth, ValueOf(line));
  } else if (KeywordAt(line, "newfilelistage")) {
    SetNumber(t, &c.newfilelistage, "newfilelistage", ValueOf(line));
  } else if (KeywordAt(line, "htmllisting")) {
    SetWord(c.htmllisting, kPathWidth, ValueOf(line));
  } else if (KeywordAt(line, "drive")) {
    DefineDrive(t, ValueOf(line));
  } else if (KeywordAt(line, "busyfile")) {
    AddBusyFile(c, ValueOf(line));
  } else {
    return false;
  }
  return true;
}

// A character set's name: "cp437" (or "ibmpc") or "utf-8" (or "utf8"), in
// any case. Anything else is remarked on and leaves the setting as it was.
void SetCharset(Target& t, Charset* field, const char* keyword, const char* value) {
  std::string_view word = FirstWord(value);
  if (EqualNoCase(word, "utf-8") || EqualNoCase(word, "utf8")) {
    *field = Charset::kUtf8;
  } else if (EqualNoCase(word, "cp437") || EqualNoCase(word, "ibmpc")) {
    *field = Charset::kCp437;
  } else {
    t.reporter.Say(LineKind::kWarning, "■ Unknown character set '%.*s' for %s ignored\n",
                   static_cast<int>(word.size()), word.data(), keyword);
    t.reporter.WriteLog('!', "Unknown character set '%.*s' for %s ignored", static_cast<int>(word.size()),
                        word.data(), keyword);
    RemarkTold(t, t.line, std::string(keyword) + " '" + std::string(word) + "' is no character set (cp437 or utf-8)");
  }
}

// The statements of the messages' control lines and character sets; false
// when the line is none of them.
bool SetMessageField(Target& t, char* line) {
  Config& c = t.config;
  if (KeywordAt(line, "msgid")) {
    c.msgid = true;
  } else if (KeywordAt(line, "chrs")) {
    c.chrs = true;
  } else if (KeywordAt(line, "filesbbscharset")) {
    SetCharset(t, &c.filesbbscharset, "filesbbscharset", ValueOf(line));
  } else if (KeywordAt(line, "messagecharset")) {
    SetCharset(t, &c.messagecharset, "messagecharset", ValueOf(line));
  } else if (KeywordAt(line, "consolecharset")) {
    SetCharset(t, &c.consolecharset, "consolecharset", ValueOf(line));
  } else if (KeywordAt(line, "searchaccents")) {
    c.searchaccents = true;
  } else {
    return false;
  }
  return true;
}

// The statements of FILEFIND echoes' rules and of what callers are told
// about fetching files; false when the line is none of them.
bool SetFileFindField(Target& t, char* line) {
  Config& c = t.config;
  if (KeywordAt(line, "filefindrules")) {
    c.filefindrules = true;
  } else if (KeywordAt(line, "skipword")) {
    AddSkipWord(c.skipwords, ValueOf(line));
  } else if (KeywordAt(line, "answerfilefind")) {
    c.answerfilefind = true;
  } else if (KeywordAt(line, "downloadurl")) {
    SetWord(c.downloadurl, kUrlWidth, ValueOf(line));
  } else if (KeywordAt(line, "freqaddress")) {
    SetWord(c.freqaddress, kHeaderFieldWidth, ValueOf(line));
  } else {
    return false;
  }
  return true;
}

// One top-level statement; the keywords are tested in their fixed order and
// the first that matches handles it.
ConfigStatus ReadStatement(Source& in, Target& t, char* line) {
  t.line = in.line;
  if (SetFirstTopLevelField(t, line)) return ConfigStatus::kOk;
  if (KeywordAt(line, "group")) return DefineGroup(t, ValueOf(line));
  if (KeywordAt(line, "findarea")) return BeginFindArea(in, t, ValueOf(line));
  if (SetMiddleTopLevelField(t, line)) return ConfigStatus::kOk;
  if (KeywordAt(line, "newfilesarea")) return BeginNewFilesArea(in, t);
  if (SetMessageField(t, line)) return ConfigStatus::kOk;
  if (SetFileFindField(t, line)) return ConfigStatus::kOk;
  if (!SetLastTopLevelField(t, line)) RemarkUnknownLine(t, line, "of the top level");
  return ConfigStatus::kOk;
}

// A UTF-8 byte-order mark, as some editors put at the start of a file, is no
// part of the first line.
void SkipByteOrderMark(Source& in) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (!in.file) {
    if (in.text.starts_with(kBom)) in.pos = kBom.size();
    return;
  }
  char head[3];
  size_t n = std::fread(head, 1, sizeof head, in.file);
  if (std::string_view(head, n) == kBom) return;
  // The control file is a regular file, so it can go back to its start.
  if (std::fseek(in.file, 0, SEEK_SET) != 0) {
    for (size_t i = n; i > 0; --i) std::ungetc(static_cast<unsigned char>(head[i - 1]), in.file);
  }
}

ConfigStatus ReadStatements(Source& in, Target& t) {
  char line[kMaxLine + 1];
  ConfigStatus st = ConfigStatus::kOk;
  SkipByteOrderMark(in);
  while (st == ConfigStatus::kOk && ReadLine(in, line)) st = ReadStatement(in, t, line);
  // The blocks were added in file order; the run walks them the other way.
  std::reverse(t.config.findareas.begin(), t.config.findareas.end());
  std::reverse(t.config.newfilesareas.begin(), t.config.newfilesareas.end());
  return st;
}

// The control file's text, when it is a regular file (a directory, device
// or FIFO of that name is no control file) that reads to its end; else
// nothing, and *status and *failure say why.
std::optional<std::string> ReadControlFileText(FileSystem& fs, InputStatus* status, Status* failure) {
  InputFile in = OpenRegularFile(fs, ResolveDosPath(fs, kControlFileName));
  *status = in.status;
  *failure = in.failure;
  if (in.status != InputStatus::kOk) return std::nullopt;
  std::string text;
  char buf[16 * 1024];
  for (;;) {
    const ssize_t n = fs.Read(in.file.fd(), buf, sizeof buf);
    if (n == 0) return text;
    if (n < 0) {
      if (errno == EINTR) continue;
      *status = InputStatus::kReadFailed;
      *failure = InputFailure(*status, 0, errno);
      return std::nullopt;
    }
    text.append(buf, static_cast<size_t>(n));
  }
}

// Takes nothing: the control file read only for one setting.
class SilentReporter final : public Reporter {
 public:
  void Console(LineKind, std::string_view) override {}
  void Log(char, std::string_view) override {}
};

}  // namespace

Charset ConsoleCharsetOfControlFile(FileSystem& fs) {
  InputStatus opened;
  Status failure = Status::Ok();
  std::optional<std::string> text = ReadControlFileText(fs, &opened, &failure);
  if (!text) return Charset::kCp437;
  Config config;
  SilentReporter silent;
  (void)ReadControlText(*text, config, silent);
  return config.consolecharset;
}

bool KeywordAt(const char* line, const char* keyword) {
  while (IsAsciiSpace(static_cast<unsigned char>(*line))) ++line;
  for (; *keyword; ++line, ++keyword) {
    if (!*line || AsciiUpper(*line) != AsciiUpper(*keyword)) return false;
  }
  return true;
}

char* ValueOf(char* line) {
  line[std::strcspn(line, ";#")] = '\0';
  char* p = line;
  while (IsAsciiSpace(static_cast<unsigned char>(*p))) ++p;
  while (IsAsciiAlpha(static_cast<unsigned char>(*p))) ++p;
  while (IsAsciiSpace(static_cast<unsigned char>(*p)) || *p == ':') ++p;
  return p;
}

ConfigStatus ReadControlFile(std::FILE* f, Config& config, Reporter& reporter, const Clock& clock,
                             std::vector<ConfigRemark>* remarks) {
  Source in;
  in.file = f;
  Target t{config, reporter, clock, remarks};
  return ReadStatements(in, t);
}

ConfigStatus ReadControlText(std::string_view text, Config& config, Reporter& reporter, const Clock& clock,
                             std::vector<ConfigRemark>* remarks) {
  Source in;
  in.text = text;
  Target t{config, reporter, clock, remarks};
  return ReadStatements(in, t);
}

ConfigStatus CheckControlText(std::string_view text, Config& config, Reporter& reporter, const Clock& clock,
                              std::vector<ConfigRemark>* remarks) {
  Source in;
  in.text = text;
  Target t{config, reporter, clock, remarks};
  t.keepGoing = true;
  return ReadStatements(in, t);
}

const char* ConfigConsoleText(ConfigStatus st) {
  switch (st) {
    case ConfigStatus::kOk: return "";
    case ConfigStatus::kNoMemoryGroup: return "■ Error : Out of memory on group definition.\n";
    case ConfigStatus::kNoMemoryFindArea: return "■ Error : Out of memory on findarea definition.\n";
    case ConfigStatus::kNoMemoryNewFilesArea: return "■ Error : Out of memory on newfilesarea definition.\n";
    case ConfigStatus::kBadAddress: return "■ Syntax error in Address define in findarea !\n";
    case ConfigStatus::kBadReplyArea: return "■ Syntax error in ReplyArea define in FindArea!\n";
    case ConfigStatus::kNoBasename: return "■ Basedir not configured for findarea !\n";
  }
  return "";
}

const char* ConfigLogText(ConfigStatus st) {
  switch (st) {
    case ConfigStatus::kOk: return "";
    case ConfigStatus::kNoMemoryGroup: return "Out of memory on group definition";
    case ConfigStatus::kNoMemoryFindArea: return "Out of memory on findarea definition";
    case ConfigStatus::kNoMemoryNewFilesArea: return "Out of memory on newfilesarea definition";
    case ConfigStatus::kBadAddress:
    case ConfigStatus::kBadReplyArea:
    case ConfigStatus::kNoBasename: return "Configuration error";
  }
  return "";
}

namespace {

// What --check names as a problem of the control file fails a run too: a
// warning line and a `!` log line for each (those a run gave where it read
// the line aside), in the order of the lines, and the run goes on.
void ReportRemarksOfRun(std::vector<ConfigRemark> remarks, Reporter& reporter) {
  std::stable_sort(remarks.begin(), remarks.end(),
                   [](const ConfigRemark& a, const ConfigRemark& b) { return a.line < b.line; });
  for (const ConfigRemark& rm : remarks) {
    if (rm.told || rm.kind != ConfigRemark::Kind::kProblem) continue;
    reporter.Say(LineKind::kWarning, "■ Warning : %s line %d: %s\n", kControlFileName, rm.line, rm.text.c_str());
    reporter.WriteLog('!', "%s line %d: %s", kControlFileName, rm.line, rm.text.c_str());
  }
}

// Reads Kelto.Ctl after the "Getting configured" line; nothing, after its
// console line (and, for a run, its log lines), when it cannot be read.
std::optional<std::string> ReadForLoading(FileSystem& fs, Reporter& reporter, bool check) {
  reporter.Out("■ Getting configured\n");
  InputStatus opened;
  Status failure = Status::Ok();
  std::optional<std::string> text = ReadControlFileText(fs, &opened, &failure);
  if (text) return text;
  const std::string& why = failure.reason();
  if (check) {
    reporter.Say(LineKind::kError, "■ Error : Can't open %s%s%s.\n", kControlFileName, why.empty() ? "" : ": ",
                 why.c_str());
    return std::nullopt;
  }
  reporter.Say(LineKind::kError, "■ Error : Can't open %s.\n", kControlFileName);
  reporter.WriteLog('!', "Could not open settings file");
  reporter.Cause(kControlFileName, failure);
  return std::nullopt;
}

}  // namespace

LoadedConfig LoadConfigurationForCheck(FileSystem& fs, Reporter& reporter, const Clock& clock) {
  LoadedConfig loaded;
  std::optional<std::string> text = ReadForLoading(fs, reporter, true);
  if (!text) {
    loaded.status = Status::Fatal();
    return loaded;
  }
  Source in;
  in.text = *text;
  Target t{loaded.config, reporter, clock, &loaded.remarks};
  t.keepGoing = true;
  (void)ReadStatements(in, t);
  return loaded;
}

LoadedConfig LoadConfiguration(FileSystem& fs, Reporter& reporter, const Clock& clock) {
  LoadedConfig loaded;
  std::optional<std::string> text = ReadForLoading(fs, reporter, false);
  if (!text) {
    loaded.status = Status::Fatal();
    return loaded;
  }
  ConfigStatus st = ReadControlText(*text, loaded.config, reporter, clock, &loaded.remarks);
  if (st != ConfigStatus::kOk) {
    reporter.Say(LineKind::kError, "%s", Cp437Literal(ConfigConsoleText(st)));
    reporter.WriteLog('!', "%s", ConfigLogText(st));
    loaded.status = Status::Fatal();
    return loaded;
  }
  ReportRemarksOfRun(loaded.remarks, reporter);
  return loaded;
}

}  // namespace kelto
