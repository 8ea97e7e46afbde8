// For tests: what came of a try at a lock or at busy files, as a word
// ("locked", "unlocked", "taken", "timed out", "failed").
#pragma once

#include <string>

#include "common/status.h"

namespace kelto::test {

template <typename Attempt>
std::string Outcome(const Attempt& a) {
  if (a.status.timedOut()) return "timed out";
  if (!a.status.ok()) return "failed";
  if constexpr (requires { a.lock.held(); }) {
    return a.lock.held() ? "locked" : "unlocked";
  } else {
    return "taken";
  }
}

}  // namespace kelto::test
