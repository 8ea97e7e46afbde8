// The driver: banner, run mode choice, log lines and exit status.
#include <gtest/gtest.h>

#include "driver/driver.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

// Builds an argument vector for each row and checks the mode chosen from it. A word must match as
// a whole, slash included, and stand alone: "/NFAX", "NFA" and "/ALL" with "/NFA" all fall back to
// the file finder.
TEST(ChooseRunMode, ReadsTheSoleArgumentInAnyCase) {
  struct Case {
    std::vector<const char*> args;
    RunMode mode;
  } cases[] = {
      {{}, RunMode::kFileFinder},
      {{"/NFA"}, RunMode::kNewFilesAnnouncement},
      {{"/nfa"}, RunMode::kNewFilesAnnouncement},
      {{"/Nfa"}, RunMode::kNewFilesAnnouncement},
      {{"/ALL"}, RunMode::kFileListGenerator},
      {{"/all"}, RunMode::kFileListGenerator},
      {{"/NFA", "x"}, RunMode::kFileFinder},
      {{"/NFAX"}, RunMode::kFileFinder},
      {{"NFA"}, RunMode::kFileFinder},
      {{"/ALL", "/NFA"}, RunMode::kFileFinder},
  };
  for (const auto& c : cases) {
    // The program name takes the first place, so the row without words passes a count of 1.
    std::vector<const char*> argv{"kelto"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(ChooseRunMode(static_cast<int>(argv.size()), argv.data()), c.mode)
        << (c.args.empty() ? "(none)" : c.args[0]);
  }
}

}  // namespace
}  // namespace kelto::test
