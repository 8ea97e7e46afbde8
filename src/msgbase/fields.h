// Header fields shared by the Squish and *.MSG code: the texts as stored in
// their fixed fields, and the date rule of a header about to be stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/text.h"
#include "msgbase/message_area.h"

namespace kelto {

// Bodies (control information and text) are read up to this size; no real
// message comes near it, and a damaged length must not size an allocation.
constexpr size_t kMaxBodyRead = 4 * 1024 * 1024;

// A header text as a field of `size` bytes holds it: up to its first NUL,
// at most size - 1 bytes.
inline std::string_view StoredText(const std::string& s, size_t size) {
  std::string_view v(s);
  v = v.substr(0, v.find('\0'));
  return v.substr(0, size - 1);
}

// Writes a header text into the field at raw + ofs.
inline void PutText(uint8_t* raw, size_t ofs, size_t size, const std::string& s) {
  CopyField(reinterpret_cast<char*>(raw + ofs), size, StoredText(s, size));
}

// The text of the field at raw + ofs: up to its first NUL, at most size - 1
// bytes (a field another program filled to the end has lost its NUL).
inline std::string GetText(const uint8_t* raw, size_t ofs, size_t size) {
  return std::string(FieldText(reinterpret_cast<const char*>(raw + ofs), size - 1));
}

// An address number as its 16-bit pattern on disk, and back.
inline uint16_t Stored16(int16_t v) { return static_cast<uint16_t>(v); }
inline int16_t Loaded16(uint16_t v) { return static_cast<int16_t>(v); }

// Makes the written date and the ASCII date of a header to be stored agree:
// an empty ASCII date is made from the DOS stamp, an empty stamp from the
// ASCII date, and when both are empty both get the local time of now
// (seconds since 1970 UTC).
void CompleteHeaderDates(MessageHeader* h, int32_t now);

// The ASCII date of a header to be rewritten: made from the DOS stamp when
// empty (with `always`, even from an empty stamp).
void FillFtsDate(MessageHeader* h, bool always);

}  // namespace kelto
