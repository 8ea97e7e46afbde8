// libFuzzer target: the area setup reader over arbitrary AREA.DAT bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "filebase/areasetup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kelto::FileAreaList list;
  kelto::ReadAreaSetupBytes(std::string_view(reinterpret_cast<const char*>(data), size), 100, list);
  kelto::FreeFileAreas(list);
  return 0;
}
