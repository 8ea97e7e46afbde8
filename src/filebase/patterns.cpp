#include "filebase/patterns.h"

namespace kelto {

// Placeholder until the matcher lands.
int16_t IsAreaSelected(const char*, const FileArea&) { return 0; }

}  // namespace kelto
