// DOS packed dates and times against the local time of the process's TZ.
#include "common/dosdate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace kelto {
namespace {

class DosDate : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "Europe/Amsterdam", 1);
    tzset();
  }
  void TearDown() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

constexpr uint16_t Date(int y, int m, int d) { return static_cast<uint16_t>(((y - 1980) << 9) | (m << 5) | d); }
constexpr uint16_t Time(int h, int m, int s) { return static_cast<uint16_t>((h << 11) | (m << 5) | (s / 2)); }

TEST_F(DosDate, StampsAreLocalTime) {
  // 1995-02-15 13:17:26 CET is 12:17:26 UTC; 2024-07-01 00:00:00 CEST is 22:00 UTC the day before.
  EXPECT_EQ(DosToTime(Date(1995, 2, 15), Time(13, 17, 26)), 792850646);
  EXPECT_EQ(DosToTime(Date(2024, 7, 1), Time(0, 0, 0)), 1719784800);
}

TEST_F(DosDate, RoundTripKeepsEvenSeconds) {
  for (int32_t t : {315550000, 792850646, 792850647, 1719784800, 2000000000}) {
    DosStamp s = TimeToDos(t);
    EXPECT_EQ(DosToTime(s.date, s.time), t - (t % 2 != 0 ? 1 : 0)) << t;
  }
}

TEST_F(DosDate, OutOfRangeFieldsDoNotFail) {
  // Month 0 and 13, day 0, hour 25 roll over the calendar; nothing breaks.
  EXPECT_EQ(DosToTime(Date(1995, 13, 1), 0), DosToTime(Date(1996, 1, 1), 0));
  EXPECT_EQ(DosToTime(Date(1995, 3, 0), 0), DosToTime(Date(1995, 2, 28), 0));
  EXPECT_EQ(DosToTime(Date(1995, 2, 1), Time(25, 0, 0)), DosToTime(Date(1995, 2, 2), Time(1, 0, 0)));
  EXPECT_EQ(DosToTime(static_cast<uint16_t>(Date(1995, 1, 1) & ~(0xF << 5)), 0),
            DosToTime(Date(1994, 12, 1), 0));
}

TEST_F(DosDate, DatesBefore1980AreClampedInTheStamp) {
  DosStamp s = TimeToDos(0);  // 1970: below the DOS range
  EXPECT_EQ(s.date >> 9, 0);
}

}  // namespace
}  // namespace kelto
