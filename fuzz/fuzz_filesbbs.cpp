// libFuzzer target: the FILES.BBS reader over arbitrary list bytes, through
// both of its walks.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

  // Every line, and then the lines given with a needle (the input's first
  // three bytes): each line that holds the needle must be among them.
  std::string needle(reinterpret_cast<const char*>(data), size < 3 ? size : 3);
  for (char& c : needle) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  std::vector<std::string> all, given;
  for (int pass = 0; pass < 2; ++pass) {
    list = kelto::OpenFileList(path.c_str());
    if (!list) return 0;
    if (pass == 1) kelto::AddFileListNeedle(list, needle);
    kelto::FileListLine line;
    while (kelto::NextFileListLine(list, &line)) {
      Check(line.searchlength == std::strlen(line.searchtext));
      Check(line.name >= line.searchtext && line.name + line.namelength <= line.searchtext + line.searchlength);
      kelto::FillFileListEntry(list, area, &e);
      (pass ? given : all).emplace_back(line.searchtext, line.searchlength);
    }
    kelto::CloseFileList(list);
  }
  size_t j = 0;
  for (const auto& l : all) {
    bool wanted = l.find(needle) != std::string::npos;
    if (j < given.size() && given[j] == l) {
      ++j;
    } else {
      Check(!wanted);
    }
  }
  Check(j == given.size());
  return 0;
}
