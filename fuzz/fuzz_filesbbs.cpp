// libFuzzer target: the FILES.BBS reader over arbitrary list bytes, through
// both of its walks.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "filebase/filesbbs.h"

namespace {

std::string ScratchPath() {
  return "/tmp/fuzz_filesbbs." + std::to_string(getpid()) + ".BBS";
}

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = ScratchPath();
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);

  kelto::FileArea area{};
  std::memcpy(area.downloadpath, "C:\\FILES\\", 10);
  kelto::FileList* list = kelto::OpenFileList(path.c_str());
  if (!list) return 0;
  kelto::FileListEntry e;
  while (kelto::NextFileListEntry(list, area, &e)) {
    Check(std::strlen(e.searchtext) < 511 && std::strlen(e.description) <= 249 && std::strlen(e.name) <= 80);
  }
  kelto::CloseFileList(list);

  list = kelto::OpenFileList(path.c_str());
  if (!list) return 0;
  kelto::FileListLine line;
  while (kelto::NextFileListLine(list, &line)) {
    Check(line.searchlength == std::strlen(line.searchtext));
    Check(line.name >= line.searchtext && line.name + line.namelength <= line.searchtext + line.searchlength);
    kelto::FillFileListEntry(list, area, &e);
  }
  kelto::CloseFileList(list);
  return 0;
}
