#include "common/reporter.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/cp437.h"
#include "common/text.h"

namespace kelto {
namespace {

constexpr size_t kConsoleBuffer = 2048;  // a console text is cut to 2047 bytes
constexpr size_t kLogBuffer = 512;       // a log text to 511 characters

// Formats into buf (the format converted to CP437 first): the length of the
// text, cut to fit the buffer; -1 when formatting failed.
int Format(char* buf, size_t size, const char* fmt, va_list ap) {
  int n = std::vsnprintf(buf, size, Cp437Literal(fmt), ap);
  if (n < 0) return -1;
  return static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1);
}

// The console text keeps every byte formatted, a NUL from "%c" included.
void ConsoleText(Reporter& reporter, LineKind kind, const char* fmt, va_list ap) {
  char buf[kConsoleBuffer];
  int n = Format(buf, sizeof buf, fmt, ap);
  if (n >= 0) reporter.Console(kind, {buf, static_cast<size_t>(n)});
}

// The log line is text: it ends at a NUL that a value may have brought in.
void LogText(Reporter& reporter, char mark, const char* fmt, va_list ap) {
  char buf[kLogBuffer];
  int n = Format(buf, sizeof buf, fmt, ap);
  if (n < 0) buf[0] = '\0';
  reporter.Log(mark, {buf, std::strlen(buf)});
}

}  // namespace

void Reporter::Out(const char* fmt, ...) {
  if (!Wants(LineKind::kInfo)) return;
  va_list ap;
  va_start(ap, fmt);
  ConsoleText(*this, LineKind::kInfo, fmt, ap);
  va_end(ap);
}

void Reporter::Say(LineKind kind, const char* fmt, ...) {
  if (!Wants(kind)) return;
  va_list ap;
  va_start(ap, fmt);
  ConsoleText(*this, kind, fmt, ap);
  va_end(ap);
}

void Reporter::WriteLog(char mark, const char* fmt, ...) {
  if (mark == '!') ++failures_;
  va_list ap;
  va_start(ap, fmt);
  LogText(*this, mark, fmt, ap);
  va_end(ap);
}

void Reporter::WriteWarning(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  LogText(*this, '!', fmt, ap);
  va_end(ap);
}

void Reporter::Cause(std::string_view path, const Status& failure) {
  if (failure.reason().empty()) return;
  const std::string text = path.empty() ? failure.reason() : std::string(path) + " " + failure.reason();
  Say(LineKind::kError, "■ %s\n", Shown(text).c_str());
  WriteLog('!', "%s", text.c_str());
}

}  // namespace kelto
