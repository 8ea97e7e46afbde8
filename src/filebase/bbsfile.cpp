#include "filebase/bbsfile.h"

#include <algorithm>
#include <string>

#include "common/dospath.h"

namespace kelto {

InputFile OpenBbsFile(FileSystem& fs, std::string_view dospath) {
  // The name as given is tried first: it is mostly exact, and a walk over
  // the path's directories is only needed for a name in another case.
  std::string path(dospath);
  std::replace(path.begin(), path.end(), '\\', '/');
  InputFile in = path.empty() ? InputFile{} : OpenRegularFileAtOnce(fs, path);
  if (in.failure.notFound()) {
    std::string resolved = ResolveDosPath(fs, dospath);
    if (!resolved.empty() && resolved != path) in = OpenRegularFile(fs, resolved);
  }
  if (path.empty()) in.failure = Status::NotFound({});
  return in;
}

}  // namespace kelto
