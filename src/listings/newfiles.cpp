/*
 * Turns an age in days into a cutoff once per run, then tests each file's time against that fixed
 * rule.
 */
#include "listings/newfiles.h"

#include <cstdint>
#include <limits>

namespace kelto {

int32_t AgeLimit(int32_t now, int16_t newfilelistage) {
  // Needs 64 bits, since 32767 days is 2831068800 seconds, past int32_t; with now 1000000 and age
  // 7 the limit is 395200.
  int64_t limit = int64_t{now} - int64_t{newfilelistage} * 86400;
  if (limit < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (limit > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(limit);
}

NewFileRule MakeNewFileRule(int32_t now, int16_t newfilelistage, bool dontallowfuture) {
  return NewFileRule{now, AgeLimit(now, newfilelistage), dontallowfuture};
}

bool IsListedAsNew(const NewFileRule& rule, bool offline, DosMoment fileTime) {
  if (offline) return false;
  if (!fileTime.LaterThan(rule.ageLimit)) return false;
  return !(rule.dontallowfuture && fileTime.LaterThan(rule.now));
}

}  // namespace kelto
