// Which file areas a find or new-files area searches: those its group
// selects, or every one without a group. An area that reaches none would
// consume its requests without a reply (or never announce), so a run and
// `kelto --check` both name it as a configuration error, with why.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "filebase/filearea.h"

namespace kelto {

struct AreaSelection {
  std::vector<const FileArea*> areas;  // in the order of the area setup
  std::string whyNone;                 // when areas is empty: why, to follow "searches no file area: "
};

// The file areas a block with these patterns (set by group `group`; none
// for every area) searches. aboveLevel is how many file areas the area
// setup left out for a level above maxseclevel.
AreaSelection SelectFileAreas(const std::optional<std::string>& patterns, const std::string& group,
                              const FileAreas& areas, long aboveLevel, int16_t maxseclevel);

// The selected areas for a line of --check: their names, or their count
// when there are more than a line shows.
std::string DescribeSelection(const AreaSelection& s);

}  // namespace kelto
