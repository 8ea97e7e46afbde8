// libFuzzer target: the compiled list reader over an arbitrary FILES.DAT and
// FILES.DMP. The first two bytes give the length of the FILES.DAT part; the
// rest is FILES.DMP. Every record's description is read in both forms.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "filebase/compiled.h"

namespace {

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  fwrite(data, 1, size, f);
  return fclose(f) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string base = "/tmp/fuzz_compiled." + std::to_string(getpid());
  static bool quiet = freopen("/dev/null", "w", stdout) != nullptr;  // the listing's messages
  (void)quiet;
  if (size < 2) return 0;
  size_t datLength = static_cast<size_t>(data[0] | (data[1] << 8));
  data += 2;
  size -= 2;
  if (datLength > size) datLength = size;
  if (!WriteFile(base + ".DAT", data, datLength) || !WriteFile(base + ".DMP", data + datLength, size - datLength)) {
    return 0;
  }
  std::string failed;
  kelto::CompiledFileList* list = kelto::OpenCompiledFileList((base + ".BBS").c_str(), &failed);
  if (!list) return 0;
  kelto::FileRecord rec;
  while (kelto::ReadFileRecord(list, &rec)) {
    if (std::strlen(rec.name) > 13) abort();
    (void)kelto::FileTime(rec);
    char text[256];
    kelto::ReadDescriptionForListing(list, rec.descOffset, text);
    if (std::strlen(text) > 255) abort();
    std::string ann;
    kelto::ReadDescriptionForAnnouncer(list, rec.descOffset, &ann);
    if (ann.size() > 65535) abort();
  }
  kelto::CloseCompiledFileList(list);
  return 0;
}
