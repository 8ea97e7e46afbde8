// Size lookup of a listed file, the find-first of the DOS original: only
// ordinary files count. On Linux that is a regular file (a symbolic link to
// one included); directories, devices, FIFOs and sockets give 0.
#include "filebase/filesize.h"

#include <sys/stat.h>

#include <string>

#include "common/dospath.h"
#include "common/file_system.h"

namespace kelto {

uint64_t FileSizeOnDisk(FileSystem& fs, std::string_view path) {
  // The path as written is tried first, with one stat; only when it is not
  // there is it resolved without regard to letter case.
  std::string exact(path);
  for (char& c : exact) {
    if (c == '\\') c = '/';
  }
  struct stat st;
  if (exact.empty()) return 0;
  if (Status look = fs.StatPath(exact, &st); !look.ok()) {
    if (!look.notFound()) return 0;
    std::string resolved = ResolveDosPath(fs, path);
    if (resolved == exact || !fs.StatPath(resolved, &st).ok()) return 0;
  }
  if (!S_ISREG(st.st_mode)) return 0;
  return static_cast<uint64_t>(st.st_size);
}

}  // namespace kelto
