// The clock as a value: the driver hands the system clock down, and a test
// can hand down one that stands still.
#pragma once

#include <cstdint>
#include <functional>

#include "common/dosdate.h"
#include "common/file_system.h"

namespace kelto {

// Seconds since 1970 UTC, signed 32-bit, as Now() gives them.
using Clock = std::function<int32_t()>;

inline Clock SystemClock() { return Now; }

// The clock of the file system the driver hands down (which is the system
// clock, or the one a test stands still).
inline Clock ClockOf(FileSystem& fs) {
  return [&fs] { return fs.Now(); };
}

}  // namespace kelto
