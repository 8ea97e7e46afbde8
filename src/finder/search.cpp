#include "finder/search.h"

namespace kelto {

// Placeholder until the search lands.
bool NextQueryTerm(const char*, uint16_t*, char*) { return false; }
ResultArea* SearchFiles(const char*, int16_t*, const FindArea&) { return nullptr; }

}  // namespace kelto
