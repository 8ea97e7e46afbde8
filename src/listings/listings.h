// The /ALL mode: ALLFILES.LST and NEWFILES.LST.
#pragma once

#include <cstdint>

namespace kelto {

// "1.234.567": groups of three digits separated by ".". The text lives in a
// static buffer that the next call overwrites.
const char* FormatGrouped(int32_t n);

void WriteFileListings();

}  // namespace kelto
