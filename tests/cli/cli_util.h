// Helpers of the command-line scenarios: what a directory holds, and
// requests posted for the finder.
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "common/dosdate.h"
#include "msgbase/message_area.h"
#include "support/scenario.h"

namespace kelto::test {

// Every path under dir, relative to it (directories end in "/").
inline std::set<std::string> Contents(const TempDir& dir) {
  std::set<std::string> out;
  namespace fs = std::filesystem;
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    std::string rel = fs::relative(e.path(), dir.path()).string();
    out.insert(e.is_directory() ? rel + "/" : rel);
  }
  return out;
}

// A request to "AllFix" for subject, written a minute ago.
inline MessageHeader RequestHeader(const std::string& from, const std::string& subject) {
  MessageHeader h;
  h.from = from;
  h.to = "AllFix";
  h.subject = subject;
  h.orig = {2, 280, 5, 0};
  h.dest = {2, 280, 100, 0};
  h.written = TimeToDos(Now() - 60);
  return h;
}

}  // namespace kelto::test
