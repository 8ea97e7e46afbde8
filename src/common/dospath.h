// Paths from the BBS's files on a case-sensitive file system.
//
// AREA.DAT, FILES.BBS and the control file were written for DOS: they name
// files in any letter case and often with backslashes. Every such path is
// looked up through ResolveDosPath before it is opened.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "common/result.h"

namespace kelto {

class FileSystem;

// Reads "\" as a directory separator and matches each component to an
// existing directory entry without regard to ASCII case; an exact match is
// taken first. Where a component has no match, it and the rest of the path
// are kept as given (so a file about to be created gets the name asked for).
// Drive letters are not mapped. Directories are listed through fs.
std::string ResolveDosPath(FileSystem& fs, std::string_view dospath);

// DOS drives mapped to directories of this system (the `drive` lines of the
// control file).
class DriveMap {
 public:
  // Maps drive `letter` (A-Z in either case) to `dir`; true when the drive
  // had a directory already (the new one replaces it).
  bool Set(char letter, std::string dir);
  // The directory of a drive; nullptr when it has none.
  const std::string* Find(char letter) const;
  // A drive whose line names a directory that is not there (a CD that is
  // not mounted): it maps nothing, but what is on it counts as absent, not
  // as unmapped. A later Set or SetAbsent of the drive replaces it.
  void SetAbsent(char letter, std::string dir);
  const std::string* FindAbsent(char letter) const;

 private:
  std::array<std::string, 26> dirs_;    // "" for a drive without a directory
  std::array<std::string, 26> absent_;  // the directory a drive's line named, when it is not there
};

// The drive letter (upper case) a DOS path begins with ("C:\MAX" gives 'C'),
// or 0 when it names no drive.
char DriveLetterOf(std::string_view dospath);

// A path taken through the drive map.
struct MappedPath {
  std::string path;        // the path to look up; empty when unmappedDrive is set
  char unmappedDrive = 0;  // the drive (upper case) that has no directory, or 0
  // When unmappedDrive's line names a directory that is not there: that
  // directory, and the path under it (for what may count as absent).
  std::string absentDir = {};
  std::string absentPath = {};
};

// "C:\MAX\AREA.DAT" with drive C: mapped to /srv/c becomes
// "/srv/c/MAX/AREA.DAT" (a path on a drive is taken from its root, "C:FOO"
// too); a path without a drive letter stays as it is. A drive without a
// directory in the map is still usable when the current directory holds a
// directory named like it ("C:" in any case): the path then stays as it is
// and resolves into that directory. Otherwise the drive is unmapped and no
// path is given, so that nothing is ever created under it. The current
// directory is listed through fs.
MappedPath MapDrive(FileSystem& fs, const DriveMap& drives, std::string_view dospath);

struct DriveLine {
  char letter = 0;  // upper case
  std::string dir;  // trailing white space removed
};

// Reads the value of a `drive` line: "C: /srv/dosbox/c" (the colon may be
// left out). Whether the directory exists is the caller's question. A
// faulty value fails with what is wrong, to follow "Drive line <n>": it
// "names no drive letter" (it does not begin with "C:" or "C"), "names no
// drive letter A-Z" ("1:", "CD:") or "names no directory".
Result<DriveLine> ParseDriveLine(std::string_view value);

}  // namespace kelto
