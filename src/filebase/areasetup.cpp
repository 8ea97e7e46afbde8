#include "filebase/areasetup.h"

namespace kelto {

FileAreaList fileAreas;

// Placeholder until the reader lands.
void ReadAreaSetup() {}

}  // namespace kelto
