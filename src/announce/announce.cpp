#include "announce/announce.h"

namespace kelto {

// Placeholder until the announcer lands.
void AnnounceNewFiles(NewFilesArea&) {}

}  // namespace kelto
