/*
 * Takes exclusive locks by polling. TakeRunLock opens and checks the lock file, then hands it to
 * LockOpenFile, which TakeFlocks also uses for files it opened itself. The RunLock owns the open
 * file throughout: success moves it to the caller, while failure or a timeout lets it go.
 */
#include "driver/runlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/file_links.h"

namespace kelto {
namespace {

constexpr int kRetryMilliseconds = 50;

LockAttempt Failed(Status why) {
  LockAttempt a;
  a.status = std::move(why);
  return a;
}

}  // namespace

LockAttempt TakeRunLock(FileSystem& fs, const std::string& path, int waitSeconds,
                        const std::function<void()>& onWait) {
  // O_NONBLOCK: a FIFO of that name must not hold the run at the open. Only
  // through links that no other user could have planted.
  Result<std::string> place = ResolveWritePlace(fs, path);
  if (!place) return Failed(place.status());
  const std::string& target = place.value();
  FileHandle file = OpenFile(fs, target, O_RDWR | O_CREAT | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0666);
  if (!file.valid()) return Failed(Status::Failed(errno));
  struct stat st;
  if (Status look = fs.Stat(file.fd(), &st); !look.ok()) return Failed(std::move(look));
  if (!S_ISREG(st.st_mode)) return Failed(Status::Failed("not a regular file"));

  return LockOpenFile(fs, RunLock(std::move(file)), waitSeconds, onWait);
}

bool PathNamesOpenFile(FileSystem& fs, const std::string& path, int fd) {
  // Inode numbers are unique only within one device, so both must match; when either lookup fails,
  // the answer is false.
  struct stat byPath, byFd;
  return fs.StatPath(path, &byPath).ok() && fs.Stat(fd, &byFd).ok() && byPath.st_dev == byFd.st_dev &&
         byPath.st_ino == byFd.st_ino;
}

int64_t DeadlineIn(FileSystem& fs, int waitSeconds) {
  return fs.SteadyMilliseconds() + int64_t{waitSeconds > 0 ? waitSeconds : 0} * 1000;
}

int SecondsLeft(FileSystem& fs, int64_t deadline) {
  const int64_t left = deadline - fs.SteadyMilliseconds();
  // Rounded up so that a remainder still counts: 1 ms left gives (1 + 999) / 1000 = 1 second,
  // where plain division would give 0 and end the waiting early.
  return left > 0 ? static_cast<int>((left + 999) / 1000) : 0;
}

LockAttempt LockOpenFile(FileSystem& fs, RunLock file, int waitSeconds, const std::function<void()>& onWait) {
  const int fd = file.fd();
  const int64_t deadline = DeadlineIn(fs, waitSeconds);
  bool told = false;
  for (;;) {
    Status locked = fs.Lock(fd, LOCK_EX | LOCK_NB);
    // Only EWOULDBLOCK means that another holder has the lock; other errors end the wait at once.
    if (!locked.ok() && locked.error() != EWOULDBLOCK) return Failed(std::move(locked));
    if (locked.ok()) {
      LockAttempt a;
      a.status = Status::Ok();
      a.lock = std::move(file);
      return a;
    }
    // Checked after the try, so a wait of 0 still gets one attempt.
    if (fs.SteadyMilliseconds() >= deadline) {
      LockAttempt a;
      a.status = Status::TimedOut();
      return a;
    }
    if (!told && onWait) onWait();
    told = true;
    fs.SleepMilliseconds(kRetryMilliseconds);
  }
}

}  // namespace kelto
