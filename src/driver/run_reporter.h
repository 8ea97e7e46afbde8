// The run's Reporter: console texts to the console, log texts to the log.
#pragma once

#include <string_view>

#include "common/reporter.h"
#include "driver/console.h"
#include "driver/log.h"
#include "driver/quiet.h"

namespace kelto {

class RunReporter final : public Reporter {
 public:
  // A quiet reporter shows warnings and errors only (--quiet).
  RunReporter(const ConsoleOutput& console, LogFile& log, bool quiet = false)
      : console_(console), log_(log), quiet_(quiet) {}

  void Console(LineKind kind, std::string_view cp437) override {
    std::string_view shown = ConsoleTextShown(kind, cp437, quiet_);
    if (!shown.empty()) console_.Write(shown);
  }
  void Log(char mark, std::string_view cp437) override { log_.Write(mark, cp437); }
  bool Wants(LineKind kind) const override { return ConsoleShowsKind(kind, quiet_); }

 private:
  const ConsoleOutput& console_;
  LogFile& log_;
  bool quiet_;
};

}  // namespace kelto
