// libFuzzer target: the control file parser over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/reporter.h"
#include "config/controlfile.h"

namespace {

// The parser's console remarks are of no interest here.
class QuietReporter final : public kelto::Reporter {
 public:
  void Console(kelto::LineKind, std::string_view) override {}
  void Log(char, std::string_view) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kelto::Config config;
  QuietReporter reporter;
  kelto::ReadControlText(std::string_view(reinterpret_cast<const char*>(data), size), config, reporter,
                         [] { return int32_t{1700000000}; });
  // Every text is cut to its width as it is read.
  bool ok = config.areafile.size() <= 79 && config.origin.size() <= 49 && config.newfilefrom.size() <= 35 &&
            config.skipnames.size() <= kelto::kMaxSkipNames;
  for (const kelto::FindArea& a : config.findareas) ok = ok && a.name.size() <= 47 && a.basename.size() <= 79;
  for (const kelto::AreaGroup& g : config.groups) ok = ok && g.name.size() <= 9;
  if (!ok) __builtin_trap();
  // Read as --check reads it: every fault a remark with its line, never the end.
  kelto::Config checked;
  std::vector<kelto::ConfigRemark> remarks;
  if (kelto::ReadControlText(std::string_view(reinterpret_cast<const char*>(data), size), checked, reporter,
                             [] { return int32_t{1700000000}; }, &remarks,
                             kelto::ConfigUse::kCheck) != kelto::ConfigStatus::kOk) {
    __builtin_trap();
  }
  for (const kelto::ConfigRemark& r : remarks) {
    if (r.line < 1) __builtin_trap();
  }
  return 0;
}
