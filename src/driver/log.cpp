#include "driver/log.h"

#include <ctime>

namespace kelto {
namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

LogFile::~LogFile() { Close(); }

bool LogFile::Open(const char* path) {
  Close();
  stream_ = std::fopen(path, "ab");
  return stream_ != nullptr;
}

void LogFile::WriteEmptyLine() {
  if (stream_) std::fputs("\r\n", stream_);
}

void LogFile::Write(char mark, std::string_view text) {
  if (!stream_) return;
  time_t now = time(nullptr);
  struct tm tm = {};
  localtime_r(&now, &tm);
  std::fprintf(stream_, "%c %02d %s %02d:%02d:%02d KLTO %.*s\r\n", mark, tm.tm_mday, kMonths[tm.tm_mon],
               tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(text.size()), text.data());
}

bool LogFile::Close() {
  if (!stream_) return true;
  int r = std::fclose(stream_);
  stream_ = nullptr;
  return r == 0;
}

}  // namespace kelto
