// Compiling a FILES.BBS and the files of its download directory into the
// compiled pair FILES.DAT/FILES.DMP, as the BBS's file-base compiler does.
#pragma once

#include <string>

namespace keltool {

// Writes the pair beside the file list (names made by cutting the list's
// path at its last "." and appending .DAT/.DMP). Date and size come from the
// file in downloadDir; a listed file that is missing gets size 0. False on
// failure, with a message in *error.
bool CompileFileList(const std::string& filesbbs, const std::string& downloadDir, std::string* error);

}  // namespace keltool
