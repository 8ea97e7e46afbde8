#include "config/controlfile.h"

#include "config/settings.h"
#include "driver/console.h"
#include "filebase/areasetup.h"

namespace kelto {

// Placeholder until the parser lands: defaults only.
void LoadConfiguration() {
  SetDefaults(settings);
  Out("■ Getting configured\n");
  ReadAreaSetup();
}

}  // namespace kelto
