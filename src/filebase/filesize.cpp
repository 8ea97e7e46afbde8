#include "filebase/filesize.h"

namespace kelto {

// Placeholder until the lookup lands.
uint32_t FileSizeOnDisk(const char*) { return 0; }

}  // namespace kelto
