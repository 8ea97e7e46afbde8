// Sequencing with the tosser the way sysops do it in event scripts: every
// `flock` path is held with an exclusive flock(2) while a run works in
// message areas, so that a script that runs `flock PATH squish ...`
// (util-linux flock(1)) and Kelto never run at the same time. The file is
// made when missing, as flock(1) makes it; a directory serves as it is.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/file.h"
#include "driver/runlock.h"

namespace kelto {

struct FlockAttempt {
  // Ok when every lock is held; TimedOut or Failed (with why) for `path`,
  // the one that was not had.
  Status status = Status::Failed();
  std::string path;
};

// Takes each path's lock in order into *held, waiting for one another
// program holds (onWait once per path, then a try about every 50
// milliseconds) until waitSeconds have passed in all. On failure the locks
// taken so far stay in *held (released with it).
FlockAttempt TakeFlocks(FileSystem& fs, const std::vector<std::string>& paths, int waitSeconds,
                        const std::function<void(const std::string&)>& onWait, std::vector<RunLock>* held);

}  // namespace kelto
