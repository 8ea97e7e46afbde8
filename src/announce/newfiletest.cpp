/*
 * Picks the moment after which files are new, then tests a file's stamp and name against it and
 * the configuration.
 */
#include "announce/newfiletest.h"

#include "common/text.h"

namespace kelto {

int32_t AnnouncementCutoff(int32_t timestamp, int32_t runStart, int16_t defaultage) {
  if (timestamp != 0) return timestamp;
  // Sign-extended before going unsigned, so overflow wraps instead of being undefined: 7 days give
  // 604800 seconds, -1 a cutoff one day after runStart.
  uint32_t back = static_cast<uint32_t>(static_cast<int32_t>(defaultage)) * 86400u;
  return static_cast<int32_t>(static_cast<uint32_t>(runStart) - back);
}

bool IsNewFile(std::string_view name, DosStamp stamp, const DosCutoff& cutoff, const DosCutoff& runStart,
               const Config& config) {
  if (!cutoff.StampLater(stamp.date, stamp.time)) return false;
  // Without this check a file dated ahead would pass the cutoff again in later runs.
  if (config.dontallowfuture && runStart.StampLater(stamp.date, stamp.time)) return false;
  for (const std::string& skip : config.skipnames) {
    if (StartsWithNoCase(name, skip)) return false;
  }
  return true;
}

}  // namespace kelto
