// The top-level statements of the control file and the value readers the
// keyword table binds to their fields.
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "common/dospath.h"
#include "common/file_io.h"
#include "common/text.h"
#include "config/statement.h"
#include "config/values.h"

namespace kelto {

void Remark(Target& t, int line, std::string text) {
  if (t.remarks) t.remarks->push_back({line, std::move(text), ConfigRemark::Kind::kProblem});
}

void RemarkTold(Target& t, int line, std::string text) {
  if (t.remarks) t.remarks->push_back({line, std::move(text), ConfigRemark::Kind::kProblem, true});
}

ConfigStatus Fatal(Target& t, int line, ConfigStatus st, std::string text) {
  if (!t.keepGoing) return st;
  Remark(t, line, std::move(text));
  return ConfigStatus::kOk;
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
// as it was, and so does a number outside the keyword's range (a negative
// maxfinds would answer every request with nothing): a remark, which a
// run gives as a warning, and a run with it ends with status 1.
bool SetNumber(Statement& s, int16_t* field, const char* value) {
  const std::string keyword(s.keyword->name);
  int16_t n = 0;
  if (!ParseNumber(value, &n)) {
    Remark(s.t, s.t.line, keyword + " '" + value + "' is no number from -32768 to 32767; ignored");
    return false;
  }
  if (n < s.keyword->min || n > s.keyword->max) {
    Remark(s.t, s.t.line, keyword + " " + std::to_string(n) + " is outside " + std::to_string(s.keyword->min) +
                              " to " + std::to_string(s.keyword->max) + "; ignored");
    return false;
  }
  *field = n;
  return true;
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

// A character set's name: "cp437" (or "ibmpc") or "utf-8" (or "utf8"), in
// any case. Anything else is remarked on and leaves the setting as it was.
std::optional<Charset> CharsetNamed(std::string_view word) {
  if (EqualNoCase(word, "utf-8") || EqualNoCase(word, "utf8")) return Charset::kUtf8;
  if (EqualNoCase(word, "cp437") || EqualNoCase(word, "ibmpc")) return Charset::kCp437;
  return std::nullopt;
}

void SetCharset(Statement& s, Charset* field, const char* value) {
  const std::string keyword(s.keyword->name);
  std::string_view word = FirstWord(value);
  if (std::optional<Charset> named = CharsetNamed(word)) {
    *field = *named;
  } else {
    s.t.reporter.Say(LineKind::kWarning, "■ Unknown character set '%.*s' for %s ignored\n",
                     static_cast<int>(word.size()), word.data(), keyword.c_str());
    s.t.reporter.WriteLog('!', "Unknown character set '%.*s' for %s ignored", static_cast<int>(word.size()),
                          word.data(), keyword.c_str());
    RemarkTold(s.t, s.t.line, keyword + " '" + std::string(word) + "' is no character set (cp437 or utf-8)");
  }
}

// A `skipword` line adds its word; one without a word adds nothing.
void AddSkipWord(std::vector<std::string>& words, const char* value) {
  std::string_view w = FirstWord(value);
  if (!w.empty()) words.emplace_back(w.substr(0, kSkipWordWidth));
}

ConfigStatus AddTopSkipWord(Statement& s) {
  AddSkipWord(s.config().skipwords, s.Value());
  return ConfigStatus::kOk;
}

ConfigStatus DefineGroup(Statement& s) {
  Target& t = s.t;
  const char* value = s.Value();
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

// A block is added to its list whole; a fault inside it ends the reading,
// so a broken block is never used.
ConfigStatus BeginFindArea(Statement& s) {
  const char* value = s.Value();
  try {
    FindArea a;
    if (std::strlen(value) > 3) a.name.assign(FirstWord(value).substr(0, kFindAreaNameWidth));
    BlockState b{"findarea", s.t.line};
    Statement inner{s.in, s.t, nullptr, nullptr, &b, &a, nullptr};
    ConfigStatus st = ReadBlock(inner, b);
    s.config().findareas.push_back(std::move(a));
    return st;
  } catch (const std::bad_alloc&) {
    return ConfigStatus::kNoMemoryFindArea;
  }
}

namespace {

// The block's timestamp looks `defaultage` days back from now. Computed in
// 64 bits and kept within the 32-bit time range, so that no defaultage can
// overflow it.
int32_t StartingTimestamp(int32_t now, int16_t defaultage) {
  int64_t t = static_cast<int64_t>(now) - static_cast<int64_t>(defaultage) * 86400;
  if (t < INT32_MIN) return INT32_MIN;
  if (t > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(t);
}

}  // namespace

ConfigStatus BeginNewFilesArea(Statement& s) {
  try {
    NewFilesArea a;
    a.timestamp = StartingTimestamp(s.t.clock(), s.config().defaultage);
    BlockState b{"newfilesarea", s.t.line};
    Statement inner{s.in, s.t, nullptr, nullptr, &b, nullptr, &a};
    ConfigStatus st = ReadBlock(inner, b);
    s.config().newfilesareas.push_back(std::move(a));
    return st;
  } catch (const std::bad_alloc&) {
    return ConfigStatus::kNoMemoryNewFilesArea;
  }
}

ConfigStatus ReadNetmail(Statement& s) {
  Config& c = s.config();
  const char* value = s.Value();
  SetWord(c.netmail, kPathWidth, value);
  // Without a type word the area is *.MSG, netmail's own format.
  if (FirstWord(value).empty()) return ConfigStatus::kOk;
  const char* second = AfterFirstWord(value);
  if (*second) CheckTypeWord(s.t, "netmail type", second);
  c.netmailtype = *second && IsSquishWord(second) ? kTypeSquish : kTypeMsg;
  return ConfigStatus::kOk;
}

ConfigStatus AddSkipName(Statement& s) {
  Config& c = s.config();
  if (c.skipnames.size() < kMaxSkipNames) c.skipnames.emplace_back(FirstWord(s.Value()).substr(0, kSkipNameWidth));
  return ConfigStatus::kOk;
}

namespace {

// A faulty `drive` line: a warning on the console and in the log.
void DriveWarning(Target& t, const std::string& text) {
  t.reporter.Say(LineKind::kWarning, "■ Warning : %s\n", text.c_str());
  t.reporter.WriteLog('!', "%s", text.c_str());
  RemarkTold(t, t.line, text);
}

}  // namespace

// A `drive` line maps its drive to its directory; a faulty one, or one whose
// directory does not exist, maps nothing (the drive's paths are then refused,
// never created). A later line for the same drive wins.
ConfigStatus DefineDrive(Statement& s) {
  Target& t = s.t;
  Result<DriveLine> parsed = ParseDriveLine(s.Value());
  std::string where = "Drive line " + std::to_string(t.line);
  if (!parsed) {
    DriveWarning(t, where + " " + parsed.status().reason() + "; ignored");
    return ConfigStatus::kOk;
  }
  const DriveLine& d = parsed.value();
  const std::string drive = std::string(1, d.letter) + ":";
  if (!IsDirectory(t.fs, d.dir)) {
    // An unmounted CD: its files count as absent (one warning, no
    // failure); nothing is ever created under the directory.
    const std::string text = "drive " + drive + " is mapped to " + d.dir + ", which is not there";
    t.reporter.Say(LineKind::kWarning, "■ Warning : %s\n", text.c_str());
    t.reporter.WriteWarning("%s", text.c_str());
    if (t.remarks) t.remarks->push_back({t.line, text, ConfigRemark::Kind::kNote, true});
    t.config.drives.SetAbsent(d.letter, d.dir);
    return ConfigStatus::kOk;
  }
  if (const std::string* old = t.config.drives.Find(d.letter)) {
    DriveWarning(t, where + " maps " + drive + " again: " + d.dir + " replaces " + *old);
  }
  t.config.drives.Set(d.letter, d.dir);
  return ConfigStatus::kOk;
}

// A `busyfile` line adds its path; one without a path adds nothing. Kept
// whole: a cut path would name another file.
ConfigStatus AddBusyFile(Statement& s) {
  std::string_view path = FirstWord(s.Value());
  if (!path.empty()) s.config().busyfiles.emplace_back(path);
  return ConfigStatus::kOk;
}

// A `flock` line adds its path, as `busyfile` does.
ConfigStatus AddFlock(Statement& s) {
  std::string_view path = FirstWord(s.Value());
  if (!path.empty()) s.config().flocks.emplace_back(path);
  return ConfigStatus::kOk;
}

}  // namespace kelto
