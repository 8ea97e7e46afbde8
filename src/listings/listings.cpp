#include "listings/listings.h"

namespace kelto {

// Placeholder until the listings land.
const char* FormatGrouped(int32_t) { return "0"; }
void WriteFileListings() {}

}  // namespace kelto
