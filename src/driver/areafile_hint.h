// A first run on a Maximus 3 system: its areas are in MAREA.DAT and
// FAREA.DAT, and Kelto reads the 2.x area file, which the area compiler
// makes on request.
#pragma once

#include <string>

#include "common/file.h"
#include "common/reporter.h"

namespace kelto {

// After the area file (a path through the drive map) could not be read:
// when it is not there and MAREA.DAT or FAREA.DAT is beside where it would
// be, an error line on how to make it and name it.
void HintAtNewerAreaFiles(FileSystem& fs, const std::string& areafile, Reporter& reporter);

}  // namespace kelto
