// A Reporter for tests: keeps what a layer would print and log, so a test
// can compare the console bytes and the log lines it would have produced.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/reporter.h"

namespace kelto::test {

class RecordingReporter final : public Reporter {
 public:
  void Console(LineKind kind, std::string_view cp437) override {
    console += cp437;
    kinds.push_back(kind);
  }
  void Log(char mark, std::string_view cp437) override {
    log.push_back(std::string(1, mark) + " " + std::string(cp437));
  }

  std::string console;          // every console text, in order
  std::vector<LineKind> kinds;  // the kind of each console text
  std::vector<std::string> log;  // "<mark> <text>" per log line
};

}  // namespace kelto::test
