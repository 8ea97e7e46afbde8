// The control file Kelto.Ctl.
#pragma once

namespace kelto {

// Sets the defaults, reads Kelto.Ctl into `settings` and reads the BBS area
// setup. Ends the process (status 1) on a fatal error.
void LoadConfiguration();

}  // namespace kelto
