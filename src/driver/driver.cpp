#include "driver/driver.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "announce/announce.h"
#include "announce/timestamps.h"
#include "common/clock.h"
#include "common/file.h"
#include "common/readonly_fs.h"
#include "common/tempname.h"
#include "common/text.h"
#include "common/version.h"
#include "config/controlfile.h"
#include "driver/check.h"
#include "driver/cmdline.h"
#include "driver/console.h"
#include "driver/log.h"
#include "driver/run_reporter.h"
#include "driver/runlock.h"
#include "driver/runpaths.h"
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
  const Preview* preview;  // a dry run: shown, not written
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

// Words on the command line that chose no mode.
void WarnOfStrayWords(const CommandLine& cl, Reporter& reporter) {
  if (cl.strayWords.empty()) return;
  reporter.Say(LineKind::kWarning, "■ Warning : Unknown run mode '%s', running the file finder\n",
               cl.strayWords.c_str());
  reporter.WriteLog('!', "Unknown run mode '%s', running the file finder", cl.strayWords.c_str());
}

// Every find area, in the order of the list; a fatal fault ends the scan.
Status FindFiles(const Run& run) {
  run.reporter.Out("■ Running VeduDedier mode\n");
  run.reporter.WriteLog('*', "Running VeduDedier mode");
  SerialStore serials(run.fs, run.reporter, run.clock);  // MSGID serials, read when first needed
  for (const FindArea& area : run.config.findareas) {
    Status st =
        ScanFindArea(area, run.config, run.fileAreas, run.fs, run.reporter, serials, run.clock, run.preview);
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
  SerialStore serials(run.fs, run.reporter, run.clock);  // MSGID serials, read when first needed
  for (NewFilesArea& area : areas) {
    Status st =
        AnnounceNewFiles(area, run.config, run.fileAreas, run.fs, run.reporter, serials, run.clock, run.preview);
    if (st.fatal()) return st;
  }
  if (run.preview) return Status::Ok();
  return WriteTimeStamps(areas, run.fs, run.reporter);
}

Status ListFiles(const Run& run) {
  run.reporter.Out("■ Running Filelist generator mode\n");
  run.reporter.WriteLog('*', "Running Filelist generator mode");
  return WriteFileListings(run.config, run.fileAreas, run.fs, run.reporter, run.clock, run.preview);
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
// *skipped counts what was left out for a drive without a directory.
Status ConfigureAndRun(RunMode mode, Reporter& reporter, FileSystem& fs, const Clock& clock, int* skipped,
                       const Preview* preview = nullptr) {
  LoadedConfig loaded = LoadConfiguration(reporter, clock);
  if (!loaded.status.ok()) return loaded.status;
  Config& config = loaded.config;
  std::optional<std::string> areafile = MapAreaFile(config, reporter);
  if (!areafile) return Status::Fatal();
  AreaSetup setup = ReadAreaSetup(*areafile, config.maxseclevel, reporter);
  if (!setup.status.ok()) return setup.status;
  *skipped = MapRunPaths(mode, config, setup.areas, reporter);
  return RunTheMode(mode, Run{config, setup.areas, fs, reporter, clock, preview});
}

// Takes the run lock; on failure, its console and log lines and the exit
// status. The log is opened for the one line only.
std::optional<int> LockTheDirectory(const CommandLine& cl, Reporter& reporter, LogFile& log, RunLock* held) {
  LockAttempt lock = TakeRunLock(kRunLockName, cl.waitSeconds, [&] {
    reporter.Out("■ Another Kelto run is busy in this directory; waiting up to %d seconds\n", cl.waitSeconds);
  });
  switch (lock.result) {
    case LockAttempt::Result::kLocked:
      *held = std::move(lock.lock);
      return std::nullopt;
    case LockAttempt::Result::kTimedOut:
      reporter.Say(LineKind::kError, "■ Error : Another Kelto run still holds %s after %d seconds; giving up\n",
                   kRunLockName, cl.waitSeconds);
      log.Open(kLogFile);
      reporter.WriteLog('!', "Gave up after %d seconds waiting for another run (%s)", cl.waitSeconds, kRunLockName);
      return kExitLockTimeout;
    case LockAttempt::Result::kFailed: break;
  }
  reporter.Say(LineKind::kError, "■ Error : Can't lock %s (%s)\n", kRunLockName, lock.reason.c_str());
  log.Open(kLogFile);
  reporter.WriteLog('!', "Could not lock %s (%s)", kRunLockName, lock.reason.c_str());
  return kExitFailed;
}

// Removes what a killed run left in the run directory (KELTO.NFA, the
// listings, the serial file: their temporary files). Under the run lock, so
// no other run is writing them.
void SweepRunDirectory(FileSystem& fs, Reporter& reporter) {
  char cwd[PATH_MAX];
  SweepStaleTemporaries(fs, getcwd(cwd, sizeof cwd) ? cwd : ".", reporter);
}

// One run in the run directory, under its lock.
int RunInDirectory(const CommandLine& cl, const ConsoleOutput& console, FileSystem& fs) {
  LogFile log;
  RunReporter reporter(console, log, cl.quiet);
  const Clock clock = SystemClock();
  RunLock held;
  if (std::optional<int> failed = LockTheDirectory(cl, reporter, log, &held)) {
    console.Flush();
    return *failed;
  }

  if (!log.Open(kLogFile)) {
    reporter.Say(LineKind::kWarning, "■ Warning : Can't open KELTO.LOG, running without a log\n");
  }
  log.WriteEmptyLine();
  reporter.WriteLog(' ', "Keltora File Finder %s", kVersion);
  SweepRunDirectory(fs, reporter);
  PrintBanner(reporter);
  WarnOfStrayWords(cl, reporter);

  int skipped = 0;
  Status status = ConfigureAndRun(cl.mode, reporter, fs, clock, &skipped);
  if (status.fatal()) {
    console.Flush();
    return kExitFailed;  // the log closes as it goes out of scope: its lines reach the file
  }
  reporter.Out("■ Done. CU!\n");
  reporter.WriteLog(' ', "End, Kelto v%s", kVersion);
  console.Flush();
  if (!log.Close()) return kExitLogNotClosed;
  return skipped > 0 ? kExitFailed : kExitDone;
}

// A dry run: the run's own steps through a file system that refuses every
// change, each message shown instead of posted. No lock (it would be a
// file), no log, nothing swept or created.
int RunDry(const CommandLine& cl, const ConsoleOutput& console) {
  LogFile none;
  RunReporter reporter(console, none, cl.quiet);
  ReadOnlyFileSystem readOnly;
  const Preview preview{cl.verbose};
  PrintBanner(reporter);
  reporter.Out("■ Dry run: nothing is written\n");
  WarnOfStrayWords(cl, reporter);
  int skipped = 0;
  Status status = ConfigureAndRun(cl.mode, reporter, readOnly, SystemClock(), &skipped, &preview);
  if (status.fatal()) {
    console.Flush();
    return kExitFailed;
  }
  reporter.Out("■ Dry run done; nothing was written\n");
  console.Flush();
  return skipped > 0 ? kExitFailed : kExitDone;
}

}  // namespace

RunMode ChooseRunMode(int argc, const char* const* argv) {
  if (argc == 2) {
    if (EqualNoCase(argv[1], "/NFA")) return RunMode::kNewFilesAnnouncement;
    if (EqualNoCase(argv[1], "/ALL")) return RunMode::kFileListGenerator;
  }
  return RunMode::kFileFinder;
}

int RunKelto(int argc, const char* const* argv, FileSystem& fs) {
  CommandLine cl = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (cl.action) {
    case CommandLine::Action::kHelp:
      std::fputs(UsageText().c_str(), stdout);
      return kExitDone;
    case CommandLine::Action::kVersion:
      std::fputs(VersionText().c_str(), stdout);
      return kExitDone;
    case CommandLine::Action::kUsageError:
      std::fprintf(stderr, "kelto: %s\n%s", cl.error.c_str(), UsageText().c_str());
      return kExitUsage;
    case CommandLine::Action::kRun: break;
  }
  ConsoleOutput console = ConsoleOutput::ForStandardOutput(cl.utf8);
  if (cl.dir && chdir(cl.dir->c_str()) != 0) {
    LogFile none;  // the log belongs to the directory that is not there
    RunReporter reporter(console, none, cl.quiet);
    reporter.Say(LineKind::kError, "■ Error : Can't change to directory %s (%s)\n", cl.dir->c_str(),
                 std::strerror(errno));
    console.Flush();
    return kExitFailed;
  }
  if (!cl.utf8 && ConsoleCharsetOfControlFile() == Charset::kUtf8) console = ConsoleOutput(true);
  if (cl.check) return RunCheck(cl, console);
  if (cl.dryRun) return RunDry(cl, console);
  return RunInDirectory(cl, console, fs);
}

}  // namespace kelto
