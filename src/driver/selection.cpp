/*
 * Filters the file areas by a group's patterns, explains an empty result from the counts at hand,
 * and words a selection for display.
 */
#include "driver/selection.h"

#include "filebase/patterns.h"

namespace kelto {

namespace {

constexpr size_t kMaxNamesShown = 8;

}  // namespace

// The result holds pointers into `areas`, so that list must outlive it and stay unmodified
// meanwhile.
AreaSelection SelectFileAreas(const std::optional<std::string>& patterns, const std::string& group,
                              const FileAreas& areas, long aboveLevel, int16_t maxseclevel) {
  AreaSelection s;
  for (const FileArea& a : areas) {
    if (!patterns || IsAreaSelected(*patterns, a)) s.areas.push_back(&a);
  }
  if (!s.areas.empty()) return s;
  const std::string level = "maxseclevel " + std::to_string(maxseclevel);
  if (areas.empty() && aboveLevel > 0) {
    s.whyNone = "every file area's level is above " + level;
  } else if (areas.empty()) {
    s.whyNone = "the area setup has no file area";
  } else {
    // Reached only with patterns set: without them, a list that isn't empty is selected whole.
    s.whyNone = "group " + group + " selects none of the " + std::to_string(areas.size()) + " file area" +
                (areas.size() == 1 ? "" : "s");
    if (aboveLevel > 0) s.whyNone += " (" + std::to_string(aboveLevel) + " more are above " + level + ")";
  }
  return s;
}

std::string DescribeSelection(const AreaSelection& s) {
  const size_t n = s.areas.size();
  std::string text = "searches " + std::to_string(n) + (n == 1 ? " file area" : " file areas");
  // Eight areas are still named; nine give just "searches 9 file areas", and none gives "searches
  // 0 file areas" without a colon.
  if (n == 0 || n > kMaxNamesShown) return text;
  text += ":";
  for (size_t i = 0; i < n; ++i) text += (i == 0 ? " " : ", ") + s.areas[i]->name;
  return text;
}

}  // namespace kelto
