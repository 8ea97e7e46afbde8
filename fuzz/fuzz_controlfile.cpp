// libFuzzer target: the control file parser over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_posix.h"
#include "common/reporter.h"
#include "config/controlfile.h"

namespace {

// The parser's console remarks are of no interest here.
class QuietReporter final : public kelto::Reporter {
 public:
  void Console(kelto::LineKind, std::string_view) override {}
  void Log(char, std::string_view) override {}
};

// What a configuration holds, as one text, to compare two readings.
std::string Summary(const kelto::Config& c) {
  std::string s = c.areafile + '|' + c.headerfile + '|' + c.origin + '|' + c.netmail + '|' +
                  std::to_string(c.netmailtype) + '|' + std::to_string(c.maxfinds) + '|' +
                  std::to_string(c.minsubs) + '|' + std::to_string(c.minwild) + '|' + std::to_string(c.defaultage) +
                  '|' + c.newfilefrom + '|' + c.newfileto + '|' + c.newfilesubject + '|' +
                  std::to_string(c.killsent) + std::to_string(c.skiplocal) + std::to_string(c.dontallowfuture);
  for (const kelto::AreaGroup& g : c.groups) s += "|g " + g.name + ' ' + g.areapatterns;
  for (const kelto::FindArea& a : c.findareas) {
    s += "|f " + a.name + ' ' + a.basename + ' ' + std::to_string(a.msgtype) + ' ' + a.replyarea + ' ' +
         std::to_string(static_cast<int>(a.replymode)) + ' ' + a.areapatterns.value_or("*none*");
  }
  for (const kelto::NewFilesArea& a : c.newfilesareas) {
    s += "|n " + a.basename + ' ' + std::to_string(a.timestamp) + ' ' + std::to_string(a.minfiles);
  }
  for (const std::string& n : c.skipnames) s += "|s " + n;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kelto::PosixFileSystem posix;
  kelto::Config config;
  QuietReporter reporter;
  std::vector<kelto::ConfigRemark> runRemarks;
  const kelto::ConfigStatus run =
      kelto::ReadControlText(posix, std::string_view(reinterpret_cast<const char*>(data), size), config, reporter,
                             [] { return int32_t{1700000000}; }, &runRemarks);
  // Every text is cut to its width as it is read.
  bool ok = config.areafile.size() <= 79 && config.origin.size() <= 49 && config.newfilefrom.size() <= 35 &&
            config.skipnames.size() <= kelto::kMaxSkipNames;
  for (const kelto::FindArea& a : config.findareas) ok = ok && a.name.size() <= 47 && a.basename.size() <= 79;
  for (const kelto::AreaGroup& g : config.groups) ok = ok && g.name.size() <= 9;
  if (!ok) __builtin_trap();
  // Read as --check reads it: every fault a remark with its line, never the end.
  kelto::Config checked;
  std::vector<kelto::ConfigRemark> remarks;
  if (kelto::ReadControlText(posix, std::string_view(reinterpret_cast<const char*>(data), size), checked, reporter,
                             [] { return int32_t{1700000000}; }, &remarks,
                             kelto::ConfigUse::kCheck) != kelto::ConfigStatus::kOk) {
    __builtin_trap();
  }
  for (const kelto::ConfigRemark& r : remarks) {
    if (r.line < 1) __builtin_trap();
  }
  // A file without a fatal fault reads the same for a check as for a run,
  // with the same remarks.
  if (run == kelto::ConfigStatus::kOk) {
    if (Summary(checked) != Summary(config) || remarks.size() != runRemarks.size()) __builtin_trap();
    for (size_t i = 0; i < remarks.size(); ++i) {
      if (remarks[i].line != runRemarks[i].line || remarks[i].text != runRemarks[i].text) __builtin_trap();
    }
  }
  return 0;
}
