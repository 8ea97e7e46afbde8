// Compiling a FILES.BBS and the files of its download directory into the
// compiled pair FILES.DAT/FILES.DMP, as the BBS's file-base compiler does.
#pragma once

#include <string>

namespace keltool {

struct CompileOptions {
  bool linuxLayout = false;        // the Linux port's 68-byte records, else the packed 64-byte ones
  std::string access = "Normal";   // the area's access level name, stored for every file
  // Dates after now stored as they are, as some other tools do, rather than
  // as 1980-01-01 00:00 (for the tests of `dontallowfuture`).
  bool keepFutureDates = false;
};

// Writes the pair beside the file list (names made by cutting the list's
// path at its last "." and appending .DAT/.DMP), as the BBS's compiler
// writes it: the record length in byte 13, flags, both dates, the unsigned
// size, and a dump that begins with three NUL bytes and holds each file's
// description and access string. From the list: a leading download counter
// ("[12]", "(12)", "<12>") and "/t" "/b" leave the description for the
// record; continuation lines (indented "|" or "+") are joined to it, up to
// 1023 characters; a wildcard name gives a record for each matching file.
// Date and size come from the file; a file dated after now is stored as
// 1980-01-01 00:00; a listed file that is missing is offline (flags 0x03,
// size and dates 0). False on failure, with a message in *error.
bool CompileFileList(const std::string& filesbbs, const std::string& downloadDir, std::string* error,
                     const CompileOptions& options = {});

}  // namespace keltool
