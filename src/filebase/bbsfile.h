// Opening one of the BBS's own files (a file list, a compiled list) for
// reading: the DOS path resolved on this file system, read-only, and only a
// regular file.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/file.h"

namespace kelto {

// A descriptor of the regular file at the DOS path, or -1 and in *status
// (when given) why: a directory, a device or a FIFO named like the file is
// refused without waiting (a FIFO could block a read forever). *size (when
// given) is the file's size at opening; *failure (when given) why it could
// not be opened, with the errno of a failed look or open. Everything goes
// through fs, and so do the reads and the close of the descriptor.
int OpenBbsFile(FileSystem& fs, std::string_view dospath, InputStatus* status = nullptr, int64_t* size = nullptr,
                Status* failure = nullptr);

}  // namespace kelto
