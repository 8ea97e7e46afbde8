// Opening one of the BBS's own files (a file list, a compiled list) for
// reading: the DOS path resolved on this file system, read-only, and only a
// regular file.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/file.h"

namespace kelto {

// The regular file at the DOS path, opened with its size, or why not (its
// failure NotFound when it is not there): a directory, a device or a FIFO
// named like the file is refused without waiting (a FIFO could block a read
// forever). Everything goes through fs, and so do the reads and the close
// of the descriptor.
InputFile OpenBbsFile(FileSystem& fs, std::string_view dospath);

}  // namespace kelto
