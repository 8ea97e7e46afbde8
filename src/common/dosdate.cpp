#include "common/dosdate.h"

#include <algorithm>
#include <climits>
#include <ctime>

namespace kelto {
namespace {

// How far local time may lie from UTC, with room to spare: a TZ string gives
// at most 24:59:59, zone files hold less than 26 hours. DosToTime's answer is
// the stamp's fields counted as UTC less the offset in force (in the hour a
// change skips or repeats, one of the two offsets around it), so it lies
// within this distance of the fields counted as UTC.
constexpr int64_t kReach = 2 * 86400;

// Days from 1970-01-01 to the first of month (1-12) of year.
constexpr int64_t DaysToMonth(int64_t year, int month) {
  if (month <= 2) --year;
  const int64_t era = year / 400;  // the years here are all positive
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// The years a stamp's fields reach once its month is carried over.
constexpr int kFirstYear = 1979;
constexpr int kLastYear = 1980 + 127 + 1;

// DaysToMonth for every month of those years, worked out while compiling:
// the new-files test asks it for every record.
struct MonthStarts {
  int32_t days[kLastYear - kFirstYear + 1][12];
};

constexpr MonthStarts MakeMonthStarts() {
  MonthStarts t{};
  for (int year = kFirstYear; year <= kLastYear; ++year) {
    for (int month = 1; month <= 12; ++month) {
      t.days[year - kFirstYear][month - 1] = static_cast<int32_t>(DaysToMonth(year, month));
    }
  }
  return t;
}
constexpr MonthStarts kMonthStarts = MakeMonthStarts();
static_assert(kMonthStarts.days[0][0] == 3287 && kMonthStarts.days[2108 - kFirstYear][11] == 50738);

// The stamp's fields as seconds since 1970 counted as if they were UTC,
// carried over as mktime carries them: month 0 is the December before,
// months 13-15 fall into the next year, day 0 is the last day of the month
// before, and days, hours, minutes and seconds beyond their range run on.
int64_t WallSeconds(uint16_t date, uint16_t time) {
  int64_t year = 1980 + (date >> 9);
  int month = (date >> 5) & 0x0F;
  if (month == 0) {
    month = 12;
    --year;
  } else if (month > 12) {
    month -= 12;
    ++year;
  }
  const int64_t days = kMonthStarts.days[year - kFirstYear][month - 1] + (date & 0x1F) - 1;
  return days * 86400 + (time >> 11) * 3600 + ((time >> 5) & 0x3F) * 60 + (time & 0x1F) * 2;
}

// The 32-bit cut of a time value: whether two values lie in one 2^32 span,
// so that cutting both keeps their order and everything between.
bool SameSpan(int64_t a, int64_t b) {
  constexpr int64_t kHalf = int64_t{1} << 31;
  return ((a + kHalf) >> 32) == ((b + kHalf) >> 32);
}

}  // namespace

int32_t DosToTime(uint16_t date, uint16_t time) {
  struct tm tm = {};
  tm.tm_year = 80 + (date >> 9);
  tm.tm_mon = ((date >> 5) & 0x0F) - 1;
  tm.tm_mday = date & 0x1F;
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 0x3F;
  tm.tm_sec = (time & 0x1F) * 2;
  tm.tm_isdst = -1;
  return static_cast<int32_t>(mktime(&tm));
}

DosStamp TimeToDos(int32_t t) {
  time_t tt = t;
  struct tm tm = {};
  localtime_r(&tt, &tm);
  int year = tm.tm_year - 80;
  if (year < 0) year = 0;
  if (year > 127) year = 127;
  DosStamp s;
  s.date = static_cast<uint16_t>((year << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  s.time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  return s;
}

int32_t Now() { return static_cast<int32_t>(time(nullptr)); }

DosMoment DosMoment::OfStamp(uint16_t date, uint16_t time) {
  DosMoment m;
  m.stamp_ = DosStamp{date, time};
  return m;
}

DosMoment DosMoment::OfTime(int32_t t) {
  DosMoment m;
  m.time_ = t;
  return m;
}

// A moment further from the fields than any offset reaches is answered
// without converting; a nearer one takes the conversion itself.
bool DosMoment::LaterThan(int32_t moment) {
  if (!time_) {
    const int64_t wall = WallSeconds(stamp_.date, stamp_.time);
    const int64_t low = wall - kReach;
    const int64_t high = wall + kReach;
    if (SameSpan(low, high)) {
      if (static_cast<int32_t>(low) > moment) return true;
      if (static_cast<int32_t>(high) <= moment) return false;
    }
    time_ = DosToTime(stamp_.date, stamp_.time);
  }
  return *time_ > moment;
}

namespace {

// How far the packed bounds lie from the moment: the offsets on both sides
// (under 26 hours each) and the three days a day past its month's end
// (31 February) carries a stamp beyond its packed place, with room.
constexpr int64_t kBoundReach = 6 * 86400;
// 1980-01-03 00:00 UTC: local time has reached the DOS range here in every zone.
constexpr int64_t kDosRangeStart = 315705600;
// Packed 2038-01-12 00:00: a week before the 32-bit time values end; a
// stamp from here on may wrap and is converted.
constexpr uint32_t kWrapEdge = uint32_t{((2038 - 1980) << 9) | (1 << 5) | 12} << 16;

bool FieldsInRange(uint16_t date, uint16_t time) {
  const int month = (date >> 5) & 0x0F;
  return month >= 1 && month <= 12 && (date & 0x1F) != 0 && (time >> 11) <= 23 && ((time >> 5) & 0x3F) <= 59 &&
         (time & 0x1F) <= 29;
}

// A time value's local date and time, packed (seconds rounded down to even).
uint32_t PackedLocal(int64_t t) {
  const time_t tt = static_cast<time_t>(t);
  struct tm tm = {};
  localtime_r(&tt, &tm);
  const uint32_t date = static_cast<uint32_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  const uint32_t time = static_cast<uint32_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  return date << 16 | time;
}

}  // namespace

DosCutoff::DosCutoff(int32_t moment) : moment_(moment), laterFrom_(kWrapEdge) {
  const int64_t low = int64_t{moment} - kBoundReach;
  const int64_t high = int64_t{moment} + kBoundReach;
  if (low >= kDosRangeStart) notAfter_ = PackedLocal(low);
  // Below the DOS range every stamp is later; near the 32-bit edge none is
  // answered from its packed form.
  if (high < kDosRangeStart) {
    laterFrom_ = 0;
  } else if (high < static_cast<int64_t>(INT32_MAX) - kBoundReach) {
    laterFrom_ = std::min(PackedLocal(high), kWrapEdge);
  }
}

bool DosCutoff::StampLater(uint16_t date, uint16_t time) const {
  if (FieldsInRange(date, time)) {
    const uint32_t packed = uint32_t{date} << 16 | time;
    if (packed > laterFrom_ && packed < kWrapEdge) return true;
    if (packed <= notAfter_) return false;
  }
  return DosMoment::OfStamp(date, time).LaterThan(moment_);
}

}  // namespace kelto
