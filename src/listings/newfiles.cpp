/*
 * Reduces the question of what is new to one precomputed rule: MakeNewFileRule derives the age
 * limit and both DOS cutoffs from a single clock reading, and the two IsListedAsNew forms test a
 * file against them.
 */
#include "listings/newfiles.h"

#include <cstdint>
#include <limits>

namespace kelto {

int32_t AgeLimit(int32_t now, int16_t newfilelistage) {
  // An age of 7 gives now - 604800. An age of -32768 adds 2831155200 seconds, which no int32_t
  // holds, so the clamps below apply.
  int64_t limit = int64_t{now} - int64_t{newfilelistage} * 86400;
  if (limit < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (limit > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(limit);
}

NewFileRule MakeNewFileRule(int32_t now, int16_t newfilelistage, bool dontallowfuture) {
  const int32_t limit = AgeLimit(now, newfilelistage);
  return NewFileRule{now, limit, dontallowfuture, DosCutoff(limit), DosCutoff(now)};
}

bool IsListedAsNew(const NewFileRule& rule, bool offline, DosMoment fileTime) {
  if (offline) return false;
  if (!fileTime.LaterThan(rule.ageLimit)) return false;
  return !(rule.dontallowfuture && fileTime.LaterThan(rule.now));
}

bool IsListedAsNew(const NewFileRule& rule, bool offline, uint16_t date, uint16_t time) {
  if (offline) return false;
  if (!rule.ageCut.StampLater(date, time)) return false;
  return !(rule.dontallowfuture && rule.nowCut.StampLater(date, time));
}

}  // namespace kelto
