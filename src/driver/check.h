// kelto --check: reads Kelto.Ctl and the area setup as a run would and
// reports every problem, without writing anything (no log, no lock, no
// area created): each fault of the control file with its line (also those
// that would end a run), reply and netmail areas that do not exist, file
// areas whose directory, list or compiled list cannot be used, missing
// header files, drives without a `drive` line; one line per area with the
// path of this system it resolves to; and notes that do not fail the check
// (areas a run creates, maxrequestage 0).
#pragma once

#include "config/controlfile.h"
#include "driver/cmdline.h"
#include "driver/console.h"

namespace kelto {
class FileSystem;
}

namespace kelto {

// The exit status: 0 when nothing is wrong, 1 otherwise.
// Every file access and access check goes through fs; the control file is
// the run's one reading of it.
int RunCheck(const CommandLine& cl, const ControlFileText& ctl, const ConsoleOutput& console, FileSystem& fs);

}  // namespace kelto
