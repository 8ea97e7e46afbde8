// The Squish index hash of a recipient name.
#pragma once

#include <cstdint>
#include <string_view>

namespace kelto {

// Hash of `to` up to its first NUL (at most 36 bytes): ASCII letters folded
// to lower case, h = (h << 4) + c, high nibble or-ed back in; 31 bits.
uint32_t SquishNameHash(std::string_view to);

}  // namespace kelto
