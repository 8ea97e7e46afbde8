// Area selection: comma-separated file-area name patterns, "!" negates;
// the last pattern that matches decides.
#pragma once

#include <string_view>

#include "filebase/filearea.h"

namespace kelto {

// True when the pattern list selects the area.
bool IsAreaSelected(std::string_view areapatterns, const FileArea& area);

}  // namespace kelto
