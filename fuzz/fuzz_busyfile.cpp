// libFuzzer target: the text of an existing busy file, as a run reads it to
// tell a file that a killed Kelto run left from another program's. The text
// Kelto writes is always read back as its own.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "driver/busyfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)kelto::BusyFileOwner(std::string_view(reinterpret_cast<const char*>(data), size));
  const pid_t pid = static_cast<pid_t>(1 + size * 7919 % 4194304);
  if (kelto::BusyFileOwner(kelto::BusyFileText(pid)) != pid) abort();
  return 0;
}
