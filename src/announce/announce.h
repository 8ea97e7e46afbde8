// The new-files announcement of the /NFA mode.
#pragma once

#include "config/settings.h"

namespace kelto {

void AnnounceNewFiles(NewFilesArea& area);

}  // namespace kelto
