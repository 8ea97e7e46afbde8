// The zone read once at start-up: with TZ unset, the zone file named in TZ
// gives every conversion the same answer the unset TZ gave, in every zone
// and around its clock changes; a TZ that is set stays as it is.
#include "driver/localzone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "common/dosdate.h"

namespace kelto::test {
namespace {

constexpr const char* kZoneDir = "/usr/share/zoneinfo/";

// Puts TZ back as it was when the test ends.
class KeepTz {
 public:
  KeepTz() {
    if (const char* tz = std::getenv("TZ")) old_ = tz;
  }
  ~KeepTz() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

uint16_t Date(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
uint16_t Time(int hour, int minute, int second) {
  return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

// Every conversion of a sweep over 2024 (every day, each quarter hour and
// the two seconds before it) and a few stamps whose fields run over, both
// ways: the local stamp as a time value and that value as a stamp again.
std::vector<int64_t> Conversions() {
  std::vector<int64_t> out;
  auto convert = [&out](uint16_t date, uint16_t time) {
    const int32_t t = DosToTime(date, time);
    const DosStamp back = TimeToDos(t);
    out.push_back(t);
    out.push_back((int64_t{back.date} << 16) | back.time);
  };
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int month = 1; month <= 12; ++month) {
    for (int day = 1; day <= kDays[month - 1]; ++day) {
      for (int quarter = 0; quarter < 96; ++quarter) {
        const int hour = quarter / 4, minute = quarter % 4 * 15;
        convert(Date(2024, month, day), Time(hour, minute, 0));
        if (minute > 0) convert(Date(2024, month, day), Time(hour, minute - 1, 58));
        if (minute == 0 && hour > 0) convert(Date(2024, month, day), Time(hour - 1, 59, 58));
      }
    }
  }
  convert(Date(2024, 13, 5), Time(25, 61, 62));
  convert(Date(2024, 0, 0), Time(0, 0, 0));
  convert(Date(2024, 2, 31), Time(31, 63, 62));
  return out;
}

std::vector<int64_t> ConversionsUnder(const char* tz) {
  if (tz) {
    setenv("TZ", tz, 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  return Conversions();
}

TEST(LocalZone, TheZoneFileInTzConvertsAsTheZoneItself) {
  KeepTz keep;
  for (const char* zone : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Asia/Kathmandu",
                           "America/Sao_Paulo", "Pacific/Chatham", "Etc/UTC"}) {
    const std::vector<int64_t> named = ConversionsUnder(zone);
    unsetenv("TZ");
    const std::string file = std::string(kZoneDir) + zone;
    ASSERT_TRUE(ReadLocalZoneOnce(file.c_str())) << zone;
    EXPECT_EQ(std::string(std::getenv("TZ")), ":" + file);
    EXPECT_EQ(Conversions(), named) << zone;
  }
}

TEST(LocalZone, ClockChangesComeOutAsTheZoneHasThem) {
  KeepTz keep;
  struct Case {
    const char* zone;
    uint16_t date, time;
    int32_t expected;
  } cases[] = {
      {"Europe/Berlin", Date(2024, 3, 31), Time(1, 59, 58), 1711846798},
      {"Europe/Berlin", Date(2024, 3, 31), Time(3, 0, 0), 1711846800},
      {"Europe/Berlin", Date(2024, 10, 27), Time(1, 59, 58), 1729987198},
      {"Europe/Berlin", Date(2024, 10, 27), Time(3, 0, 0), 1729994400},
      {"America/New_York", Date(2024, 3, 10), Time(1, 59, 58), 1710053998},
      {"America/New_York", Date(2024, 3, 10), Time(3, 0, 0), 1710054000},
      {"America/New_York", Date(2024, 11, 3), Time(3, 0, 0), 1730620800},
  };
  for (const Case& c : cases) {
    unsetenv("TZ");
    ASSERT_TRUE(ReadLocalZoneOnce((std::string(kZoneDir) + c.zone).c_str()));
    EXPECT_EQ(DosToTime(c.date, c.time), c.expected) << c.zone << " " << c.date << " " << c.time;
  }
}

TEST(LocalZone, ATzThatIsSetStays) {
  KeepTz keep;
  for (const char* tz : {"Europe/Berlin", "", "UTC0", ":/etc/localtime"}) {
    setenv("TZ", tz, 1);
    EXPECT_FALSE(ReadLocalZoneOnce("/usr/share/zoneinfo/Asia/Tokyo")) << tz;
    EXPECT_EQ(std::string(std::getenv("TZ")), tz);
  }
}

}  // namespace
}  // namespace kelto::test
