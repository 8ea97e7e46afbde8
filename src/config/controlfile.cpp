#include "config/controlfile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "common/cp437.h"
#include "common/dospath.h"
#include "common/file.h"
#include "common/text.h"
#include "config/statement.h"
#include "config/values.h"

namespace kelto {

namespace {

constexpr const char* kControlFileName = "Kelto.Ctl";

// Blank lines and comment lines are no statements.
bool IsStatement(const char* line) {
  while (IsAsciiSpace(static_cast<unsigned char>(*line))) ++line;
  return *line != '\0' && *line != ';' && *line != '#';
}

const char* ContextText(KeywordContext context) {
  switch (context) {
    case KeywordContext::kTopLevel: return "of the top level";
    case KeywordContext::kFindArea: return "of a findarea block";
    case KeywordContext::kNewFilesArea: return "of a newfilesarea block";
  }
  return "";
}

// A line that would begin a block at the top level: its keyword, or null.
const char* BlockKeywordAt(const char* line) {
  for (const char* k : {"findarea", "newfilesarea"}) {
    if (KeywordAt(line, k)) return k;
  }
  return nullptr;
}

// A block without `end` took in the rest of the file (and the blocks in
// it); one without `address` replies and announces from 0:0/0; one without
// `basename` ends a run.
ConfigStatus EndBlock(Target& t, const BlockState& b, bool hasBasename) {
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

// A UTF-8 byte-order mark, as some editors put at the start of a file, is no
// part of the first line.
void SkipByteOrderMark(Source& in) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (in.text.starts_with(kBom)) in.pos = kBom.size();
}

ConfigStatus ReadStatements(Source& in, Target& t) {
  char line[kMaxLine + 1];
  ConfigStatus st = ConfigStatus::kOk;
  SkipByteOrderMark(in);
  Statement s{in, t, line};
  while (st == ConfigStatus::kOk && ReadLine(in, line)) {
    t.line = in.line;
    st = ReadStatementIn(KeywordContext::kTopLevel, s);
  }
  // The blocks were added in file order; the run walks them the other way.
  std::reverse(t.config.findareas.begin(), t.config.findareas.end());
  std::reverse(t.config.newfilesareas.begin(), t.config.newfilesareas.end());
  return st;
}

}  // namespace

bool ReadLine(Source& in, char (&buf)[kMaxLine + 1]) {
  auto get = [&in]() -> int { return in.pos < in.text.size() ? static_cast<unsigned char>(in.text[in.pos++]) : -1; };
  size_t n = 0;
  int c = get();
  if (c < 0) return false;
  if (in.lineStarts) ++in.line;
  in.lineStarts = true;
  while (c >= 0 && c != '\n') {
    // A CR directly before the LF (or the end) is part of the line end.
    if (c == '\r') {
      int next = get();
      if (next == '\n' || next < 0) break;
      --in.pos;
    }
    buf[n++] = static_cast<char>(c);
    if (n == kMaxLine) {
      in.lineStarts = false;  // the rest of the line follows as its own piece
      break;
    }
    c = get();
  }
  buf[n] = '\0';
  return true;
}

ConfigStatus ReadStatementIn(KeywordContext context, Statement& s) {
  if (const ControlFileKeyword* k = KeywordOfLine(context, s.line)) {
    s.keyword = k;
    return k->read(s);
  }
  // The first line of another block inside a block is named with the block
  // that took it in.
  if (const char* block = s.block ? BlockKeywordAt(s.line) : nullptr) {
    if (s.block->swallowedLine == 0) {
      s.block->swallowedLine = s.t.line;
      s.block->swallowedKind = block;
    }
    return ConfigStatus::kOk;
  }
  // Read before ValueOf would cut it.
  if (IsStatement(s.line)) {
    Remark(s.t, s.t.line, std::string("no keyword ") + ContextText(context) + " takes this line: " + s.line);
  }
  return ConfigStatus::kOk;
}

ConfigStatus ReadBlock(Statement& s, BlockState& b) {
  const KeywordContext context = s.findarea ? KeywordContext::kFindArea : KeywordContext::kNewFilesArea;
  char line[kMaxLine + 1];
  s.line = line;
  while (!b.ended && ReadLine(s.in, line)) {
    s.t.line = s.in.line;
    ConfigStatus st = ReadStatementIn(context, s);
    if (st != ConfigStatus::kOk) return st;
  }
  const std::string& basename = s.findarea ? s.findarea->basename : s.newfilesarea->basename;
  return EndBlock(s.t, b, !basename.empty());
}

namespace {

// The control file's text, when it is a regular file (a directory, device
// or FIFO of that name is no control file) that reads to its end; else why
// not (NotFound when it is not there).
Result<std::string> ReadRegularControlFile(FileSystem& fs) {
  InputFile in = OpenRegularFile(fs, ResolveDosPath(fs, kControlFileName));
  if (!in.failure.ok()) return std::move(in.failure);
  std::string text;
  char buf[16 * 1024];
  for (;;) {
    const Result<size_t> n = fs.Read(in.file.fd(), buf, sizeof buf);
    if (!n.ok()) return ReadFailure(n.status().error());
    if (n.value() == 0) return text;
    text.append(buf, n.value());
  }
}


}  // namespace

ControlFileText ReadControlFileText(FileSystem& fs) {
  ControlFileText file;
  Result<std::string> read = ReadRegularControlFile(fs);
  if (read) {
    file.bytes = std::move(read).value();
  } else {
    file.failure = read.status();
  }
  return file;
}

bool KeywordAt(const char* line, std::string_view keyword) {
  while (IsAsciiSpace(static_cast<unsigned char>(*line))) ++line;
  for (char k : keyword) {
    if (!*line || AsciiUpper(*line) != AsciiUpper(k)) return false;
    ++line;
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

ConfigStatus ReadControlText(FileSystem& fs, std::string_view text, Config& config, Reporter& reporter,
                             const Clock& clock, std::vector<ConfigRemark>* remarks, ConfigUse use) {
  Source in;
  in.text = text;
  Target t{fs, config, reporter, clock, remarks};
  t.keepGoing = use == ConfigUse::kCheck;
  return ReadStatements(in, t);
}

Charset ConsoleCharsetOfText(std::string_view text) {
  Source in;
  in.text = text;
  SkipByteOrderMark(in);
  char line[kMaxLine + 1];
  KeywordContext context = KeywordContext::kTopLevel;
  Charset charset = Charset::kCp437;
  while (ReadLine(in, line)) {
    const ControlFileKeyword* k = KeywordOfLine(context, line);
    if (!k) continue;
    if (context != KeywordContext::kTopLevel) {
      if (k->read == &EndBlockLine) context = KeywordContext::kTopLevel;
    } else if (k->read == &BeginFindArea) {
      context = KeywordContext::kFindArea;
    } else if (k->read == &BeginNewFilesArea) {
      context = KeywordContext::kNewFilesArea;
    } else if (k->name == "consolecharset") {
      if (std::optional<Charset> named = CharsetNamed(FirstWord(ValueOf(line)))) charset = *named;
    }
  }
  return charset;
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

}  // namespace

LoadedConfig LoadConfiguration(FileSystem& fs, const ControlFileText& file, Reporter& reporter, const Clock& clock,
                               ConfigUse use) {
  LoadedConfig loaded;
  reporter.Out("■ Getting configured\n");
  if (!file.bytes) {
    const std::string& why = file.failure.reason();
    if (use == ConfigUse::kCheck) {
      reporter.Say(LineKind::kError, "■ Error : Can't open %s%s%s.\n", kControlFileName, why.empty() ? "" : ": ",
                   why.c_str());
    } else {
      reporter.Say(LineKind::kError, "■ Error : Can't open %s.\n", kControlFileName);
      reporter.WriteLog('!', "Could not open settings file");
      // Where it was looked for, and the system's word on it: a first run
      // in the wrong directory says so.
      char cwd[4096];
      const std::string where = std::string(kControlFileName) + " in " + (getcwd(cwd, sizeof cwd) ? cwd : ".");
      reporter.Cause(where, why.empty() ? Status::Failed("cannot be opened", ENOENT) : file.failure);
    }
    loaded.status = Status::Fatal();
    loaded.noControlFile = true;
    return loaded;
  }
  ConfigStatus st = ReadControlText(fs, *file.bytes, loaded.config, reporter, clock, &loaded.remarks, use);
  if (st != ConfigStatus::kOk) {
    reporter.Say(LineKind::kError, "%s", Cp437Literal(ConfigConsoleText(st)));
    reporter.WriteLog('!', "%s", ConfigLogText(st));
    loaded.status = Status::Fatal();
    return loaded;
  }
  if (use == ConfigUse::kRun) ReportRemarksOfRun(loaded.remarks, reporter);
  return loaded;
}

}  // namespace kelto
