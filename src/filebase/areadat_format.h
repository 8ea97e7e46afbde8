// The Maximus area setup AREA.DAT: fixed-length records, little-endian.
// Only the fields of the file section that Kelto uses are named here; the
// reader (filebase/areasetup.cpp) and keltool's writer both use these.
//
//   offset  size  field
//        0     4  record identifier "ADAT" (0x41 0x44 0x41 0x54)
//        4     2  record length L (only the first record's value counts)
//        8    40  area name, NUL-terminated
//      398    80  download path, NUL-terminated; empty: no file section
//      638    80  file list path, NUL-terminated; empty: download + FILES.BBS
//      718    80  area description, NUL-terminated
//      798     2  access level of the file section, signed
//
// Record k begins at k * L. L is at least kAreaDatMinRecord; only the first
// kAreaDatMinRecord bytes of a record are read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelto {

constexpr size_t kAreaDatMinRecord = 1120;

constexpr size_t kAreaDatIdOffset = 0;
constexpr size_t kAreaDatIdSize = 4;
constexpr uint8_t kAreaDatId[kAreaDatIdSize] = {0x41, 0x44, 0x41, 0x54};  // "ADAT"
constexpr uint16_t kAreaDatIdWord0 = 0x4441;  // "AD" read as a little-endian word
constexpr uint16_t kAreaDatIdWord2 = 0x5441;  // "AT"

constexpr size_t kAreaDatRecLenOffset = 4;

constexpr size_t kAreaDatNameOffset = 8;
constexpr size_t kAreaDatNameSize = 40;

constexpr size_t kAreaDatDownloadOffset = 398;
constexpr size_t kAreaDatDownloadSize = 80;

constexpr size_t kAreaDatFileListOffset = 638;
constexpr size_t kAreaDatFileListSize = 80;

constexpr size_t kAreaDatDescriptionOffset = 718;
constexpr size_t kAreaDatDescriptionSize = 80;

constexpr size_t kAreaDatLevelOffset = 798;

}  // namespace kelto
