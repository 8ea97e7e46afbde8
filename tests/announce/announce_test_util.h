// Helpers shared by the announcer's unit tests: running a piece of code in a
// temporary directory, and capturing what it prints and logs there.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>

#include "common/text.h"
#include "config/settings.h"
#include "driver/log.h"
#include "support/scenario.h"

namespace kelto::test {

// Runs fn with the current directory set to dir and a log open at
// dir/KELTO.LOG; returns the console output. The log is closed afterwards.
inline std::string RunInDir(const TempDir& dir, const std::function<void()>& fn) {
  char old[PATH_MAX];
  if (!getcwd(old, sizeof old)) old[0] = 0;
  EXPECT_EQ(chdir(dir.path().c_str()), 0);
  OpenLog("KELTO.LOG");
  testing::internal::CaptureStdout();
  fn();
  fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  CloseLog();
  EXPECT_EQ(chdir(old), 0);
  return out;
}

// New-files areas linked in the given order, owned by the test.
class AreaList {
 public:
  NewFilesArea* Add(const std::string& basename, int32_t stamp) {
    NewFilesArea& a = areas_.emplace_back();
    CopyField(a.basename, sizeof a.basename, basename);
    a.timestamp = stamp;
    if (areas_.size() > 1) areas_[areas_.size() - 2].next = &a;
    return &a;
  }
  NewFilesArea* head() { return areas_.empty() ? nullptr : &areas_.front(); }
  NewFilesArea& operator[](size_t i) { return areas_[i]; }

 private:
  std::deque<NewFilesArea> areas_;
};

}  // namespace kelto::test
