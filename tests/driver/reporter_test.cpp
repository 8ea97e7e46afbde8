// The printf helpers every layer reports through: the format turned into
// CP437, the console text cut at 2047 bytes, the log text at 511 characters.
#include <gtest/gtest.h>

#include <string>

#include "support/recording_reporter.h"

namespace kelto::test {
namespace {

TEST(Reporter, FormatIsConvertedAndValuesAreNot) {
  RecordingReporter r;
  r.Out("■ %s at %d\n", "\xfe", 3);
  r.Say(LineKind::kError, "╔%c\n", 'x');
  r.WriteLog('!', "■ %ld", 42L);
  EXPECT_EQ(r.console, "\xfe \xfe at 3\n\xc9x\n");
  EXPECT_EQ(r.kinds, (std::vector<LineKind>{LineKind::kInfo, LineKind::kError}));
  EXPECT_EQ(r.log, (std::vector<std::string>{"! \xfe 42"}));
}

TEST(Reporter, ConsoleKeepsEveryByteUpTo2047) {
  struct Case {
    size_t length;
    size_t kept;
  } cases[] = {{2046, 2046}, {2047, 2047}, {2048, 2047}, {5000, 2047}};
  for (const auto& c : cases) {
    RecordingReporter r;
    r.Out("%s", std::string(c.length, 'x').c_str());
    EXPECT_EQ(r.console, std::string(c.kept, 'x')) << c.length;
  }
  RecordingReporter r;
  r.Out("%c\b", 0);  // a NUL from %c reaches the console
  EXPECT_EQ(r.console, std::string("\0\b", 2));
}

TEST(Reporter, LogTextIsCutAt511AndEndsAtANul) {
  RecordingReporter r;
  r.WriteLog('#', "%s", std::string(600, 'y').c_str());
  r.WriteLog('#', "a%cb", 0);
  ASSERT_EQ(r.log.size(), 2u);
  EXPECT_EQ(r.log[0], "# " + std::string(511, 'y'));
  EXPECT_EQ(r.log[1], "# a");
}

}  // namespace
}  // namespace kelto::test
