#include "driver/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include "common/text.h"

namespace kelto {
namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

LogFile::~LogFile() { Close(); }

bool LogFile::Open(const char* path) {
  Close();
  failed_ = false;
  lostLines_ = 0;
  lostError_ = 0;
  // Non-blocking, so that a FIFO without a reader put in the log's place
  // fails at once instead of holding the run; the writes then block as usual.
  fd_ = fs_.Open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd_ < 0) return false;
  int fl = fcntl(fd_, F_GETFL);
  if (fl != -1) (void)fcntl(fd_, F_SETFL, fl & ~O_NONBLOCK);
  return true;
}

void LogFile::Append(std::string_view bytes) {
  if (fd_ < 0) return;
  ssize_t n;
  do {
    n = fs_.Write(fd_, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(bytes.size())) return;
  failed_ = true;
  if (lostLines_++ == 0) lostError_ = n < 0 ? errno : 0;
}

void LogFile::WriteEmptyLine() { Append("\r\n"); }

void LogFile::Write(char mark, std::string_view text) {
  if (fd_ < 0) return;
  time_t now = time(nullptr);
  struct tm tm = {};
  localtime_r(&now, &tm);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%c %02d %s %02d:%02d:%02d KLTO ", mark, tm.tm_mday, kMonths[tm.tm_mon],
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  // Outside text cannot end the line early or drive a terminal showing the log.
  std::string line = stamp;
  line.append(Shown(text));
  line += "\r\n";
  Append(line);
}

bool LogFile::Close() {
  if (fd_ < 0) return true;
  bool ok = fs_.Close(fd_) == 0 && !failed_;
  fd_ = -1;
  return ok;
}

}  // namespace kelto
