/*
 * Takes an exclusive flock on a file by polling, so that the wait can be bounded. TakeRunLock
 * opens and checks the file, then hands it to LockOpenFile, which retries until the lock is had,
 * an error comes or the deadline passes. A RunLock owns the descriptor on the way, so a return
 * without the lock closes it, and closing the descriptor is also what gives up a held lock.
 */
#include "driver/runlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace kelto {
namespace {

constexpr auto kRetryInterval = std::chrono::milliseconds(50);

// LOCK_NB attempt: 1 locked, 0 held by another, -1 error.
int TryLock(int fd) {
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 1;
    if (errno == EWOULDBLOCK) return 0;
    if (errno != EINTR) return -1;
  }
}

LockAttempt Failed(std::string reason) {
  LockAttempt a;
  a.result = LockAttempt::Result::kFailed;
  a.reason = std::move(reason);
  return a;
}

}  // namespace

RunLock::~RunLock() {
  if (fd_ >= 0) close(fd_);
}

RunLock& RunLock::operator=(RunLock&& o) noexcept {
  if (this != &o) {
    // The file held so far is closed first, since overwriting fd_ would leave its descriptor open.
    if (fd_ >= 0) close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

LockAttempt TakeRunLock(const std::string& path, int waitSeconds, const std::function<void()>& onWait) {
  // O_NONBLOCK: a FIFO of that name must not hold the run at the open.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return Failed(std::strerror(errno));
  RunLock file(fd);
  struct stat st;
  if (fstat(fd, &st) != 0) return Failed(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return Failed("not a regular file");

  return LockOpenFile(std::move(file), waitSeconds, onWait);
}

bool PathNamesOpenFile(const std::string& path, int fd) {
  struct stat byPath, byFd;
  // The open fd keeps its inode from being reused, so a file created anew at path cannot match by
  // chance.
  return stat(path.c_str(), &byPath) == 0 && fstat(fd, &byFd) == 0 && byPath.st_dev == byFd.st_dev &&
         byPath.st_ino == byFd.st_ino;
}

LockAttempt LockOpenFile(RunLock file, int waitSeconds, const std::function<void()>& onWait) {
  const int fd = file.fd();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
  bool told = false;
  for (;;) {
    int r = TryLock(fd);
    if (r < 0) return Failed(std::strerror(errno));
    if (r > 0) {
      LockAttempt a;
      a.result = LockAttempt::Result::kLocked;
      a.lock = std::move(file);
      return a;
    }
    // The deadline is looked at only after an attempt, so a wait of 0 still gets one try.
    if (std::chrono::steady_clock::now() >= deadline) {
      LockAttempt a;
      a.result = LockAttempt::Result::kTimedOut;
      return a;
    }
    if (!told && onWait) onWait();
    told = true;
    std::this_thread::sleep_for(kRetryInterval);
  }
}

}  // namespace kelto
