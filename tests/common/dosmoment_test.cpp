// DosMoment against the conversion it stands for: for every stamp and moment
// LaterThan must answer as DosToTime(date, time) > moment, in zones with
// daylight saving, across their changes, and for the out-of-range fields a
// damaged list may hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <random>
#include <vector>

#include "common/dosdate.h"

namespace kelto {
namespace {

constexpr int64_t kHour = 3600;
constexpr int64_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max();

constexpr uint16_t Date(int y, int m, int d) { return static_cast<uint16_t>(((y - 1980) << 9) | (m << 5) | d); }
// s2 is the seconds field: seconds / 2, 0-31.
constexpr uint16_t Time(int h, int m, int s2) { return static_cast<uint16_t>((h << 11) | (m << 5) | s2); }

void UseZone(const char* zone) {
  setenv("TZ", zone, 1);
  tzset();
}

class DosMomentTest : public ::testing::Test {
 protected:
  void TearDown() override { UseZone("UTC"); }
};

// Compares the two at the moment, when it is a 32-bit value.
void ExpectSame(uint16_t date, uint16_t time, int64_t moment) {
  if (moment < kMin32 || moment > kMax32) return;
  const int32_t m = static_cast<int32_t>(moment);
  const bool want = DosToTime(date, time) > m;
  EXPECT_EQ(DosMoment::OfStamp(date, time).LaterThan(m), want)
      << "date " << date << " time " << time << " moment " << m << " TZ " << getenv("TZ");
}

// The days around the changes of both zones, the edges of the DOS range and
// of the 32-bit time range, and fields out of range.
const std::vector<uint16_t> kDates = {
    Date(2024, 3, 31),  Date(2024, 10, 27), Date(2024, 3, 10),  Date(2024, 11, 3),   // changes
    Date(2024, 3, 30),  Date(2024, 10, 26), Date(2024, 11, 2),  Date(1980, 4, 6),    // and around
    Date(1980, 9, 28),  Date(1980, 4, 27),  Date(1980, 10, 26), Date(2007, 3, 11),   //
    Date(1980, 1, 1),   Date(1999, 12, 31), Date(2000, 1, 1),   Date(2107, 12, 31),  // year ends
    Date(2038, 1, 19),  Date(2038, 1, 18),  Date(2038, 1, 20),  Date(2037, 12, 31),  // 32-bit edge
    Date(2106, 2, 7),   Date(2106, 2, 6),                                            // 2^32 seconds
    0x0000,             0xFFFF,             Date(1980, 0, 0),   Date(2107, 15, 31),  // field edges
    Date(1995, 0, 1),   Date(1995, 13, 1),  Date(1995, 14, 30), Date(1995, 3, 0),    // months 0, 13+
    Date(1995, 4, 31),  Date(1995, 6, 31),  Date(1981, 2, 29),  Date(1981, 2, 31),   // days past the month
    Date(2000, 2, 29),  Date(2000, 2, 30),  Date(2100, 2, 29),  Date(1995, 1, 0),    //
};

// Midnight, the hours a change skips or repeats (01-03 local), the seconds
// field 30 and 31 (60 and 62 seconds), and hours and minutes past their range.
const std::vector<uint16_t> kTimes = {
    Time(0, 0, 0),   Time(0, 59, 29), Time(1, 0, 0),   Time(1, 30, 0),  Time(1, 59, 29), Time(1, 59, 30),
    Time(2, 0, 0),   Time(2, 30, 0),  Time(2, 59, 29), Time(2, 59, 31), Time(3, 0, 0),   Time(3, 30, 0),
    Time(12, 0, 0),  Time(23, 59, 29), Time(23, 59, 31), Time(24, 0, 0), Time(25, 61, 0), 0xFFFF,
};

// Two zones with daylight saving, and the furthest offsets from UTC that a
// TZ string can give (glibc caps them at 24:59:59).
TEST_F(DosMomentTest, AnswersAsTheConversionAroundEveryStamp) {
  for (const char* zone : {"Europe/Berlin", "America/New_York", "<+2459>-24:59:59", "<-2459>24:59:59"}) {
    UseZone(zone);
    for (uint16_t date : kDates) {
      for (uint16_t time : kTimes) {
        const int64_t t = DosToTime(date, time);
        // Every hour for three days either side, and a second either side
        // of each: the answer changes from settled to converted there.
        for (int64_t h = -72; h <= 72; ++h) {
          for (int64_t s : {-1, 0, 1}) ExpectSame(date, time, t + h * kHour + s);
        }
        ExpectSame(date, time, kMin32);
        ExpectSame(date, time, kMax32);
      }
    }
  }
}

// A wrong answer from the fields alone (a day count gone wrong for some date
// word) would hold at the stamp's own time value or a second before it, so
// those two moments for every date word find it.
TEST_F(DosMomentTest, AnswersAsTheConversionForEveryDateWord) {
  for (const char* zone : {"Europe/Berlin", "America/New_York"}) {
    UseZone(zone);
    for (uint32_t date = 0; date <= 0xFFFF; ++date) {
      for (uint16_t time : {Time(0, 0, 0), Time(2, 30, 0), uint16_t{0xFFFF}}) {
        const int64_t t = DosToTime(static_cast<uint16_t>(date), time);
        ExpectSame(static_cast<uint16_t>(date), time, t - 1);
        ExpectSame(static_cast<uint16_t>(date), time, t);
      }
    }
  }
}

// DosCutoff answers from the packed stamp where it can: against every
// stamp of the table, the stamps of every hour for eight days either side
// of the moment (where its packed bounds lie, six days out) and random
// stamps of any fields, it must answer as the conversion does, for moments
// at the zones' changes, before and at the start of the DOS range, at the
// 32-bit edge and at random.
TEST_F(DosMomentTest, ACutoffAnswersAsTheConversion) {
  std::mt19937 rnd(2024);
  for (const char* zone : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "<+2459>-24:59:59",
                           "<-2459>24:59:59"}) {
    UseZone(zone);
    std::vector<int64_t> moments = {DosToTime(Date(2024, 3, 31), Time(2, 30, 0)),
                                    DosToTime(Date(2024, 10, 27), Time(2, 30, 0)),
                                    DosToTime(Date(2024, 11, 3), Time(1, 30, 0)),
                                    0, 1, 315532800 - 86400, 315532800, 315532800 + 6 * 86400, 315705600,
                                    2147483647 - 6 * 86400, 2147483647 - 86400, kMax32, kMin32, -86400};
    for (int k = 0; k < 8; ++k) moments.push_back(static_cast<int32_t>(rnd()));
    for (int64_t moment : moments) {
      const int32_t m = static_cast<int32_t>(moment);
      const DosCutoff cutoff(m);
      auto expectSame = [&](uint16_t date, uint16_t time) {
        EXPECT_EQ(cutoff.StampLater(date, time), DosToTime(date, time) > m)
            << "date " << date << " time " << time << " moment " << m << " TZ " << zone;
      };
      for (uint16_t date : kDates) {
        for (uint16_t time : kTimes) expectSame(date, time);
      }
      for (int64_t h = -8 * 24; h <= 8 * 24; ++h) {
        for (int64_t s : {-2, 0, 2}) {
          const int64_t t = moment + h * kHour + s;
          if (t < kMin32 || t > kMax32) continue;
          const DosStamp stamp = TimeToDos(static_cast<int32_t>(t));
          expectSame(stamp.date, stamp.time);
        }
      }
      for (int k = 0; k < 2000; ++k) expectSame(static_cast<uint16_t>(rnd()), static_cast<uint16_t>(rnd()));
    }
  }
}

TEST_F(DosMomentTest, AKnownTimeIsComparedAsItIs) {
  EXPECT_TRUE(DosMoment::OfTime(100).LaterThan(99));
  EXPECT_FALSE(DosMoment::OfTime(100).LaterThan(100));
  EXPECT_FALSE(DosMoment::OfTime(static_cast<int32_t>(kMin32)).LaterThan(static_cast<int32_t>(kMin32)));
  EXPECT_TRUE(DosMoment::OfTime(static_cast<int32_t>(kMax32)).LaterThan(static_cast<int32_t>(kMin32)));
}

// The first answer is kept: a second comparison of a stamp near both moments
// converts once and agrees with the conversion both times.
TEST_F(DosMomentTest, OneStampAgainstTwoMoments) {
  UseZone("Europe/Berlin");
  const uint16_t date = Date(2024, 10, 27);
  const uint16_t time = Time(2, 30, 0);
  const int32_t t = DosToTime(date, time);
  DosMoment m = DosMoment::OfStamp(date, time);
  EXPECT_TRUE(m.LaterThan(t - 1));
  EXPECT_FALSE(m.LaterThan(t));
  EXPECT_TRUE(m.LaterThan(t - 400000));
  EXPECT_FALSE(m.LaterThan(t + 400000));
}

}  // namespace
}  // namespace kelto
