// What kind of message area a path names, and a FidoNet address. The control
// file, the message base and the message texts all use these one definitions.
#pragma once

#include <cstdint>

namespace kelto {

// The area type codes of the control file and the BBS: 1 = *.MSG, 2 = Squish,
// with 0x80 or-ed in for an echo area. 0 means "not set".
constexpr uint8_t kTypeMsg = 0x01;
constexpr uint8_t kTypeSquish = 0x02;
constexpr uint8_t kTypeEcho = 0x80;

enum class AreaFormat { kMsg, kSquish };

struct AreaType {
  AreaFormat format = AreaFormat::kMsg;
  bool echo = false;
};

// The type of a code; nullopt-like `ok` false for a code of neither format.
struct AreaTypeCode {
  bool ok = false;
  AreaType type;
};
inline AreaTypeCode DecodeAreaType(uint8_t code) {
  switch (code & 0x7f) {
    case kTypeMsg: return {true, {AreaFormat::kMsg, (code & kTypeEcho) != 0}};
    case kTypeSquish: return {true, {AreaFormat::kSquish, (code & kTypeEcho) != 0}};
    default: return {};
  }
}

// zone:net/node.point. The control file reads each number as a signed 16-bit
// value and the texts print it that way; on disk the fields are 16 bits.
struct NetAddress {
  int16_t zone = 0;
  int16_t net = 0;
  int16_t node = 0;
  int16_t point = 0;
};

}  // namespace kelto
