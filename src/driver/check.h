// kelto --check: reads Kelto.Ctl and the area setup as a run would and
// reports what is wrong, without writing anything (no log, no lock, no
// area created): lines no keyword takes, blocks without end or address,
// unknown groups, message areas that do not exist, file areas without their
// download directory or file list, drives without a `drive` line; then one
// line per area with the path of this system it resolves to.
#pragma once

#include "driver/cmdline.h"
#include "driver/console.h"

namespace kelto {

// The exit status: 0 when nothing is wrong, 1 otherwise.
int RunCheck(const CommandLine& cl, const ConsoleOutput& console);

}  // namespace kelto
