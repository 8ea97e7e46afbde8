#include "msgbase/squish_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <ctime>

#include "common/file.h"

namespace kelto::squish {

LockOutcome TryLockByte0(FileSystem& fs, int fd) {
  while (fs.LockRange(fd, F_WRLCK, 0, 1) != 0) {
    if (errno == EAGAIN || errno == EACCES) return LockOutcome::kHeld;
    if (errno != EINTR) return LockOutcome::kFailed;
  }
  return LockOutcome::kTaken;
}

LockOutcome LockByte0(FileSystem& fs, int fd, LockRetry retry) {
  int tries = retry.tries < 1 ? 1 : retry.tries;
  int delayMs = retry.delayMs < 0 ? 0 : retry.delayMs;
  LockOutcome got = LockOutcome::kHeld;
  for (int i = 0; i < tries && got == LockOutcome::kHeld; ++i) {
    if (i > 0) {
      struct timespec ts {delayMs / 1000, (delayMs % 1000) * 1000000L};
      nanosleep(&ts, nullptr);
    }
    got = TryLockByte0(fs, fd);
  }
  return got;
}

void UnlockByte0(FileSystem& fs, int fd) {
  while (fs.LockRange(fd, F_UNLCK, 0, 1) != 0 && errno == EINTR) {
  }
}

}  // namespace kelto::squish
