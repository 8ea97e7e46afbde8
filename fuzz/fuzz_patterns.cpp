// libFuzzer target: area selection over an arbitrary pattern list and area
// name (the input up to its first NUL is the list, the rest the name).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "filebase/patterns.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const void* nul = std::memchr(bytes, 0, size);
  size_t listLength = nul ? static_cast<size_t>(static_cast<const char*>(nul) - bytes) : size;
  std::string list(bytes, listLength);
  kelto::FileArea area;
  if (nul) {
    // As long as the area setup gives one: 39 characters at most.
    size_t nameLength = size - listLength - 1;
    area.name.assign(bytes + listLength + 1, nameLength < 39 ? nameLength : 39);
  }
  (void)kelto::IsAreaSelected(list, area);
  // The last pattern that matches decides: the area's own name (when it
  // holds no wildcard, separator or NUL, and is no longer than the 10
  // characters a pattern keeps) behind the list selects it, and that name
  // negated leaves it out.
  const std::string& name = area.name;
  if (!name.empty() && name.size() <= 10 && name[0] != '!' && name.find_first_of(std::string("*?[]\\,\0 \t", 9)) == std::string::npos) {
    if (!kelto::IsAreaSelected(list + "," + name, area)) abort();
    if (kelto::IsAreaSelected(list + ",!" + name, area)) abort();
  }
  return 0;
}
