#include "compose/results.h"

namespace kelto {
namespace {

std::string CutText(std::string_view text, size_t width) {
  text = text.substr(0, text.find('\0'));
  return std::string(text.substr(0, width));
}

}  // namespace

ResultArea MakeResultArea(std::string_view name, std::string_view description) {
  ResultArea area;
  area.name = CutText(name, kResultAreaNameWidth);
  area.description = CutText(description, kResultDescriptionWidth);
  return area;
}

ResultFile MakeResultFile(std::string_view name, std::string_view description, int32_t size) {
  return ResultFile{CutText(name, kResultFileNameWidth), CutText(description, kResultDescriptionWidth),
                    size};
}

}  // namespace kelto
