// Area selection: comma-separated file-area name patterns, "!" negates;
// the last pattern that matches decides.
#pragma once

#include <cstdint>

#include "filebase/areasetup.h"

namespace kelto {

// 1 when the pattern list selects the area, 0 when not.
int16_t IsAreaSelected(const char* areapatterns, const FileArea& area);

}  // namespace kelto
