/*
 * Sets the cutoff an announcement run starts from, then tests each listed file's date and name
 * against it.
 */
#include "announce/newfiletest.h"

#include "common/text.h"

namespace kelto {

int32_t AnnouncementCutoff(int32_t timestamp, int32_t runStart, int16_t defaultage) {
  if (timestamp != 0) return timestamp;
  // Unsigned, since 32767 days make 2831068800 seconds, more than int32_t holds, and signed
  // overflow is undefined.
  uint32_t back = static_cast<uint32_t>(static_cast<int32_t>(defaultage)) * 86400u;
  return static_cast<int32_t>(static_cast<uint32_t>(runStart) - back);
}

bool IsNewFile(std::string_view name, DosMoment filetime, int32_t cutoff, int32_t runStart,
               const Config& config) {
  if (!filetime.LaterThan(cutoff)) return false;
  if (config.dontallowfuture && filetime.LaterThan(runStart)) return false;
  // One matching prefix is enough to reject; with no entries, the dates alone decide.
  for (const std::string& skip : config.skipnames) {
    if (StartsWithNoCase(name, skip)) return false;
  }
  return true;
}

}  // namespace kelto
