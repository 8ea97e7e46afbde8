#include "driver/arealock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "common/dospath.h"
#include "msgbase/area_type.h"

namespace kelto {
namespace {

// A few tries are enough for a packer that renames a new .sqd into place
// while we lock the old one.
constexpr int kReplacedTries = 5;

// The file or directory the area's lock is taken on, when it exists in
// that format.
std::optional<std::string> LockTarget(FileSystem& fs, const std::string& basename, AreaFormat format) {
  if (format == AreaFormat::kSquish) {
    // The .sqi: the .sqd must be open in this process through the area's
    // one descriptor only, which takes a lease on it for every append.
    std::string sqd = ResolveDosPath(fs, basename + ".sqd"), sqi = ResolveDosPath(fs, basename + ".sqi");
    if (!IsRegularFile(fs, sqd)) return std::nullopt;
    if (IsRegularFile(fs, sqi)) return sqi;
    return std::nullopt;
  }
  std::string dir = ResolveDosPath(fs, basename);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (!dir.empty() && IsDirectory(fs, dir)) return dir;
  return std::nullopt;
}

// The area in the format its type names, else in the other one: the one
// the message base opens.
std::optional<std::string> FindLockTarget(FileSystem& fs, const std::string& basename, uint8_t msgtype) {
  const AreaTypeCode code = DecodeAreaType(msgtype);
  if (!code.ok) return std::nullopt;
  const AreaFormat other = code.type.format == AreaFormat::kSquish ? AreaFormat::kMsg : AreaFormat::kSquish;
  std::optional<std::string> target = LockTarget(fs, basename, code.type.format);
  return target ? target : LockTarget(fs, basename, other);
}

}  // namespace

AreaLockAttempt TakeAreaLock(FileSystem& fs, const std::string& basename, uint8_t msgtype, int waitSeconds,
                             const std::function<void()>& onWait) {
  const int64_t deadline = DeadlineIn(fs, waitSeconds);
  bool told = false;
  auto tellOnce = [&] {
    if (!told && onWait) onWait();
    told = true;
  };
  AreaLockAttempt a;
  for (int i = 0; i < kReplacedTries; ++i) {
    std::optional<std::string> target = FindLockTarget(fs, basename, msgtype);
    if (!target) return a;  // a missing area is made empty by the run; nothing in it to share
    // O_NONBLOCK: a FIFO put in the file's place must not hold the run.
    FileHandle file = OpenFile(fs, *target, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (!file.valid()) return a;  // the area's own open reports what is wrong
    LockAttempt locked = LockOpenFile(fs, RunLock(std::move(file)), SecondsLeft(fs, deadline), tellOnce);
    if (locked.status.timedOut()) {
      a.status = std::move(locked.status);
      return a;
    }
    if (!locked.status.ok()) return a;  // no locks on this file system
    if (PathNamesOpenFile(fs, *target, locked.lock.fd())) {
      a.lock = std::move(locked.lock);
      return a;
    }
    // The base was replaced (packed) while we waited: lock the new one.
  }
  return a;
}

}  // namespace kelto
