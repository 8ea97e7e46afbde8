// The compiled file list of an area: FILES.DAT (records) and FILES.DMP
// (descriptions). All numbers little-endian. The reader
// (filebase/compiled.cpp) and keltool's compiler both use these.
//
// FILES.DAT: fixed-length records from offset 0, no header. The BBS's own
// compiler writes the record's length into byte 13: 64 from the DOS and OS/2
// builds (packed), 68 from the Linux port (fields aligned, see below). A
// file whose first record holds any other value there was written by an
// older or third-party tool: 64-byte records of which only the name, date,
// size and description offset are read, every record a file.
//
//   packed  Linux  size  field
//        0      0    13  file name, NUL-terminated, at most 12 characters
//       13     13     1  record length (64 or 68) from the BBS's tools
//       14     14     2  flags (below)
//       16     16     4  offset of the access-string entry in FILES.DMP
//       22     24     4  download counter
//       26     28     4  file date and time, DOS packed
//       30     32     2  upload date, DOS packed, local time: the date listed
//       32     34     2  upload time, DOS packed
//       34     36     4  file size, unsigned
//       38     40     4  offset of the uploader's name (0: none)
//       42     44     4  offset of the description entry in FILES.DMP
//       46     48     4  offset of a path outside the download directory
//       50     52     4  offset of a password (0: none)
//
// Records of an older tool: a size of 0 marks a file listed but offline.
//
// FILES.DMP: entries reached only through record offsets.
//
//   offset  size  field
//        0     2  L: the number of bytes that follow, the text's NUL included
//        2     L  the text, CP437, ending in a NUL
//
// The BBS's compiler begins FILES.DMP with three NUL bytes, so that no entry
// lies at offset 0, which the listing takes as suspicious; keltool writes the
// same.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelto {

constexpr size_t kFilesDatRecordSize = 64;       // packed, and every older tool's
constexpr size_t kFilesDatLinuxRecordSize = 68;  // the Linux port's
constexpr size_t kFilesDatMaxRecordSize = 68;
constexpr size_t kFilesDatNameOffset = 0;
constexpr size_t kFilesDatNameSize = 13;
constexpr size_t kFilesDatLengthOffset = 13;
constexpr size_t kFilesDatFlagsOffset = 14;

// Where a record layout keeps its fields.
struct FilesDatLayout {
  size_t recordSize;
  size_t accessOffset;
  size_t counterOffset;
  size_t fileDateOffset;
  size_t dateOffset;  // upload date; the upload time follows it
  size_t timeOffset;
  size_t sizeOffset;
  size_t descOffsetOffset;
};

constexpr FilesDatLayout kPackedLayout = {64, 16, 22, 26, 30, 32, 34, 42};
constexpr FilesDatLayout kLinuxLayout = {68, 16, 24, 28, 32, 34, 36, 44};

// The offsets every 64-byte record shares (older tools' and packed).
constexpr size_t kFilesDatDateOffset = kPackedLayout.dateOffset;
constexpr size_t kFilesDatTimeOffset = kPackedLayout.timeOffset;
constexpr size_t kFilesDatSizeOffset = kPackedLayout.sizeOffset;
constexpr size_t kFilesDatDescOffsetOffset = kPackedLayout.descOffsetOffset;

// Flags of a record in the BBS's layout.
constexpr uint16_t kFileFlagFile = 0x01;
constexpr uint16_t kFileFlagOffline = 0x02;
constexpr uint16_t kFileFlagDeleted = 0x04;
constexpr uint16_t kFileFlagNoTime = 0x10;
constexpr uint16_t kFileFlagNoBytes = 0x20;
constexpr uint16_t kFileFlagCounter = 0x40;

constexpr size_t kFilesDmpLengthSize = 2;
constexpr size_t kFilesDmpMaxText = 65535;  // the largest L
constexpr size_t kFilesDmpHeaderSize = 3;   // the leading NUL bytes
// The longest description the BBS's compiler writes, its NUL not counted.
constexpr size_t kFilesDmpMaxDescription = 1023;

}  // namespace kelto
