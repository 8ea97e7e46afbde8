/*
 * Reads and writes at explicit offsets, looping until the whole count is done, so neither a short
 * transfer nor a signal reaches the caller as a partial result. The lock calls share one
 * non-blocking attempt, which LockByte0 repeats with pauses. The retry settings and the write
 * fault counter are process-wide variables, not kept per descriptor.
 */
#include "msgbase/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace kelto::msgio {
namespace {

long failCountdown = -1;
int lockTries = 10;
int lockDelayMs = 500;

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
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

bool ReadAt(int fd, uint64_t off, void* buf, size_t n) {
  // A file that ends early gives a smaller count and an error gives -1; both differ from n and so
  // read as false.
  return ReadUpTo(fd, off, buf, n) == static_cast<long>(n);
}

long ReadUpTo(int fd, uint64_t off, void* buf, size_t n) {
  size_t done = 0;
  char* p = static_cast<char*>(buf);
  while (done < n) {
    ssize_t r = pread(fd, p + done, n - done, static_cast<off_t>(off + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<long>(done);
}

bool WriteAt(int fd, uint64_t off, const void* buf, size_t n) {
  // The counter stays at 0 once it gets there: set to 2, two writes go through, and the third and
  // all later ones fail.
  if (failCountdown == 0) return false;
  if (failCountdown > 0) --failCountdown;
  size_t done = 0;
  const char* p = static_cast<const char*>(buf);
  while (done < n) {
    ssize_t r = pwrite(fd, p + done, n - done, static_cast<off_t>(off + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(r);
  }
  return true;
}

void FailWritesFrom(long k) { failCountdown = k; }

bool TryLockByte0(int fd) { return SetLock(fd, F_WRLCK); }

bool LockByte0(int fd) {
  for (int i = 0; i < lockTries; ++i) {
    if (i > 0) {
      // nanosleep needs the nanoseconds below one second, so 1500 ms becomes 1 s and 500000000 ns.
      struct timespec ts {lockDelayMs / 1000, (lockDelayMs % 1000) * 1000000L};
      nanosleep(&ts, nullptr);
    }
    if (TryLockByte0(fd)) return true;
  }
  return false;
}

void UnlockByte0(int fd) { SetLock(fd, F_UNLCK); }

void SetLockRetry(int tries, int delayMs) {
  // At least one attempt is kept, or LockByte0 would fail without trying.
  lockTries = tries < 1 ? 1 : tries;
  lockDelayMs = delayMs < 0 ? 0 : delayMs;
}

int64_t FileSize(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

}  // namespace kelto::msgio
