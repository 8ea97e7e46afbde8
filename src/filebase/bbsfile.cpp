#include "filebase/bbsfile.h"

#include <string>

#include "common/dospath.h"

namespace kelto {

int OpenBbsFile(std::string_view dospath, InputStatus* status) {
  if (status) *status = InputStatus::kMissing;
  std::string path = ResolveDosPath(dospath);
  if (path.empty()) return -1;
  PosixFileSystem posix;
  InputFile in = OpenRegularFile(posix, path);
  if (status) *status = in.status;
  return in.file.Release();
}

}  // namespace kelto
