#include "driver/flocks.h"

#include <fcntl.h>

#include <cerrno>

namespace kelto {
namespace {

// Opened for reading as flock(1) opens it: made when missing; a directory
// is opened as a directory. O_NONBLOCK: a FIFO of that name must not hold
// the run at the open.
FileHandle OpenForLock(FileSystem& fs, const std::string& path) {
  FileHandle f = OpenFile(fs, path, O_RDONLY | O_CREAT | O_NOCTTY | O_NONBLOCK, 0666);
  if (!f.valid() && errno == EISDIR) f = OpenFile(fs, path, O_RDONLY | O_DIRECTORY);
  return f;
}

}  // namespace

FlockAttempt TakeFlocks(FileSystem& fs, const std::vector<std::string>& paths, int waitSeconds,
                        const std::function<void(const std::string&)>& onWait, std::vector<RunLock>* held) {
  const int64_t deadline = DeadlineIn(fs, waitSeconds);
  FlockAttempt a;
  for (const std::string& path : paths) {
    a.path = path;
    FileHandle f = OpenForLock(fs, path);
    if (!f.valid()) {
      a.status = Status::Failed(errno);
      return a;
    }
    LockAttempt got = LockOpenFile(fs, RunLock(std::move(f)), SecondsLeft(fs, deadline),
                                   [&] {
                                     if (onWait) onWait(path);
                                   });
    if (!got.status.ok()) {
      a.status = got.status;
      return a;
    }
    held->push_back(std::move(got.lock));
  }
  a.status = Status::Ok();
  a.path.clear();
  return a;
}

}  // namespace kelto
