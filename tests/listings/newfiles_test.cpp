// Which files NEWFILES.LST lists: the age limit and dontallowfuture.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "listings/newfiles.h"

namespace kelto {
namespace {

// Fixes the present moment in a constant, so the results do not depend on the clock. The first
// test checks how an age in days becomes a limit time. The others build rules around the same
// limit and ask whether a file with a given time and offline flag is listed.
constexpr int32_t kNow = 1700000000;
constexpr int32_t kDay = 86400;

TEST(AgeLimit, IsNowLessTheAgeInDaysHeldToThe32BitRange) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  struct Case {
    int32_t now;
    // An int16_t runs from -32768 to 32767, so the table can try both ends. With -32768 the sum is
    // 1700000000 + 2831155200 = 4531155200, past the int32_t maximum of 2147483647, and the limit
    // is held there.
    int16_t age;
    int32_t limit;
  } cases[] = {
      {kNow, 30, kNow - 30 * kDay},
      {kNow, 0, kNow},
      {kNow, -1, kNow + kDay},
      {kNow, 32767, static_cast<int32_t>(kNow - 32767 * int64_t{kDay})},  // fits: about 1928
      // These would wrap round in 32 bits and put the limit on the wrong
      // side of now.
      {kNow, -32768, kMax},
      {kMin + 5, 1, kMin},
  };
  for (const auto& c : cases) EXPECT_EQ(AgeLimit(c.now, c.age), c.limit) << c.now << " " << c.age;
}

TEST(IsListedAsNew, TakesOnlineFilesLaterThanTheLimit) {
  const NewFileRule rule = MakeNewFileRule(kNow, 30, false);
  const NewFileRule noFuture = MakeNewFileRule(kNow, 30, true);
  // 1700000000 - 30 * 86400 = 1697408000. The comparison is strict: this second is not listed and
  // the next one is, although a DOS time itself counts in steps of two seconds.
  const int32_t limit = kNow - 30 * kDay;
  struct Case {
    const char* what;
    const NewFileRule* rule;
    bool offline;
    int32_t time;
    bool listed;
  } cases[] = {
      {"exactly at the limit", &rule, false, limit, false},
      {"one second later", &rule, false, limit + 1, true},
      {"two seconds later", &rule, false, limit + 2, true},
      {"one second earlier", &rule, false, limit - 1, false},
      {"offline", &rule, true, kNow - kDay, false},
      {"future, allowed", &rule, false, kNow + 10 * kDay, true},
      {"future, not allowed", &noFuture, false, kNow + 1, false},
      {"now itself, not allowed future", &noFuture, false, kNow, true},
      {"recent, not allowed future", &noFuture, false, kNow - kDay, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsListedAsNew(*c.rule, c.offline, DosMoment::OfTime(c.time)), c.listed) << c.what;
  }
}

TEST(IsListedAsNew, AHugeNegativeAgeListsNothing) {
  const NewFileRule rule = MakeNewFileRule(kNow, -32768, false);
  EXPECT_FALSE(IsListedAsNew(rule, false, DosMoment::OfTime(kNow)));
  // The limit is held at the largest int32_t, and no time can be later than that, so even the
  // second before it is not listed.
  EXPECT_FALSE(IsListedAsNew(rule, false, DosMoment::OfTime(std::numeric_limits<int32_t>::max() - 1)));
}

}  // namespace
}  // namespace kelto
