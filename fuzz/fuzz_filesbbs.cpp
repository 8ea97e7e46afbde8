// libFuzzer target: the FILES.BBS reader over arbitrary list bytes, through
// both of its walks, with continuation lines joined, and read as UTF-8 with
// the accents folded.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/accents.h"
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

  kelto::PosixFileSystem posix;
  kelto::FileArea area;
  area.downloadpath = "C:\\FILES\\";
  kelto::FileListPtr list = kelto::OpenFileList(posix, path).value();
  if (!list) return 0;
  kelto::FileListEntry e;
  while (kelto::NextFileListEntry(*list, area, &e)) {
    Check(e.searchtext.size() <= 511 && e.description.size() <= 249 && e.name.size() <= 80);
    Check(e.searchtext.find('\0') == std::string::npos);
  }
  list.reset();

  // Joined: descriptions up to 1023, and the entries a subsequence of the
  // plain walk's (a joined walk only takes lines away from it).
  std::vector<std::string> plainNames, joinedNames;
  for (int pass = 0; pass < 2; ++pass) {
    list = kelto::OpenFileList(posix, path).value();
    if (!list) return 0;
    if (pass == 1) kelto::JoinContinuationLines(*list);
    kelto::FileListLine line;
    while (kelto::NextFileListLine(*list, &line)) {
      kelto::FillFileListEntry(*list, area, &e);
      Check(e.searchtext == line.searchtext && e.searchtext.find('\0') == std::string::npos);
      Check(e.description.size() <= (pass ? 1023u : 249u));
      (pass ? joinedNames : plainNames).push_back(e.name);
    }
    list.reset();
  }
  size_t k = 0;
  for (const auto& n : plainNames) {
    if (k < joinedNames.size() && joinedNames[k] == n) ++k;
  }
  Check(k == joinedNames.size());

  // Every line, and then the lines given with a needle (the input's first
  // three bytes): each line that holds the needle must be among them.
  std::string needle(reinterpret_cast<const char*>(data), size < 3 ? size : 3);
  for (char& c : needle) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  std::vector<std::string> all, given;
  for (int pass = 0; pass < 2; ++pass) {
    list = kelto::OpenFileList(posix, path).value();
    if (!list) return 0;
    if (pass == 1) kelto::AddFileListNeedle(*list, needle);
    kelto::FileListLine line;
    while (kelto::NextFileListLine(*list, &line)) {
      Check(line.name.data() >= line.searchtext.data() &&
            line.name.data() + line.name.size() <= line.searchtext.data() + line.searchtext.size());
      kelto::FillFileListEntry(*list, area, &e);
      Check(e.searchtext == line.searchtext);
      (pass ? given : all).emplace_back(line.searchtext);
    }
    list.reset();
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

  // Read as UTF-8, plain and with the accents folded (joined too): the same
  // lines, each search text the search form of the plain one, where a '?'
  // alone may stand for a letter. Folded and given lines with a '?' only
  // (passing over the others), the lines are among the folded ones.
  for (int join = 0; join < 3; ++join) {
    std::vector<std::string> plain, folded;
    for (int fold = 0; fold < 2; ++fold) {
      list = kelto::OpenFileList(posix, path, kelto::Charset::kUtf8).value();
      if (!list) return 0;
      if (join == 1) kelto::JoinContinuationLines(*list);
      if (join == 2 && fold) kelto::AddFileListNeedle(*list, "?");
      if (fold) kelto::FoldAccentsOfFileList(*list);
      kelto::FileListLine line;
      while (kelto::NextFileListLine(*list, &line)) {
        kelto::FillFileListEntry(*list, area, &e);
        Check(e.searchtext == line.searchtext && e.searchtext.find('\0') == std::string::npos);
        (fold ? folded : plain).emplace_back(line.searchtext);
      }
      list.reset();
    }
    auto formOf = [](const std::string& p, const std::string& f) {
      if (p.size() != f.size()) return false;
      for (size_t i = 0; i < f.size(); ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c != '?' && kelto::FoldCp437(c) != static_cast<unsigned char>(f[i])) return false;
      }
      return true;
    };
    size_t at = 0;
    for (const std::string& f : folded) {
      while (join == 2 && at < plain.size() && !formOf(plain[at], f)) ++at;
      Check(at < plain.size() && formOf(plain[at], f));
      ++at;
    }
    Check(join == 2 || folded.size() == plain.size());
  }
  return 0;
}
