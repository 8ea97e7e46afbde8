// Size lookup of a listed file.
#pragma once

#include <cstdint>
#include <string_view>

namespace kelto {

class FileSystem;

// The size of the regular file at the (DOS) path as the file system gives
// it (a 5 GB file is 5 GB), or 0 when there is none (missing, a directory, a
// special file). A name in another letter case is looked for through fs.
uint64_t FileSizeOnDisk(FileSystem& fs, std::string_view path);

}  // namespace kelto
