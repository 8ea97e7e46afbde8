#include "filebase/bbsfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/dospath.h"

namespace kelto {

int OpenBbsFile(std::string_view dospath) {
  std::string path = ResolveDosPath(dospath);
  if (path.empty()) return -1;
  // Non-blocking, so that opening a FIFO returns at once; fstat then
  // refuses it.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace kelto
