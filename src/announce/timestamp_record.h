// One record of the time stamp file KELTO.NFA. The file has no header: it is
// a run of these records, one per new-files area as it stood at the last
// write; a trailing piece shorter than a record is no record.
//
//   offset  size  field
//        0    80  message-area path (the area's basename), NUL-terminated;
//                 bytes behind the NUL carry no meaning (written as zeros)
//       80     4  time stamp, signed 32-bit little-endian, seconds since 1970
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/le.h"

namespace kelto {

constexpr size_t kStampPathOffset = 0;
constexpr size_t kStampPathSize = 80;
constexpr size_t kStampTimeOffset = 80;
constexpr size_t kStampTimeSize = 4;
constexpr size_t kStampRecordSize = 84;

static_assert(kStampTimeOffset == kStampPathOffset + kStampPathSize);
static_assert(kStampRecordSize == kStampTimeOffset + kStampTimeSize);

struct TimeStampRecord {
  std::string path;     // up to the first NUL; 80 characters when there is none
  bool terminated;      // false: the path field holds no NUL (a damaged record)
  int32_t stamp;
};

inline TimeStampRecord DecodeTimeStampRecord(const uint8_t* rec) {
  const char* field = reinterpret_cast<const char*>(rec + kStampPathOffset);
  const void* nul = std::memchr(field, 0, kStampPathSize);
  size_t len = nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : kStampPathSize;
  return TimeStampRecord{std::string(field, len), nul != nullptr, GetS32(rec + kStampTimeOffset)};
}

// Fills rec with the path (cut to 79 characters, zero-padded) and the stamp.
inline void EncodeTimeStampRecord(uint8_t* rec, std::string_view path, int32_t stamp) {
  size_t len = path.size() < kStampPathSize - 1 ? path.size() : kStampPathSize - 1;
  std::memset(rec + kStampPathOffset, 0, kStampPathSize);
  std::memcpy(rec + kStampPathOffset, path.data(), len);
  PutU32(rec + kStampTimeOffset, static_cast<uint32_t>(stamp));
}

}  // namespace kelto
