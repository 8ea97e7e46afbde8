#include "config/controlfile.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "common/cp437.h"
#include "common/dosdate.h"
#include "common/dospath.h"
#include "common/text.h"
#include "config/values.h"
#include "driver/console.h"
#include "driver/driver.h"
#include "driver/log.h"
#include "filebase/areasetup.h"

namespace kelto {
namespace {

constexpr const char* kControlFileName = "Kelto.Ctl";

// A statement holds at most this many characters; a longer line is read in
// pieces of this size, each a line of its own.
constexpr size_t kMaxLine = 511;

// The bytes of the control file: an open file, or a text in memory.
struct Source {
  std::FILE* file = nullptr;
  std::string_view text;
  size_t pos = 0;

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
  while (c != EOF && c != '\n') {
    if (c == '\r') {
      int next = in.Get();
      if (next == '\n' || next == EOF) break;
      in.Unget(next);
    }
    buf[n++] = static_cast<char>(c);
    if (n == kMaxLine) break;
    c = in.Get();
  }
  buf[n] = '\0';
  return true;
}

// The last usable value wins; an empty word leaves the field as it was.
void SetWord(char* field, size_t size, const char* value) {
  std::string_view w = FirstWord(value);
  if (!w.empty()) CopyField(field, size, w);
}

void SetNumber(int16_t* field, const char* value) {
  int16_t n = 0;
  if (ParseNumber(value, &n)) *field = n;
}

uint8_t EchoType(const char* value) {
  return static_cast<uint8_t>((IsSquishWord(value) ? kTypeSquish : kTypeMsg) | kTypeEcho);
}

// Every group of this name known so far sets *patterns; the last match (the
// group defined first) wins. Unknown: a console remark, nothing else.
void LookUpGroup(const Settings& s, const char* value, const char** patterns) {
  for (const AreaGroup* g = s.groups; g; g = g->next) {
    if (EqualNoCase(FieldText(g->name, sizeof g->name), value)) *patterns = g->areapatterns.c_str();
  }
  if (!*patterns) Out("■ Unknown group '%s' in findarea definition\n", value);
}

ConfigStatus DefineGroup(Settings& s, const char* value) {
  std::string_view name = FirstWord(value);
  if (name.empty()) {
    Out("■ Group without a name ignored\n");
    return ConfigStatus::kOk;
  }
  AreaGroup* g = new (std::nothrow) AreaGroup;
  if (!g) return ConfigStatus::kNoMemoryGroup;
  CopyField(g->name, sizeof g->name, name);
  const char* p = name.data() + name.size();
  while (IsAsciiSpace(static_cast<unsigned char>(*p)) || *p == ':') ++p;
  try {
    g->areapatterns = p;
  } catch (const std::bad_alloc&) {
    delete g;
    return ConfigStatus::kNoMemoryGroup;
  }
  g->next = s.groups;
  s.groups = g;
  return ConfigStatus::kOk;
}

// The statements both kinds of block know: basename, msgtype, address and
// group. False when the line is none of them; a bad address sets *status.
// (No keyword of either block begins with another, so testing these first
// keeps each block's own order of tests.)
template <typename Area>
bool ReadSharedBlockLine(char* line, const Settings& s, Area& a, ConfigStatus* status) {
  if (KeywordAt(line, "basename")) {
    SetWord(a.basename, sizeof a.basename, ValueOf(line));
    a.msgtype = kTypeMsg | kTypeEcho;
  } else if (KeywordAt(line, "msgtype")) {
    a.msgtype = EchoType(ValueOf(line));
  } else if (KeywordAt(line, "address")) {
    if (!ParseAddress(ValueOf(line), &a.address)) *status = ConfigStatus::kBadAddress;
  } else if (KeywordAt(line, "group")) {
    LookUpGroup(s, ValueOf(line), &a.areapatterns);
  } else {
    return false;
  }
  return true;
}

// The statements of a `findarea` block up to its `end` or the end of the file.
ConfigStatus ReadFindAreaBlock(Source& in, Settings& s, FindArea& a) {
  char line[kMaxLine + 1];
  while (ReadLine(in, line)) {
    ConfigStatus status = ConfigStatus::kOk;
    if (ReadSharedBlockLine(line, s, a, &status)) {
      if (status != ConfigStatus::kOk) return status;
    } else if (KeywordAt(line, "netreply")) {
      a.replymode = kReplyNetmail;
    } else if (KeywordAt(line, "replyarea")) {
      const char* v = ValueOf(line);
      if (std::strlen(v) <= 3) return ConfigStatus::kBadReplyArea;
      CopyField(a.replyarea, sizeof a.replyarea, v);
      a.replyatype = kTypeMsg | kTypeEcho;
      a.replymode = kReplyToReplyArea;
    } else if (KeywordAt(line, "replyatype")) {
      a.replyatype = EchoType(ValueOf(line));
      a.replymode = kReplyToReplyArea;
    } else if (KeywordAt(line, "end")) {
      break;
    }
  }
  return a.basename[0] ? ConfigStatus::kOk : ConfigStatus::kNoBasename;
}

// The statements of a `newfilesarea` block up to its `end` or the end of the file.
ConfigStatus ReadNewFilesAreaBlock(Source& in, Settings& s, NewFilesArea& a) {
  char line[kMaxLine + 1];
  while (ReadLine(in, line)) {
    ConfigStatus status = ConfigStatus::kOk;
    if (ReadSharedBlockLine(line, s, a, &status)) {
      if (status != ConfigStatus::kOk) return status;
    } else if (KeywordAt(line, "minfiles")) {
      SetNumber(&a.minfiles, ValueOf(line));
    } else if (KeywordAt(line, "end")) {
      break;
    }
  }
  return a.basename[0] ? ConfigStatus::kOk : ConfigStatus::kNoBasename;
}

ConfigStatus BeginFindArea(Source& in, Settings& s, const char* value) {
  FindArea* a = new (std::nothrow) FindArea;
  if (!a) return ConfigStatus::kNoMemoryFindArea;
  a->next = s.findareas;
  s.findareas = a;
  if (std::strlen(value) > 3) CopyField(a->name, sizeof a->name, FirstWord(value));
  return ReadFindAreaBlock(in, s, *a);
}

// The block's timestamp looks `defaultage` days back from now. Computed in
// 64 bits and kept within the 32-bit time range, so that no defaultage can
// overflow it.
int32_t StartingTimestamp(int16_t defaultage) {
  int64_t t = static_cast<int64_t>(Now()) - static_cast<int64_t>(defaultage) * 86400;
  if (t < INT32_MIN) return INT32_MIN;
  if (t > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(t);
}

ConfigStatus BeginNewFilesArea(Source& in, Settings& s) {
  NewFilesArea* a = new (std::nothrow) NewFilesArea;
  if (!a) return ConfigStatus::kNoMemoryNewFilesArea;
  a->next = s.newfilesareas;
  s.newfilesareas = a;
  a->timestamp = StartingTimestamp(s.defaultage);
  return ReadNewFilesAreaBlock(in, s, *a);
}

void SetNetmail(Settings& s, const char* value) {
  SetWord(s.netmail, sizeof s.netmail, value);
  const char* second = AfterFirstWord(value);
  if (*second) s.netmailtype = IsSquishWord(second) ? kTypeSquish : kTypeMsg;
}

void AddSkipName(Settings& s, const char* value) {
  if (s.skipnamecount >= kMaxSkipNames) return;
  CopyField(s.skipname[s.skipnamecount], sizeof s.skipname[0], FirstWord(value));
  ++s.skipnamecount;
}

// One top-level statement; the first keyword that matches handles it.
ConfigStatus ReadStatement(Source& in, Settings& s, char* line) {
  if (KeywordAt(line, "areafile")) {
    SetWord(s.areafile, sizeof s.areafile, ValueOf(line));
  } else if (KeywordAt(line, "headerfile")) {
    SetWord(s.headerfile, sizeof s.headerfile, ValueOf(line));
  } else if (KeywordAt(line, "origin")) {
    CopyField(s.origin, sizeof s.origin, ValueOf(line));
  } else if (KeywordAt(line, "maxseclevel")) {
    SetNumber(&s.maxseclevel, ValueOf(line));
  } else if (KeywordAt(line, "maxfinds")) {
    SetNumber(&s.maxfinds, ValueOf(line));
  } else if (KeywordAt(line, "minwild")) {
    SetNumber(&s.minwild, ValueOf(line));
  } else if (KeywordAt(line, "minsubs")) {
    SetNumber(&s.minsubs, ValueOf(line));
  } else if (KeywordAt(line, "group")) {
    return DefineGroup(s, ValueOf(line));
  } else if (KeywordAt(line, "findarea")) {
    return BeginFindArea(in, s, ValueOf(line));
  } else if (KeywordAt(line, "netmail")) {
    SetNetmail(s, ValueOf(line));
  } else if (KeywordAt(line, "killsent")) {
    s.killsent = true;
  } else if (KeywordAt(line, "replaceextension")) {
    s.replaceextension = true;
  } else if (KeywordAt(line, "skiplocal")) {
    s.skiplocal = true;
  } else if (KeywordAt(line, "replywithquery")) {
    s.replywithquery = true;
  } else if (KeywordAt(line, "maxrequestage")) {
    SetNumber(&s.maxrequestage, ValueOf(line));
  } else if (KeywordAt(line, "dontallowfuture")) {
    s.dontallowfuture = true;
  } else if (KeywordAt(line, "defaultage")) {
    SetNumber(&s.defaultage, ValueOf(line));
  } else if (KeywordAt(line, "newfilesarea")) {
    return BeginNewFilesArea(in, s);
  } else if (KeywordAt(line, "newfilefrom")) {
    CopyField(s.newfilefrom, sizeof s.newfilefrom, ValueOf(line));
  } else if (KeywordAt(line, "newfileto")) {
    CopyField(s.newfileto, sizeof s.newfileto, ValueOf(line));
  } else if (KeywordAt(line, "newfilesubject")) {
    CopyField(s.newfilesubject, sizeof s.newfilesubject, ValueOf(line));
  } else if (KeywordAt(line, "skipname")) {
    AddSkipName(s, ValueOf(line));
  } else if (KeywordAt(line, "filelistheader")) {
    CopyField(s.filelistheader, sizeof s.filelistheader, ValueOf(line));
  } else if (KeywordAt(line, "newfilelistage")) {
    SetNumber(&s.newfilelistage, ValueOf(line));
  }
  return ConfigStatus::kOk;
}

ConfigStatus ReadStatements(Source& in, Settings& s) {
  char line[kMaxLine + 1];
  while (ReadLine(in, line)) {
    ConfigStatus st = ReadStatement(in, s, line);
    if (st != ConfigStatus::kOk) return st;
  }
  return ConfigStatus::kOk;
}

// Opens the control file if it is a file (a directory of that name is no
// control file).
std::FILE* OpenControlFile() {
  std::string path = ResolveDosPath(kControlFileName);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

}  // namespace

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

ConfigStatus ReadControlFile(std::FILE* f, Settings& s) {
  Source in;
  in.file = f;
  return ReadStatements(in, s);
}

ConfigStatus ReadControlText(std::string_view text, Settings& s) {
  Source in;
  in.text = text;
  return ReadStatements(in, s);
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

void FreeConfigurationLists(Settings& s) {
  while (AreaGroup* g = s.groups) {
    s.groups = g->next;
    delete g;
  }
  while (FindArea* a = s.findareas) {
    s.findareas = a->next;
    delete a;
  }
  while (NewFilesArea* a = s.newfilesareas) {
    s.newfilesareas = a->next;
    delete a;
  }
}

void LoadConfiguration() {
  SetDefaults(settings);
  Out("■ Getting configured\n");
  std::FILE* f = OpenControlFile();
  if (!f) {
    Out("■ Error : Can't open %s.\n", kControlFileName);
    WriteLog('!', "Could not open settings file");
    FatalExit();
  }
  ConfigStatus st = ReadControlFile(f, settings);
  std::fclose(f);
  if (st != ConfigStatus::kOk) {
    Out("%s", Cp437Literal(ConfigConsoleText(st)));
    WriteLog('!', "%s", ConfigLogText(st));
    FatalExit();
  }
  ReadAreaSetup();
}

}  // namespace kelto
