// Opening one of the BBS's own files (a file list, a compiled list) for
// reading: the DOS path resolved on this file system, read-only, and only a
// regular file.
#pragma once

#include <string_view>

namespace kelto {

// A descriptor of the regular file at the DOS path, or -1. A directory, a
// device or a FIFO named like the file counts as missing (a FIFO could
// block a read forever).
int OpenBbsFile(std::string_view dospath);

}  // namespace kelto
