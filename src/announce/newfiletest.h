// Which files of a compiled file list count as new for an announcement.
// Pure functions of their arguments, so that the clock can be fixed in tests.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/dosdate.h"
#include "config/config.h"

namespace kelto {

// The moment after which files are new: the area's stamp, or, where that is
// 0, the run start less defaultage days (32-bit arithmetic, wrapping as the
// stored stamps do).
int32_t AnnouncementCutoff(int32_t timestamp, int32_t runStart, int16_t defaultage);

// True when a file named name, dated with the local DOS stamp, is new:
// dated after the cutoff, not after the run start when dontallowfuture is
// set, and not beginning (ASCII case folded) with any skipname entry of the
// configuration. Both moments are made into DosCutoffs once per run.
bool IsNewFile(std::string_view name, DosStamp stamp, const DosCutoff& cutoff, const DosCutoff& runStart,
               const Config& config);

}  // namespace kelto
