/*
 * Builds result entries from raw texts, with one shared cut so that owned copies and views come
 * out alike.
 */
#include "compose/results.h"

namespace kelto {
namespace {

std::string_view CutText(std::string_view text, size_t width) {
  // Without a NUL, find gives npos and the first substr keeps everything.
  return text.substr(0, text.find('\0')).substr(0, width);
}

}  // namespace

ResultArea MakeResultArea(std::string_view name, std::string_view description) {
  ResultArea area;
  area.name = CutText(name, kResultAreaNameWidth);
  area.description = CutText(description, kResultDescriptionWidth);
  return area;
}

ResultFile MakeResultFile(std::string_view name, std::string_view description, int64_t size) {
  const FileTexts texts = CutFileTexts(name, description);
  return ResultFile{std::string(texts.name), std::string(texts.description), size};
}

// The views point into the caller's texts and last no longer than those do.
FileTexts CutFileTexts(std::string_view name, std::string_view description) {
  return {CutText(name, kResultFileNameWidth), CutText(description, kResultDescriptionWidth)};
}

}  // namespace kelto
