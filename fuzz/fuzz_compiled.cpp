// libFuzzer target: the compiled list reader over an arbitrary FILES.DAT and
// FILES.DMP. The first two bytes give the length of the FILES.DAT part; the
// rest is FILES.DMP. Every record's description is read in both forms. The
// first record's byte 13 picks the layout (64 or 68: the BBS's own, with
// flags and descriptions up to 1023 characters). Nameless records are never
// given, and counted alike ahead of the reads and by them.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/reporter.h"
#include "filebase/compiled.h"

namespace {

// The listing's "Suspicious ..." lines are of no interest here.
class QuietReporter final : public kelto::Reporter {
 public:
  void Console(kelto::LineKind, std::string_view) override {}
  void Log(char, std::string_view) override {}
};

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  fwrite(data, 1, size, f);
  return fclose(f) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string base = "/tmp/fuzz_compiled." + std::to_string(getpid());
  if (size < 2) return 0;
  size_t datLength = static_cast<size_t>(data[0] | (data[1] << 8));
  data += 2;
  size -= 2;
  if (datLength > size) datLength = size;
  if (!WriteFile(base + ".DAT", data, datLength) || !WriteFile(base + ".DMP", data + datLength, size - datLength)) {
    return 0;
  }
  kelto::PosixFileSystem posix;
  kelto::CompiledFileListPtr list = kelto::OpenCompiledFileList(posix, base + ".BBS").value();
  if (!list) return 0;
  QuietReporter reporter;
  kelto::FileRecord rec;
  std::string text;
  // The count ahead of the reads and the reads' own count agree.
  const kelto::NamelessCount ahead = kelto::CountNamelessRecords(*list);
  while (kelto::ReadFileRecord(*list, &rec)) {
    if (rec.name.empty() || rec.name.size() > 13) abort();
    // Compared without converting, a stamp answers as its conversion does.
    const int32_t t = kelto::FileTime(rec);
    for (int32_t m : {static_cast<int32_t>(rec.size), rec.descOffset, static_cast<int32_t>(static_cast<uint32_t>(t) - 1u)}) {
      if (kelto::FileMoment(rec).LaterThan(m) != (t > m)) abort();
    }
    if (rec.flags & 0x04) abort();  // deleted records are never given
    if (!rec.hasFlags && rec.flags != 0) abort();
    kelto::ReadDescriptionForListing(*list, rec.descOffset, reporter, &text);
    if (text.size() > (rec.hasFlags ? 1023u : 255u)) abort();
    std::string_view ann = kelto::DescriptionForAnnouncer(*list, rec.descOffset);
    if (ann.size() > 65535) abort();
  }
  const kelto::NamelessCount met = kelto::NamelessRecords(*list);
  if (met.records != ahead.records || met.nameless != ahead.nameless) abort();
  (void)kelto::ReportNamelessRecords(met, base + ".BBS", reporter);
  return 0;
}
