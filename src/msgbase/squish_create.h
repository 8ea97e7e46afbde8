// Creating an empty Squish area.
#pragma once

#include <cstdint>
#include <string>

#include "common/file.h"

namespace kelto::squish {

// Creates <sqdPath> with a fresh base header and an empty <sqiPath>, never
// touching an existing file, making the directory first: the .sqd written
// under a temporary name and renamed into place, then the .sqi created
// exclusively. `name` goes into the header's informational base field. On
// failure nothing created is left behind; a process killed midway leaves
// nothing, a temporary file (removed as a killed run's), a lone fresh .sqd
// or the whole area.
bool CreateArea(FileSystem& fs, const std::string& name, const std::string& sqdPath,
                const std::string& sqiPath);

// Whether the .sqd, alone without its .sqi, is a fresh empty one as a
// creation cut short after its rename leaves it: the area is then made
// whole by CompleteArea, which creates the empty .sqi exclusively (and
// removes the .sqd again when that fails for another reason than an .sqi
// that is there).
bool IsLoneFreshData(FileSystem& fs, const std::string& sqdPath);
bool CompleteArea(FileSystem& fs, const std::string& sqdPath, const std::string& sqiPath);

// The 256 bytes of a fresh base header.
void FreshBaseHeader(const std::string& name, uint8_t* raw);

}  // namespace kelto::squish
