// Query parsing and the file search of a request.
#pragma once

#include <cstdint>

#include "config/settings.h"
#include "finder/composer.h"

namespace kelto {

// The next term of a request text from *pos on (advanced); false when there
// are no more terms. term holds at least 256 bytes.
bool NextQueryTerm(const char* request, uint16_t* pos, char* term);

// Searches the file base for the request; null when nothing is to be
// reported (count left unset when no term was accepted).
ResultArea* SearchFiles(const char* request, int16_t* count, const FindArea& area);

}  // namespace kelto
