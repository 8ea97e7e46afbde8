#include "msgbase/namehash.h"

namespace kelto {

uint32_t SquishNameHash(std::string_view to) {
  uint32_t h = 0;
  size_t n = 0;
  for (char ch : to) {
    if (ch == '\0' || n++ == 36) break;
    uint32_t c = static_cast<unsigned char>(ch);
    if (c >= 'A' && c <= 'Z') c += 0x20;
    h = (h << 4) + c;
    uint32_t g = h & 0xF0000000u;
    // Or, not the xor of the textbook hash: that is what the Squish tools do.
    if (g != 0) h |= (g >> 24) | g;
  }
  return h & 0x7FFFFFFFu;
}

}  // namespace kelto
