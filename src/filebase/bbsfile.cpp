#include "filebase/bbsfile.h"

#include <algorithm>
#include <string>

#include "common/dospath.h"

namespace kelto {

int OpenBbsFile(FileSystem& fs, std::string_view dospath, InputStatus* status, int64_t* size, Status* failure) {
  // The name as given is tried first: it is mostly exact, and a walk over
  // the path's directories is only needed for a name in another case.
  std::string path(dospath);
  std::replace(path.begin(), path.end(), '\\', '/');
  InputFile in = path.empty() ? InputFile{} : OpenRegularFileAtOnce(fs, path);
  if (in.status == InputStatus::kMissing) {
    std::string resolved = ResolveDosPath(fs, dospath);
    if (!resolved.empty() && resolved != path) in = OpenRegularFile(fs, resolved);
  }
  if (status) *status = in.status;
  if (size) *size = in.size;
  if (failure) *failure = in.failure;
  return in.status == InputStatus::kOk ? in.file.Release() : -1;
}

}  // namespace kelto
