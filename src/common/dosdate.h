// DOS packed dates and times and their conversion to time values.
// Date word: day bits 0-4, month bits 5-8, year-1980 bits 9-15.
// Time word: seconds/2 bits 0-4, minutes bits 5-10, hours bits 11-15.
// Both hold local time; time values are seconds since 1970 UTC, signed 32-bit.
#pragma once

#include <cstdint>
#include <optional>

namespace kelto {

struct DosStamp {
  uint16_t date = 0;
  uint16_t time = 0;
};

// The local date and time of a DOS stamp as a time value, converted under the
// process's TZ. Out-of-range fields (month 13, hour 25) are carried over the
// way mktime does; never fails in a way that matters to the caller.
int32_t DosToTime(uint16_t date, uint16_t time);

// A time value as a local DOS stamp (seconds rounded down to even).
DosStamp TimeToDos(int32_t t);

// The clock: seconds since 1970 UTC, as a signed 32-bit value.
int32_t Now();

// A DOS stamp's time value for comparisons, converted with DosToTime only
// where a comparison needs it. The conversion looks up the zone each time
// (and, with no TZ set, the C library checks the zone file on every call),
// which over a large file list costs many times the reading; most stamps
// lie days away from the moments they are held against, and their answer
// follows from the fields alone.
class DosMoment {
 public:
  static DosMoment OfStamp(uint16_t date, uint16_t time);
  // A time value already known.
  static DosMoment OfTime(int32_t t);

  // DosToTime(date, time) > moment, as signed 32-bit numbers.
  bool LaterThan(int32_t moment);

 private:
  DosMoment() = default;

  DosStamp stamp_;
  std::optional<int32_t> time_;  // DosToTime's answer, once it was needed
};

// One moment that many DOS stamps are held against (a cut-off, a run
// start): the local dates of six days either side of it are worked out
// once, and a stamp whose fields are in range is answered by comparing its
// packed form (date * 65536 + time) with them; only a stamp within those
// days, or one with fields out of range, goes through DosMoment.
class DosCutoff {
 public:
  explicit DosCutoff(int32_t moment);

  int32_t moment() const { return moment_; }
  // DosToTime(date, time) > moment, as signed 32-bit numbers.
  bool StampLater(uint16_t date, uint16_t time) const;

 private:
  int32_t moment_;
  uint32_t notAfter_ = 0;  // packed stamps up to this one are not later (0: none)
  uint32_t laterFrom_;     // packed stamps above this one (below the 32-bit edge) are later
};

}  // namespace kelto
