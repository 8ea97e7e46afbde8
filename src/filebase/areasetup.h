// The BBS area setup (AREA.DAT) and the file areas read from it.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "common/reporter.h"
#include "common/status.h"
#include "filebase/filearea.h"

namespace kelto {

class FileSystem;

// The faults of an area setup file; each has its console and log line.
enum class AreaSetupStatus {
  kOk,
  kReadError,  // a read came up short, or the record length is 0 or less
  kBadId,      // a record lacks the identifier "ADAT"
  kNoMemory,   // no memory for a further file area
};

struct AreaSetupResult {
  AreaSetupStatus status = AreaSetupStatus::kOk;
  FileAreas areas;   // in record order; on a fault, the areas read before it
  long records = 0;  // records read, skipped ones included
  long aboveLevel = 0;  // records with a download path left out for their level
  int error = 0;     // kReadError: the errno of the read that failed (0 for a short file)
};

// Called once per record step with the spinner character.
using SpinnerStep = std::function<void(char)>;

// The reader's core over an open area setup file (or its bytes in memory):
// keeps the areas with a download path and an access level not above
// maxseclevel. Prints nothing.
AreaSetupResult ReadAreaSetupFile(FileSystem& fs, int fd, int16_t maxseclevel, const SpinnerStep& step = nullptr);
AreaSetupResult ReadAreaSetupBytes(std::string_view bytes, int16_t maxseclevel,
                                   const SpinnerStep& step = nullptr);

// What the run reads: the file areas of the area setup at the (DOS) path,
// with the reader's progress line and spinner. A fault reports its console
// and log lines and gives Status::Fatal() with no areas.
struct AreaSetup {
  Status status = Status::Ok();
  FileAreas areas;
  long aboveLevel = 0;  // file areas left out for a level above maxseclevel
};
AreaSetup ReadAreaSetup(FileSystem& fs, std::string_view areafile, int16_t maxseclevel, Reporter& reporter);

}  // namespace kelto
