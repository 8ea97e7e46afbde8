#include "announce/timestamps.h"

namespace kelto {

// Placeholder until the time stamp file lands.
void ReadTimeStamps() {}
void WriteTimeStamps() {}

}  // namespace kelto
