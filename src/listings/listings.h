// The /ALL mode: ALLFILES.LST and NEWFILES.LST.
#pragma once

#include <cstdint>

namespace kelto {

// "1.234.567": groups of three digits separated by ".". A negative value
// gets a leading "-" in front of its grouped magnitude ("-1.234"). The text
// lives in a static buffer that the next call overwrites.
const char* FormatGrouped(int32_t n);

// The same for the 64-bit byte totals of the listings, which may pass the
// largest 32-bit value on a large file base. Shares FormatGrouped's buffer.
const char* FormatGrouped64(int64_t n);

// Writes both listings into the working directory. Each is written under a
// temporary name beside its final one and renamed into place only when both
// are complete, so callers never see a half-written listing and a failed
// run leaves the old listings as they were.
void WriteFileListings();

}  // namespace kelto
