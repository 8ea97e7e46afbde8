/*
 * Names the zone file in TZ without overwriting a value, then has tzset() load the zone at once.
 */
#include "driver/localzone.h"

#include <cstdlib>
#include <ctime>
#include <string>

namespace kelto {

bool ReadLocalZoneOnce(const char* zoneFile) {
  if (std::getenv("TZ") != nullptr) return false;
  const std::string value = std::string(":") + zoneFile;
  if (setenv("TZ", value.c_str(), 0) != 0) return false;
  tzset();
  return true;
}

}  // namespace kelto
