// The paths a run takes from the control file and the area setup, put
// through the drive map of the `drive` lines. A path on a drive without a
// directory is refused: its console line and `!` log line name the path and
// the missing `drive` line, and what needs the path is left out of the run,
// so that nothing is ever created under it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/file.h"
#include "common/reporter.h"
#include "config/config.h"
#include "driver/driver.h"
#include "filebase/filearea.h"

namespace kelto {

// The area file through the map; nothing, after its lines, when its drive
// has no directory.
std::optional<std::string> MapAreaFile(FileSystem& fs, const Config& config, Reporter& reporter);

// The `busyfile` paths through the map, looked up as DOS paths; nothing,
// after the line of the first one whose drive has no directory (a run
// cannot go on without its busy files).
std::optional<std::vector<std::string>> MapBusyFiles(FileSystem& fs, const Config& config, Reporter& reporter);
// The same for any list of the run's own files (the `flock` paths).
std::optional<std::vector<std::string>> MapRunFiles(FileSystem& fs, const Config& config,
                                                    const std::vector<std::string>& files, Reporter& reporter);

// Maps in place every path a run of `mode` uses: the file areas' download
// and list paths; the find areas with their reply and netmail areas and the
// header file (file finder); the new-files areas and the header file
// (announcement); the listing header and the html listing (listings).
// Leaves out each area (and clears each header file and the html listing)
// with a path on a drive without a directory, and returns how many there
// were. Files that FILES.BBS names by full path are mapped as they are
// looked up (see finder/search.h).
int MapRunPaths(FileSystem& fs, RunMode mode, Config& config, FileAreas& areas, Reporter& reporter);

}  // namespace kelto
