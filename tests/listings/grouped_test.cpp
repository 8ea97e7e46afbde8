// FormatGrouped: counts with "." between groups of three digits.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "listings/listings.h"

namespace kelto {
namespace {

// The pairs 999 and 1000, and -999 and -1000, sit on either side of the first dot, and 1005 shows
// that a lower group keeps its zeros: "1.005", not "1.5".
TEST(FormatGrouped, GroupsThreeDigitsFromTheRight) {
  struct Case {
    int32_t n;
    const char* text;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1.000"},
      {1005, "1.005"},
      {10000, "10.000"},
      {1000000, "1.000.000"},
      {1234567, "1.234.567"},
      {std::numeric_limits<int32_t>::max(), "2.147.483.647"},
      // Negative values: the sign in front of the grouped magnitude.
      {-1, "-1"},
      {-999, "-999"},
      {-1000, "-1.000"},
      {-1234567, "-1.234.567"},
      {std::numeric_limits<int32_t>::min(), "-2.147.483.648"},
  };
  // All cases share this line, so the streamed value tells which one failed.
  for (const auto& c : cases) EXPECT_EQ(FormatGrouped(c.n), c.text) << c.n;
}

// The first case is one past the int32_t maximum. The last has a magnitude of 2^63, which int64_t
// cannot hold, so plainly negating it would overflow.
TEST(FormatGrouped, WideTotalsPassTheLargest32BitValue) {
  struct Case {
    int64_t n;
    const char* text;
  } cases[] = {
      {2147483648LL, "2.147.483.648"},
      {5000000000LL, "5.000.000.000"},
      {std::numeric_limits<int64_t>::max(), "9.223.372.036.854.775.807"},
      {std::numeric_limits<int64_t>::min(), "-9.223.372.036.854.775.808"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatGrouped64(c.n), c.text) << c.n;
}

}  // namespace
}  // namespace kelto
