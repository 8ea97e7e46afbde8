// What a reply or an announcement lists: file areas, each with the files to
// report from it, in the order they were found. The search and the announcer
// build them; the message texts are made from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelto {

// The widths of the message's columns: longer texts are cut to them.
constexpr size_t kResultAreaNameWidth = 8;
constexpr size_t kResultFileNameWidth = 12;
constexpr size_t kResultDescriptionWidth = 254;

// The texts hold no NUL: they are made by MakeResultFile.
struct ResultFile {
  std::string name;         // at most 12 characters
  std::string description;  // at most 254
  int64_t size = 0;  // in bytes; never negative
};

struct ResultArea {
  std::string name;         // at most 8 characters
  std::string description;  // at most 254
  int64_t totalsize = 0;    // sum of the sizes of its files (announcements only)
  std::vector<ResultFile> files;
};

using Results = std::vector<ResultArea>;

// The texts cut at a NUL and then to their widths.
ResultArea MakeResultArea(std::string_view name, std::string_view description);
ResultFile MakeResultFile(std::string_view name, std::string_view description, int64_t size);

// A file's texts cut as a ResultFile's are, without a copy.
struct FileTexts {
  std::string_view name;
  std::string_view description;
};
FileTexts CutFileTexts(std::string_view name, std::string_view description);

}  // namespace kelto
