// Creating an empty Squish area.
#pragma once

#include <cstdint>
#include <string>

#include "common/file.h"

namespace kelto::squish {

// Creates <sqdPath> with a fresh base header and an empty <sqiPath>, both
// exclusively (an existing file is never touched), making the directory
// first. `name` goes into the header's informational base field. On
// failure nothing created is left behind.
bool CreateArea(FileSystem& fs, const std::string& name, const std::string& sqdPath,
                const std::string& sqiPath);

// The 256 bytes of a fresh base header.
void FreshBaseHeader(const std::string& name, uint8_t* raw);

}  // namespace kelto::squish
