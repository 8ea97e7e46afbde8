#include "driver/log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "common/cp437.h"

namespace kelto {
namespace {

FILE* logStream = nullptr;
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

bool OpenLog(const char* path) {
  logStream = fopen(path, "ab");
  return logStream != nullptr;
}

void WriteLogEmptyLine() {
  if (logStream) fputs("\r\n", logStream);
}

void WriteLog(char mark, const char* fmt, ...) {
  if (!logStream) return;
  time_t now = time(nullptr);
  struct tm tm = {};
  localtime_r(&now, &tm);
  char text[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, Cp437Literal(fmt), ap);
  va_end(ap);
  fprintf(logStream, "%c %02d %s %02d:%02d:%02d KLTO %s\r\n", mark, tm.tm_mday, kMonths[tm.tm_mon],
          tm.tm_hour, tm.tm_min, tm.tm_sec, text);
}

int CloseLog() {
  if (!logStream) return 0;
  int r = fclose(logStream);
  logStream = nullptr;
  return r == 0 ? 0 : -1;
}

}  // namespace kelto
