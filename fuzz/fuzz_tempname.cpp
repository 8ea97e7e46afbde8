// libFuzzer target: a directory entry's name as the sweep of stale temporary
// files reads it. A name made for any file is recognised as this process's.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/tempname.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view name(reinterpret_cast<const char*>(data), size);
  (void)kelto::TemporaryFileOwner(name);
  if (!name.empty() && name.back() != '/') {
    uint64_t unique = size * 0x9E3779B97F4A7C15ull;
    if (kelto::TemporaryFileOwner(kelto::TemporaryFileName(name, getpid(), unique)) != getpid()) abort();
  }
  return 0;
}
