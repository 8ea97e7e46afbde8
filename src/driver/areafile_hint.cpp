/*
 * When the area file can't be found, its directory is searched for the newer files, and at most
 * one error line is given.
 */
#include "driver/areafile_hint.h"

#include <sys/stat.h>

#include "common/dospath.h"
#include "common/file_io.h"

namespace kelto {

void HintAtNewerAreaFiles(FileSystem& fs, const std::string& areafile, Reporter& reporter) {
  const std::string resolved = ResolveDosPath(fs, areafile);
  struct stat st;
  if (fs.StatPath(resolved, &st).ok()) return;  // there, but broken: its own lines say so
  const size_t slash = resolved.find_last_of('/');
  // The slash stays on, so "/max/area.dat" gives "/max/"; a path without one leaves dir empty and
  // the bare names are looked up.
  const std::string dir = slash == std::string::npos ? "" : resolved.substr(0, slash + 1);
  for (const char* name : {"FAREA.DAT", "MAREA.DAT"}) {
    const std::string found = ResolveDosPath(fs, dir + name);  // the name in its case on disk
    if (!IsRegularFile(fs, found)) continue;
    reporter.Say(LineKind::kError,
                 "■ %s is a Maximus 3 area file: make the 2.x area file with the area compiler's -2a option "
                 "and name it with an areafile line in Kelto.Ctl\n", found.c_str());
    // With both files present only FAREA.DAT, tried first, is named.
    return;
  }
}

}  // namespace kelto
