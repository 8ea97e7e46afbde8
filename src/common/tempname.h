// Temporary files: every one the program makes has one recognisable name,
// with the writing process's id in it, so that a run can tell the ones a
// killed run left behind from those another live process is still writing,
// and remove them.
//
//   <file>.kelto-<pid>-<unique>.tmp   beside the file it is to replace
//   kelto-<pid>-<unique>.tmp          a new message in a *.MSG directory
//
// <pid> is decimal without leading zeros, <unique> one to thirteen of
// 0-9 and a-z.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/file.h"
#include "common/reporter.h"

namespace kelto {

// The temporary name for `base` (a path, or "" for a name on its own) made
// by the process `owner` (this one: FileSystem::ProcessId); `unique` tells
// apart the names one process makes.
std::string TemporaryFileName(std::string_view base, pid_t owner, uint64_t unique);

// The process id in a temporary file name (its last path component), or
// nothing when the name is not one of ours.
std::optional<pid_t> TemporaryFileOwner(std::string_view name);

// Removes the temporary files in dir that a process which no longer exists
// left behind: names of the pattern that are regular files (never what a
// symbolic link points to), made neither by this process nor by one still
// running. The number removed; 0 also when dir cannot be read.
int RemoveStaleTemporaries(FileSystem& fs, const std::string& dir);

// The same, with one log line when it removed any:
// "Removed <n> stale temporary file(s) in <dir>".
void SweepStaleTemporaries(FileSystem& fs, const std::string& dir, Reporter& reporter);

}  // namespace kelto
