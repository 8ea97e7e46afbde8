// The FTS-0001 ASCII date of a message ("DD Mon YY  HH:MM:SS") and its
// conversion to and from DOS stamps.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/dosdate.h"

namespace kelto {

// The standard 19-character form of a DOS stamp.
std::string FormatFtsDate(DosStamp stamp);

// Parses "DD Mon YY HH:MM:SS", "DD Mon YY HH:MM", "Www DD Mon YY HH:MM" and
// "MM/DD/YY HH:MM:SS". Two-digit years 80-99 are 19xx, the rest 20xx; an
// unknown month name is January. False when nothing fits.
bool ParseFtsDate(std::string_view text, DosStamp* stamp);

// True when the stamp is a plausible date (day 1-31, month 1-12, hour <= 23,
// minute <= 59, year 1987 or later): used to tell DOS stamps from other data.
bool IsPlausibleStamp(DosStamp stamp);

}  // namespace kelto
