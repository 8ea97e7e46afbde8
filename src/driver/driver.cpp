#include "driver/driver.h"

#include <vector>

#include "announce/announce.h"
#include "announce/timestamps.h"
#include "common/clock.h"
#include "common/file.h"
#include "common/text.h"
#include "common/version.h"
#include "config/controlfile.h"
#include "driver/console.h"
#include "driver/log.h"
#include "driver/run_reporter.h"
#include "filebase/areasetup.h"
#include "finder/scanner.h"
#include "listings/listings.h"

namespace kelto {
namespace {

constexpr const char* kLogFile = "KELTO.LOG";

// What every mode works with.
struct Run {
  const Config& config;
  const FileAreas& fileAreas;
  FileSystem& fs;
  Reporter& reporter;
  const Clock& clock;
};

void PrintBanner(Reporter& r) {
  r.Out("%c╔══════════════════════════════════════════════════════════════╕\n", 13);
  r.Out("║                       Kelto %-33s│\n", kVersion);
  r.Out("║ The Keltora File Finder.                                     │\n");
  r.Out("║ Answers file requests, announces new files and lists them.   │\n");
  r.Out("║ For Maximus systems on FidoNet-style networks.               │\n");
  r.Out("╙──────────────────────────────────────────────────────────────┘\n\n");
  r.Out("■ Compiled %s %s\n", __DATE__, __TIME__);
}

// Every find area, in the order of the list; a fatal fault ends the scan.
Status FindFiles(const Run& run) {
  run.reporter.Out("■ Running VeduDedier mode\n");
  run.reporter.WriteLog('*', "Running VeduDedier mode");
  for (const FindArea& area : run.config.findareas) {
    Status st = ScanFindArea(area, run.config, run.fileAreas, run.fs, run.reporter, run.clock);
    if (st.fatal()) return st;
  }
  return Status::Ok();
}

// The areas' stamps are the one thing a run changes: read from KELTO.NFA,
// moved on by each announcement, written back after the last area.
Status AnnounceFiles(const Run& run) {
  std::vector<NewFilesArea> areas = run.config.newfilesareas;
  ReadTimeStamps(areas, run.fs, run.reporter);
  run.reporter.Out("■ Running Newfiles announcement mode\n");
  run.reporter.WriteLog('*', "Running Newfiles announcement");
  for (NewFilesArea& area : areas) {
    Status st = AnnounceNewFiles(area, run.config, run.fileAreas, run.fs, run.reporter, run.clock);
    if (st.fatal()) return st;
  }
  return WriteTimeStamps(areas, run.fs, run.reporter);
}

Status ListFiles(const Run& run) {
  run.reporter.Out("■ Running Filelist generator mode\n");
  run.reporter.WriteLog('*', "Running Filelist generator mode");
  return WriteFileListings(run.config, run.fileAreas, run.fs, run.reporter, run.clock);
}

Status RunTheMode(RunMode mode, const Run& run) {
  switch (mode) {
    case RunMode::kFileFinder: return FindFiles(run);
    case RunMode::kNewFilesAnnouncement: return AnnounceFiles(run);
    case RunMode::kFileListGenerator: return ListFiles(run);
  }
  return Status::Ok();
}

// Configuration, area setup and the mode; fatal when one of them is.
Status ConfigureAndRun(RunMode mode, Reporter& reporter, FileSystem& fs, const Clock& clock) {
  LoadedConfig loaded = LoadConfiguration(reporter, clock);
  if (!loaded.status.ok()) return loaded.status;
  const Config& config = loaded.config;
  AreaSetup setup = ReadAreaSetup(config.areafile, config.maxseclevel, reporter);
  if (!setup.status.ok()) return setup.status;
  return RunTheMode(mode, Run{config, setup.areas, fs, reporter, clock});
}

}  // namespace

RunMode ChooseRunMode(int argc, const char* const* argv) {
  if (argc == 2) {
    if (EqualNoCase(argv[1], "/NFA")) return RunMode::kNewFilesAnnouncement;
    if (EqualNoCase(argv[1], "/ALL")) return RunMode::kFileListGenerator;
  }
  return RunMode::kFileFinder;
}

int RunKelto(int argc, const char* const* argv) {
  const ConsoleOutput console = ConsoleOutput::ForStandardOutput();
  LogFile log;
  RunReporter reporter(console, log);
  PosixFileSystem fs;
  const Clock clock = SystemClock();

  if (!log.Open(kLogFile)) {
    reporter.Say(LineKind::kWarning, "■ Warning : Can't open KELTO.LOG, running without a log\n");
  }
  log.WriteEmptyLine();
  reporter.WriteLog(' ', "Keltora File Finder %s", kVersion);
  PrintBanner(reporter);

  Status status = ConfigureAndRun(ChooseRunMode(argc, argv), reporter, fs, clock);
  if (status.fatal()) {
    console.Flush();
    return 1;  // the log closes as it goes out of scope: its lines reach the file
  }
  reporter.Out("■ Done. CU!\n");
  reporter.WriteLog(' ', "End, Kelto v%s", kVersion);
  console.Flush();
  return log.Close() ? 0 : 255;
}

}  // namespace kelto
