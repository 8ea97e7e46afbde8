// The new-files announcement of the /NFA mode.
#pragma once

#include "config/settings.h"

namespace kelto {

// Collects the files of the selected file areas dated after the area's
// timestamp and, when there are at least minfiles of them, posts an
// announcement into the area's message area and moves the timestamp to the
// start of this run. The timestamp stays where it was when the message could
// not be created or written, so that the files are offered again next time.
void AnnounceNewFiles(NewFilesArea& area);

}  // namespace kelto
