// Paths from the BBS's files on a case-sensitive file system.
//
// AREA.DAT, FILES.BBS and the control file were written for DOS: they name
// files in any letter case and often with backslashes. Every such path is
// looked up through ResolveDosPath before it is opened.
#pragma once

#include <string>
#include <string_view>

namespace kelto {

// Reads "\" as a directory separator and matches each component to an
// existing directory entry without regard to ASCII case; an exact match is
// taken first. Where a component has no match, it and the rest of the path
// are kept as given (so a file about to be created gets the name asked for).
// Drive letters are not mapped.
std::string ResolveDosPath(std::string_view dospath);

}  // namespace kelto
