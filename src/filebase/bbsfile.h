// Opening one of the BBS's own files (a file list, a compiled list) for
// reading: the DOS path resolved on this file system, read-only, and only a
// regular file.
#pragma once

#include <string_view>

#include "common/file.h"

namespace kelto {

// A descriptor of the regular file at the DOS path, or -1 and in *status
// (when given) why: a directory, a device or a FIFO named like the file is
// refused without waiting (a FIFO could block a read forever).
int OpenBbsFile(std::string_view dospath, InputStatus* status = nullptr);

}  // namespace kelto
