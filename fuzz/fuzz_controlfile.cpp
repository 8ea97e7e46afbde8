// libFuzzer target: the control file parser over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "config/controlfile.h"
#include "config/settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The parser's console remarks are of no interest here.
  if (!std::freopen("/dev/null", "w", stdout)) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kelto::Settings s;
  kelto::SetDefaults(s);
  kelto::ReadControlText(std::string_view(reinterpret_cast<const char*>(data), size), s);
  kelto::FreeConfigurationLists(s);
  return 0;
}
