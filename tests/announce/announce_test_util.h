// Helpers shared by the announcer's unit tests: new-files areas made from
// names and stamps, and running a piece of code in a temporary directory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "config/config.h"
#include "support/scenario.h"

namespace kelto::test {

// Runs fn with the current directory set to dir.
inline void InDir(const TempDir& dir, const std::function<void()>& fn) {
  char old[PATH_MAX];
  if (!getcwd(old, sizeof old)) old[0] = 0;
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  fn();
  EXPECT_EQ(chdir(old), 0);
}

// New-files areas with these basenames and stamps, in this order.
inline std::vector<NewFilesArea> MakeAreas(const std::vector<std::pair<std::string, int32_t>>& stamps) {
  std::vector<NewFilesArea> areas;
  for (const auto& [name, stamp] : stamps) {
    NewFilesArea& a = areas.emplace_back();
    a.basename = name;
    a.timestamp = stamp;
  }
  return areas;
}

}  // namespace kelto::test
