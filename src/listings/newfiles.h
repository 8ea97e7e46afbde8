// Which files NEWFILES.LST lists.
#pragma once

#include <cstdint>

#include "common/dosdate.h"

namespace kelto {

struct NewFileRule {
  int32_t now;       // the one clock reading of the run
  int32_t ageLimit;  // files must be dated later than this
  bool dontallowfuture;
};

// now - newfilelistage days. Computed in 64 bits and held to the 32-bit
// range, so that a huge or negative age cannot wrap round to a limit on the
// wrong side of now.
int32_t AgeLimit(int32_t now, int16_t newfilelistage);

NewFileRule MakeNewFileRule(int32_t now, int16_t newfilelistage, bool dontallowfuture);

// An online file dated after the limit (a file exactly at the limit is
// too old), and not after now when dontallowfuture is set.
bool IsListedAsNew(const NewFileRule& rule, bool offline, DosMoment fileTime);

}  // namespace kelto
