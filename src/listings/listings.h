// The /ALL mode: ALLFILES.LST and NEWFILES.LST.
#pragma once

#include <cstdint>
#include <string>

#include "common/clock.h"
#include "common/file.h"
#include "common/reporter.h"
#include "common/status.h"
#include "compose/preview.h"
#include "config/config.h"
#include "filebase/filearea.h"

namespace kelto {

// "1.234.567": groups of three digits separated by ".". A negative value
// gets a leading "-" in front of its grouped magnitude ("-1.234").
std::string FormatGrouped(int32_t n);

// The same for the 64-bit byte totals of the listings, which may pass the
// largest 32-bit value on a large file base.
std::string FormatGrouped64(int64_t n);

// Writes both listings into the working directory. Each is written under a
// temporary name beside its final one and renamed into place only when both
// are complete, the two renames back to back, so callers never see a
// half-written listing and a failed run leaves the old listings as they
// were. Temporary files a killed run left beside them are removed first. Failed, after its console and
// log lines, when a listing could not be written; the run goes on.
// With a preview (a dry run) nothing is made: the listings are measured
// and their totals shown.
Status WriteFileListings(const Config& config, const FileAreas& fileAreas, FileSystem& fs,
                         Reporter& reporter, const Clock& clock = SystemClock(), const Preview* preview = nullptr);

}  // namespace kelto
