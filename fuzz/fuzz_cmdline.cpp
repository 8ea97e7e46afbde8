// libFuzzer target: the command line (arguments separated by NUL bytes) and
// the value of a drive line with the mapping of a path through it (the first
// argument is the drive line, the second the path).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/dospath.h"
#include "common/file.h"
#include "driver/cmdline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  const kelto::CommandLine cl = kelto::ParseCommandLine(args);
  // A wrong command line, and only that, says what is wrong; a run is
  // never both a check and a dry run.
  if ((cl.action == kelto::CommandLine::Action::kUsageError) == cl.error.empty()) abort();
  if (cl.action == kelto::CommandLine::Action::kRun && ((cl.check && cl.dryRun) || (cl.verbose && !cl.dryRun))) {
    abort();
  }

  kelto::Result<kelto::DriveLine> line = kelto::ParseDriveLine(args[0]);
  kelto::DriveMap drives;
  if (line) drives.Set(line.value().letter, line.value().dir);
  if (args.size() > 1) {
    kelto::PosixFileSystem posix;
    (void)kelto::MapDrive(posix, drives, args[1]);
  }
  return 0;
}
