#include "finder/scanner.h"

namespace kelto {

// Placeholder until the scanner lands.
void ScanFindArea(const FindArea&) {}

}  // namespace kelto
