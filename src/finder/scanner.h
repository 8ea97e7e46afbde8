// The request scanner of the file-finder mode.
#pragma once

#include "config/settings.h"

namespace kelto {

// Answers the file-find requests of one find area.
void ScanFindArea(const FindArea& area);

}  // namespace kelto
