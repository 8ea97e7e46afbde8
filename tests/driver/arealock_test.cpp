// The lock of a message area between runs: taken on the Squish base or the
// *.MSG directory the message base opens, by any path that names it; a
// second taker waits and gives up; a missing area has nothing to lock.
#include "driver/arealock.h"

#include <gtest/gtest.h>

#include <string>

#include "common/file.h"
#include "msgbase/message_area.h"
#include "support/lock_outcome.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

// The real system calls, for the calls that take a file system.
FileSystem& Posix() {
  static PosixFileSystem fs;
  return fs;
}



constexpr uint8_t kSquish = kTypeSquish | kTypeEcho;
constexpr uint8_t kMsg = kTypeMsg | kTypeEcho;

class AreaLock : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenMessageArea(fs, dir / "msg/FindSq", kSquish, OpenMode::kCreate).area);
    ASSERT_TRUE(OpenMessageArea(fs, dir / "msg/FindMsg", kMsg, OpenMode::kCreate).area);
  }
  PosixFileSystem fs;
  TempDir dir;
};

TEST_F(AreaLock, AnAreaIsHeldAgainstEveryPathThatNamesIt) {
  struct Case {
    std::string first;
    uint8_t firstType;
    std::string second;  // the same area by another path or type
    uint8_t secondType;
  } cases[] = {
      {dir / "msg/FindSq", kSquish, dir / "msg/FindSq", kSquish},
      {dir / "msg/FindSq", kSquish, dir / "msg/../msg/findsq", kSquish},
      {dir / "msg/FindSq", kSquish, dir / "msg/FindSq", kMsg},  // found as Squish, as the base does
      {dir / "msg/FindMsg", kMsg, dir / "msg/FindMsg/", kMsg},
      {dir / "msg/FindMsg", kMsg, dir / "msg/findmsg", kSquish},
  };
  for (const Case& c : cases) {
    AreaLockAttempt held = TakeAreaLock(Posix(), c.first, c.firstType, 0, nullptr);
    ASSERT_EQ(Outcome(held), "locked") << c.first;
    int waits = 0;
    EXPECT_EQ(Outcome(TakeAreaLock(Posix(), c.second, c.secondType, 0, [&] { ++waits; })), "timed out") << c.second;
    EXPECT_EQ(waits, 0);
    if (&c == &cases[0]) {  // a wait of a second: one call, then given up
      EXPECT_EQ(Outcome(TakeAreaLock(Posix(), c.second, c.secondType, 1, [&] { ++waits; })), "timed out");
      EXPECT_EQ(waits, 1);
    }
    held = AreaLockAttempt();  // released
    EXPECT_EQ(Outcome(TakeAreaLock(Posix(), c.second, c.secondType, 0, nullptr)), "locked") << c.second;
  }
}

TEST_F(AreaLock, TwoAreasAreHeldApartAndAMissingOneHasNoLock) {
  AreaLockAttempt squish = TakeAreaLock(Posix(), dir / "msg/FindSq", kSquish, 0, nullptr);
  AreaLockAttempt msg = TakeAreaLock(Posix(), dir / "msg/FindMsg", kMsg, 0, nullptr);
  EXPECT_EQ(Outcome(squish), "locked");
  EXPECT_EQ(Outcome(msg), "locked");
  EXPECT_EQ(Outcome(TakeAreaLock(Posix(), dir / "msg/New", kSquish, 0, nullptr)), "unlocked");
  EXPECT_EQ(Outcome(TakeAreaLock(Posix(), dir / "msg/New", kMsg, 0, nullptr)), "unlocked");
  EXPECT_FALSE(dir.Exists("msg/New"));  // nothing is made for a lock
  EXPECT_EQ(DirectoryEntries(dir / "msg"), (std::set<std::string>{"FindMsg", "FindSq.sqd", "FindSq.sqi"}));
}

}  // namespace
}  // namespace kelto::test
