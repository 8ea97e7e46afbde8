#include "keltool/areadat.h"

namespace keltool {

// Placeholder until the writer lands.
bool WriteAreaDat(const std::string&, const std::vector<AreaSpec>&, uint16_t) { return false; }

}  // namespace keltool
