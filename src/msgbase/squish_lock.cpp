/*
 * Sets and clears a write lock on the file's first byte through a non-blocking fcntl call; any
 * waiting is done in LockByte0, which sleeps between attempts.
 */
#include "msgbase/squish_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace kelto::squish {
namespace {

#ifdef F_OFD_SETLK
constexpr int kSetLock = F_OFD_SETLK;
#else
constexpr int kSetLock = F_SETLK;
#endif

bool SetLock(int fd, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  fl.l_pid = 0;  // required by the open-file-description form
  while (fcntl(fd, kSetLock, &fl) == -1) {
    // Only an interrupting signal repeats the call; a lock held elsewhere fails at once.
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

bool TryLockByte0(int fd) { return SetLock(fd, F_WRLCK); }

bool LockByte0(int fd, LockRetry retry) {
  int tries = retry.tries < 1 ? 1 : retry.tries;
  int delayMs = retry.delayMs < 0 ? 0 : retry.delayMs;
  for (int i = 0; i < tries; ++i) {
    if (i > 0) {
      // A delay of 1500 ms becomes 1 s and 500000000 ns, keeping the nanoseconds below one second.
      struct timespec ts {delayMs / 1000, (delayMs % 1000) * 1000000L};
      nanosleep(&ts, nullptr);
    }
    if (TryLockByte0(fd)) return true;
  }
  return false;
}

void UnlockByte0(int fd) { SetLock(fd, F_UNLCK); }

}  // namespace kelto::squish
