// The run's Reporter: console texts to the console, log texts to the log.
#pragma once

#include <string_view>

#include "common/reporter.h"
#include "driver/console.h"
#include "driver/log.h"

namespace kelto {

class RunReporter final : public Reporter {
 public:
  RunReporter(const ConsoleOutput& console, LogFile& log) : console_(console), log_(log) {}

  void Console(LineKind, std::string_view cp437) override { console_.Write(cp437); }
  void Log(char mark, std::string_view cp437) override { log_.Write(mark, cp437); }

 private:
  const ConsoleOutput& console_;
  LogFile& log_;
};

}  // namespace kelto
