// One Kelto run at a time per message area, whatever directory each run
// starts in: an exclusive flock(2) on the area itself (the .sqi file of a
// Squish base, the directory of a *.MSG area), taken before the area is read
// and held until its requests are marked or its announcement is written.
// Nothing is created for it, and the other programs of the BBS are not
// affected: they lock a Squish base with fcntl byte locks, which flock does
// not touch. The kernel releases the lock when the process ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "driver/runlock.h"

namespace kelto {

// Ok, with the lock held in `lock` or, when it is not held, nothing to lock
// (the area does not exist yet) or no lock to be had: go on without;
// TimedOut when another run held it for the whole wait.
struct AreaLockAttempt {
  Status status = Status::Ok();
  RunLock lock;
};

// Locks the area at `basename` (a control-file path, drive already mapped)
// of type code `msgtype`, the format it is opened in found as the message
// base finds it. When another run holds it, calls onWait once and tries
// again until waitSeconds have passed (0: one try only).
AreaLockAttempt TakeAreaLock(FileSystem& fs, const std::string& basename, uint8_t msgtype, int waitSeconds,
                             const std::function<void()>& onWait);

}  // namespace kelto
