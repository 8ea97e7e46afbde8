// Which files NEWFILES.LST lists.
#pragma once

#include <cstdint>

#include "common/dosdate.h"

namespace kelto {

struct NewFileRule {
  int32_t now = 0;       // the one clock reading of the run
  int32_t ageLimit = 0;  // files must be dated later than this
  bool dontallowfuture = false;
  // The two moments, for DOS stamps held against them (the local dates
  // around them worked out once).
  DosCutoff ageCut{0};
  DosCutoff nowCut{0};
};

// now - newfilelistage days. Computed in 64 bits and held to the 32-bit
// range, so that a huge or negative age cannot wrap round to a limit on the
// wrong side of now.
int32_t AgeLimit(int32_t now, int16_t newfilelistage);

NewFileRule MakeNewFileRule(int32_t now, int16_t newfilelistage, bool dontallowfuture);

// An online file dated after the limit (a file exactly at the limit is
// too old), and not after now when dontallowfuture is set.
bool IsListedAsNew(const NewFileRule& rule, bool offline, DosMoment fileTime);
// The same for a record's DOS stamp, most stamps answered from their
// packed form.
bool IsListedAsNew(const NewFileRule& rule, bool offline, uint16_t date, uint16_t time);

}  // namespace kelto
