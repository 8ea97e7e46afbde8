#include "announce/newfiletest.h"

#include "common/text.h"

namespace kelto {

int32_t AnnouncementCutoff(int32_t timestamp, int32_t runStart, int16_t defaultage) {
  if (timestamp != 0) return timestamp;
  uint32_t back = static_cast<uint32_t>(static_cast<int32_t>(defaultage)) * 86400u;
  return static_cast<int32_t>(static_cast<uint32_t>(runStart) - back);
}

bool IsNewFile(std::string_view name, int32_t filetime, int32_t cutoff, int32_t runStart,
               const Settings& s) {
  if (filetime <= cutoff) return false;
  if (s.dontallowfuture && filetime > runStart) return false;
  int count = s.skipnamecount < 0 ? 0 : s.skipnamecount > kMaxSkipNames ? kMaxSkipNames : s.skipnamecount;
  for (int i = 0; i < count; ++i) {
    if (StartsWithNoCase(name, FieldText(s.skipname[i], sizeof s.skipname[i]))) return false;
  }
  return true;
}

}  // namespace kelto
