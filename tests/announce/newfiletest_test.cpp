// The new-file test and the cutoff of an announcement run, on a fixed clock.
#include "announce/newfiletest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace kelto::test {
namespace {

// Checks the cutoff rule and the new-file test in tables of cases against two fixed moments, so no
// result depends on the real clock. Rows state times as offsets from these constants, and StampOf
// turns a file's time into the DOS stamp that IsNewFile compares with the cutoff and the run
// start.
constexpr int32_t kCutoff = 800000000;
constexpr int32_t kRunStart = 900000000;

TEST(AnnouncementCutoff, IsTheStampOrDefaultageDaysBeforeTheRun) {
  // Any nonzero stamp is the cutoff itself, even a negative one. Only 0 falls back to defaultage:
  // 7 days give 900000000 - 604800 = 899395200, and -1 puts the cutoff a day after the run start.
  struct Case {
    int32_t stamp;
    int16_t defaultage;
    int32_t cutoff;
  } cases[] = {
      {kCutoff, 7, kCutoff},
      {-5, 7, -5},
      {0, 0, kRunStart},
      {0, 7, kRunStart - 7 * 86400},
      {0, -1, kRunStart + 86400},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnnouncementCutoff(c.stamp, kRunStart, c.defaultage), c.cutoff)
        << c.stamp << " " << c.defaultage;
  }
}

// The stamps are local dates: the test's zone is UTC, so each time value
// (all even) has its stamp exactly.
DosStamp StampOf(int32_t t) {
  // The zone is process-wide and stays set after the return; tzset makes the new TZ take effect.
  setenv("TZ", "UTC", 1);
  tzset();
  return TimeToDos(t);
}

TEST(IsNewFile, Boundaries) {
  // Both limits are exact: a file dated at the cutoff is old, one dated at the run start is not
  // yet future. Later rows use +2 because DOS stamps step by two seconds.
  struct Case {
    const char* what;
    const char* name;
    int32_t time;
    bool dontallowfuture;
    std::vector<const char*> skipnames;
    bool isNew;
  } cases[] = {
      {"dated exactly at the stamp", "A.ZIP", kCutoff, false, {}, false},
      {"one second before", "A.ZIP", kCutoff - 1, false, {}, false},
      {"two seconds later", "A.ZIP", kCutoff + 2, false, {}, true},
      {"at the run start, dontallowfuture", "A.ZIP", kRunStart, true, {}, true},
      {"after the run start", "A.ZIP", kRunStart + 2, false, {}, true},
      {"after the run start, dontallowfuture", "A.ZIP", kRunStart + 2, true, {}, false},
      {"skipname is a prefix in any case", "files.zip", kCutoff + 2, false, {"FILES"}, false},
      {"skipname FILES leaves out FILES.BBS", "FILES.BBS", kCutoff + 2, false, {"FILES"}, false},
      {"skipname inside the name does not count", "MYFILES.ZIP", kCutoff + 2, false, {"FILES"}, true},
      {"the second entry matches", "README.TXT", kCutoff + 2, false, {"FILES", "read"}, false},
      {"an empty entry leaves out every file", "A.ZIP", kCutoff + 2, false, {"X", ""}, false},
      {"an entry longer than the name", "A", kCutoff + 2, false, {"AB"}, true},
  };
  // A fresh Config for each row keeps skipnames from carrying over.
  for (const auto& c : cases) {
    Config config;
    config.dontallowfuture = c.dontallowfuture;
    for (const char* n : c.skipnames) config.skipnames.push_back(n);
    EXPECT_EQ(IsNewFile(c.name, StampOf(c.time), DosCutoff(kCutoff), DosCutoff(kRunStart), config), c.isNew)
        << c.what;
  }
}

TEST(IsNewFile, OnlyTheEntriesOfTheTableCount) {
  Config config;
  const DosCutoff cutoff(kCutoff), runStart(kRunStart);
  EXPECT_TRUE(IsNewFile("A.ZIP", StampOf(kCutoff + 2), cutoff, runStart, config));
  config.skipnames.push_back("A");
  EXPECT_FALSE(IsNewFile("A.ZIP", StampOf(kCutoff + 2), cutoff, runStart, config));
}

}  // namespace
}  // namespace kelto::test
