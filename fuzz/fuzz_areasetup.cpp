// libFuzzer target: the area setup reader over arbitrary AREA.DAT bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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
  // Without a level limit nothing is left out for its level: the areas are
  // those of the limited reading with the left-out ones among them, in order.
  kelto::AreaSetupResult all =
      kelto::ReadAreaSetupBytes(std::string_view(reinterpret_cast<const char*>(data), size), INT16_MAX);
  if (all.status != r.status || all.records != r.records || all.aboveLevel != 0) __builtin_trap();
  if (r.status == kelto::AreaSetupStatus::kOk) {
    if (all.areas.size() != r.areas.size() + static_cast<size_t>(r.aboveLevel)) __builtin_trap();
    size_t k = 0;
    for (const kelto::FileArea& a : all.areas) {
      if (k < r.areas.size() && a.name == r.areas[k].name && a.downloadpath == r.areas[k].downloadpath) ++k;
    }
    if (k != r.areas.size()) __builtin_trap();
  }
  return 0;
}
