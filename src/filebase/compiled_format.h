// The compiled file list of an area: FILES.DAT (records) and FILES.DMP
// (descriptions). All numbers little-endian. The reader
// (filebase/compiled.cpp) and keltool's compiler both use these.
//
// FILES.DAT: 64-byte records from offset 0, no header; count = length / 64
// (a shorter trailing piece is no record).
//
//   offset  size  field
//        0    13  file name, NUL-terminated, at most 12 characters
//       13    17  (not interpreted)
//       30     2  file date, DOS packed, local time
//       32     2  file time, DOS packed, local time
//       34     4  file size, signed; 0: listed but offline
//       38     4  (not interpreted)
//       42     4  offset of the description entry in FILES.DMP, signed
//       46    18  (not interpreted)
//
// FILES.DMP: description entries, reached only through record offsets.
//
//   offset  size  field
//        0     2  L: the number of bytes that follow, the text's NUL included
//        2     L  the description, CP437, ending in a NUL
//
// keltool's compiler begins FILES.DMP with one empty entry (L = 0) so that
// no real description lies at offset 0, which the listing takes as
// suspicious.
#pragma once

#include <cstddef>

namespace kelto {

constexpr size_t kFilesDatRecordSize = 64;
constexpr size_t kFilesDatNameOffset = 0;
constexpr size_t kFilesDatNameSize = 13;
constexpr size_t kFilesDatDateOffset = 30;
constexpr size_t kFilesDatTimeOffset = 32;
constexpr size_t kFilesDatSizeOffset = 34;
constexpr size_t kFilesDatDescOffsetOffset = 42;

constexpr size_t kFilesDmpLengthSize = 2;
constexpr size_t kFilesDmpMaxText = 65535;  // the largest L
constexpr size_t kFilesDmpHeaderSize = 2;   // keltool's leading empty entry

}  // namespace kelto
