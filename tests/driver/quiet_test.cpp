// A quiet console keeps warnings and errors only.
#include "driver/quiet.h"

#include <gtest/gtest.h>

namespace kelto::test {
namespace {

// Passes each text through ConsoleTextShown twice, loud and quiet. Loud output must come back
// unchanged, control characters included. Quiet output drops progress and info, and strips line
// breaks in front of warnings and errors.
TEST(QuietConsole, KeepsWarningsAndErrorsOnly) {
  struct Case {
    LineKind kind;
    std::string_view text;
    // The last error row is only a line feed; stripping leaves nothing, so quiet shows "" even for
    // an error.
    std::string_view loud, quiet;
  } cases[] = {
      {LineKind::kProgress, "■ Msg 3 [#3]\r", "■ Msg 3 [#3]\r", ""},
      {LineKind::kProgress, "  7\b\b\b", "  7\b\b\b", ""},
      {LineKind::kInfo, "■ Done. CU!\n", "■ Done. CU!\n", ""},
      {LineKind::kWarning, "■ Unknown group 'x' in findarea definition\n",
       "■ Unknown group 'x' in findarea definition\n", "■ Unknown group 'x' in findarea definition\n"},
      {LineKind::kWarning, "\nSuspicious description length..\n", "\nSuspicious description length..\n",
       "Suspicious description length..\n"},
      {LineKind::kError, "\r\n■ Error : Can't open areafile X\n", "\r\n■ Error : Can't open areafile X\n",
       "■ Error : Can't open areafile X\n"},
      {LineKind::kError, "\n", "\n", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConsoleTextShown(c.kind, c.text, false), c.loud) << c.text;
    // The leading breaks set a message off from progress text, which a quiet console does not
    // show.
    EXPECT_EQ(ConsoleTextShown(c.kind, c.text, true), c.quiet) << c.text;
  }
}

}  // namespace
}  // namespace kelto::test
