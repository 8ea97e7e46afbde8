// The program driver: one run does one job and ends.
#pragma once

namespace kelto {

class FileSystem;

enum class RunMode { kFileFinder = 0, kNewFilesAnnouncement = 1, kFileListGenerator = 2 };

// The whole run; returns the exit status: 0 for a completed run, 1 after a
// fatal fault or with an area left out, 2 for a wrong command line, 3 when
// another run held the run lock too long, 255 when the log could not be
// closed. Every file change goes through fs (tests hand down a faulty one).
int RunKelto(int argc, const char* const* argv, FileSystem& fs);

}  // namespace kelto
