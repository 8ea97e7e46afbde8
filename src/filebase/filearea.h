// One file area of the BBS, as the area setup (AREA.DAT) gives it. The
// driver reads the area setup once and hands the areas, in record order, to
// the mode that runs.
#pragma once

#include <string>
#include <vector>

namespace kelto {

struct FileArea {
  std::string name;          // 39 characters
  std::string description;   // 79
  std::string downloadpath;  // 79; file names are appended directly, no separator
  std::string filelistpath;  // 88; by default downloadpath + "FILES.BBS"
};

using FileAreas = std::vector<FileArea>;

}  // namespace kelto
