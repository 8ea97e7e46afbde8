// libFuzzer target: the area setup reader over arbitrary AREA.DAT bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "filebase/areasetup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kelto::AreaSetupResult r =
      kelto::ReadAreaSetupBytes(std::string_view(reinterpret_cast<const char*>(data), size), 100);
  for (const kelto::FileArea& a : r.areas) {
    // Every text is cut to its width as it is read.
    if (a.name.size() > 39 || a.description.size() > 79 || a.downloadpath.size() > 79 ||
        a.filelistpath.size() > 88 || a.downloadpath.empty()) {
      __builtin_trap();
    }
  }
  return 0;
}
