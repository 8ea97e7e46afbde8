#include "msgbase/squish_lock.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/file.h"

namespace kelto::squish {

Status TryLockByte0(FileSystem& fs, int fd) {
  const Status locked = fs.LockRange(fd, F_WRLCK, 0, 1);
  if (locked.ok()) return locked;
  if (locked.error() == EAGAIN || locked.error() == EACCES) return Status::TimedOut();
  return Status::Failed("cannot be locked", locked.error());
}

namespace {

// Tries once, then again after each pause while the answer is "timed out",
// up to the retry's count of tries.
template <typename Try>
Status Retrying(FileSystem& fs, LockRetry retry, Try tryOnce) {
  int tries = retry.tries < 1 ? 1 : retry.tries;
  int delayMs = retry.delayMs < 0 ? 0 : retry.delayMs;
  Status got = Status::TimedOut();
  for (int i = 0; i < tries && got.timedOut(); ++i) {
    if (i > 0) fs.SleepMilliseconds(delayMs);
    got = tryOnce();
  }
  return got;
}

}  // namespace

Status LockByte0(FileSystem& fs, int fd, LockRetry retry) {
  return Retrying(fs, retry, [&] { return TryLockByte0(fs, fd); });
}

void UnlockByte0(FileSystem& fs, int fd) {
  (void)fs.LockRange(fd, F_UNLCK, 0, 1);
}

namespace {

// Whether this process has the file open through another descriptor too
// (a second handle of the same area): then no lease is to be had here.
bool OpenTwiceHere(FileSystem& fs, int fd) {
  struct stat mine;
  if (!fs.Stat(fd, &mine).ok()) return false;
  Result<std::vector<std::string>> names = ReadDirectoryNames(fs, "/proc/self/fd");
  if (!names) return false;
  for (const std::string& name : names.value()) {
    struct stat st;
    if (name == std::to_string(fd) || !fs.StatPath("/proc/self/fd/" + name, &st).ok()) continue;
    if (st.st_dev == mine.st_dev && st.st_ino == mine.st_ino) return true;
  }
  return false;
}

Status TryLease(FileSystem& fs, int fd) {
  Status leased = fs.Lease(fd, F_WRLCK);
  if (leased.ok() || leased.error() != EAGAIN) return leased;
  return OpenTwiceHere(fs, fd) ? Status::Failed() : Status::TimedOut();
}

}  // namespace

Status LeaseData(FileSystem& fs, int fd, LockRetry retry) {
  return Retrying(fs, retry, [&] { return TryLease(fs, fd); });
}

void EndLease(FileSystem& fs, int fd) {
  (void)fs.Lease(fd, F_UNLCK);
}

}  // namespace kelto::squish
