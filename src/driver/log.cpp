#include "driver/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include "common/file_links.h"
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
  openFailure_ = Status::Ok();
  // Only through links that no other user could have planted, and with no
  // link followed at the open itself.
  Result<std::string> place = ResolveWritePlace(fs_, path);
  if (!place) {
    openFailure_ = place.status();
    errno = openFailure_.error() != 0 ? openFailure_.error() : ELOOP;
    return false;
  }
  // Non-blocking, so that a FIFO without a reader put in the log's place
  // fails at once instead of holding the run; the writes then block as usual.
  fd_ = fs_.Open(place.value(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0666);
  if (fd_ < 0) {
    openFailure_ = Status::Failed(errno);
    return false;
  }
  int fl = fcntl(fd_, F_GETFL);
  if (fl != -1) (void)fcntl(fd_, F_SETFL, fl & ~O_NONBLOCK);
  return true;
}

void LogFile::Append(std::string_view bytes) {
  if (fd_ < 0) return;
  const Result<size_t> wrote = fs_.Write(fd_, bytes.data(), bytes.size());
  const size_t n = wrote.ok() ? wrote.value() : 0;
  if (wrote.ok() && n == bytes.size()) return;
  // A part that did reach the file (a disk that filled up halfway) is at its
  // end: cut off again, so the log holds whole lines only and the next
  // line, this run's or another's, starts on a line of its own.
  if (n > 0) TakeBack(static_cast<uint64_t>(n));
  failed_ = true;
  if (lostLines_++ == 0) lostError_ = wrote.status().error();
}

void LogFile::TakeBack(uint64_t written) {
  struct stat st;
  if (!fs_.Stat(fd_, &st).ok() || static_cast<uint64_t>(st.st_size) < written) return;
  (void)fs_.Truncate(fd_, static_cast<uint64_t>(st.st_size) - written);
}

void LogFile::WriteEmptyLine() { Append("\r\n"); }

void LogFile::Write(char mark, std::string_view text) {
  if (fd_ < 0) return;
  time_t now = fs_.Now();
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
  bool ok = fs_.Close(fd_).ok() && !failed_;
  fd_ = -1;
  return ok;
}

}  // namespace kelto
