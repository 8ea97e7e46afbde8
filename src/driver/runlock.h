// One run at a time per BBS directory: an exclusive flock(2) on a lock file
// in the run directory. The kernel releases it when the process ends, so a
// killed run never holds up the next one. The file itself stays (removing
// it would let a later run lock a new file while an older run still holds
// the old one).
#pragma once

#include <functional>
#include <string>

#include "common/file.h"

namespace kelto {

constexpr const char* kRunLockName = "KELTO.LCK";

// A held lock; released when the object goes (or when the process ends).
class RunLock {
 public:
  RunLock() = default;
  explicit RunLock(FileHandle file) : file_(std::move(file)) {}

  bool held() const { return file_.valid(); }
  int fd() const { return file_.fd(); }

 private:
  FileHandle file_;
};

// How a try at a lock ended: Ok with the lock held in `lock`; TimedOut when
// another process held it for the whole wait; else Failed with why (the
// lock file cannot be opened for writing, or is no regular file:
// "Permission denied", "Is a directory", ...).
struct LockAttempt {
  Status status = Status::Failed();
  RunLock lock;
};

// Opens the lock file for writing (creating it) and takes an exclusive lock.
// When another process holds it, calls onWait once and tries again about
// every 50 milliseconds until waitSeconds have passed (0: one try only).
LockAttempt TakeRunLock(FileSystem& fs, const std::string& path, int waitSeconds, const std::function<void()>& onWait);

// True when path still names the file open as fd (it was neither removed
// nor replaced since it was opened).
bool PathNamesOpenFile(FileSystem& fs, const std::string& path, int fd);

// A deadline waitSeconds from now on fs's steady clock, and the whole
// seconds left to it, rounded up (0 once it has passed).
int64_t DeadlineIn(FileSystem& fs, int waitSeconds);
int SecondsLeft(FileSystem& fs, int64_t deadline);

// Takes the exclusive lock on a file already open, waiting as TakeRunLock
// does; on kLocked the attempt holds the file.
LockAttempt LockOpenFile(FileSystem& fs, RunLock file, int waitSeconds, const std::function<void()>& onWait);

}  // namespace kelto
