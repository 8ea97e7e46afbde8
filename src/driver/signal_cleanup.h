// Files a run must not leave behind when a signal ends it (the busy files it
// holds): a handler for the signals that end a process removes them, each
// only while it is still the file the run made, and then lets the signal end
// the process as it would have. The handlers are installed with the first
// file and only for signals whose action is the default one, so a run that
// registers nothing, or a signal the caller ignores, behaves as before.
//
// A signal handler can reach nothing but process-wide state: the table of
// files is the one such state of the program, written only by these calls
// with the signals blocked.
#pragma once

#include <string>

namespace kelto {

// Removes the file at path (the one open as fd) if a signal ends the
// process. False when the table is full (the file is then only removed by
// the run's normal end).
bool RemoveOnSignal(const std::string& path, int fd);

// No longer removes path on a signal (before the run removes it itself).
void ForgetOnSignal(const std::string& path);

}  // namespace kelto
