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
    texts.emplace_back(cp437);
  }
  void Log(char mark, std::string_view cp437) override {
    log.push_back(std::string(1, mark) + " " + std::string(cp437));
  }
  // A quiet recorder takes what a quiet console shows: warnings, errors and
  // results; it says so before a text is built.
  bool Wants(LineKind kind) const override {
    return !quiet || kind == LineKind::kWarning || kind == LineKind::kError || kind == LineKind::kResult;
  }

  // The texts of the kinds a quiet console shows, out of what was recorded.
  std::string QuietPart() const {
    std::string kept;
    for (size_t i = 0; i < kinds.size(); ++i) {
      if (kinds[i] == LineKind::kWarning || kinds[i] == LineKind::kError || kinds[i] == LineKind::kResult) {
        kept += texts[i];
      }
    }
    return kept;
  }

  std::string console;          // every console text, in order
  std::vector<LineKind> kinds;  // the kind of each console text
  std::vector<std::string> texts;  // each console text
  bool quiet = false;
  std::vector<std::string> log;  // "<mark> <text>" per log line
};

}  // namespace kelto::test
