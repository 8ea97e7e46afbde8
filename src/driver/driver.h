// The program driver: one run does one job and ends.
#pragma once

namespace kelto {

enum class RunMode { kFileFinder = 0, kNewFilesAnnouncement = 1, kFileListGenerator = 2 };

// "/NFA" or "/ALL" as the sole argument, in any case; anything else is the
// file finder.
RunMode ChooseRunMode(int argc, const char* const* argv);

// The whole run; returns the exit status.
int RunKelto(int argc, const char* const* argv);

// Ends the process after a fatal error (status 1). The process exit flushes
// the console and the log.
[[noreturn]] void FatalExit();

}  // namespace kelto
