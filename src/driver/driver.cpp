#include "driver/driver.h"

#include <limits.h>
#include <sys/stat.h>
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
#include "common/dospath.h"
#include "common/file.h"
#include "common/readonly_fs.h"
#include "common/tempname.h"
#include "common/text.h"
#include "common/version.h"
#include "config/controlfile.h"
#include "driver/areafile_hint.h"
#include "driver/arealock.h"
#include "driver/busyfile.h"
#include "driver/check.h"
#include "driver/cmdline.h"
#include "driver/console.h"
#include "driver/flocks.h"
#include "driver/log.h"
#include "driver/run_reporter.h"
#include "driver/runlock.h"
#include "driver/runpaths.h"
#include "driver/echotoss.h"
#include "driver/selection.h"
#include "filebase/areasetup.h"
#include "finder/scanner.h"
#include "listings/listings.h"

namespace kelto {
namespace {


// What a run counts towards its exit status.
struct RunCounts {
  int skipped = 0;             // left out for a drive without a directory
  int areasWaitedOut = 0;      // left out because another run held them too long
  bool busyTimedOut = false;   // a busy file stayed for the whole wait
  bool noControlFile = false;  // Kelto.Ctl could not be read: no BBS of Kelto's here
};

// What every mode works with.
struct Run {
  const Config& config;
  const FileAreas& fileAreas;
  long aboveLevel;  // file areas the area setup left out for their level
  FileSystem& fs;
  Reporter& reporter;
  const Clock& clock;
  int waitSeconds;
  RunCounts& counts;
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
  reporter.WriteWarning("Unknown run mode '%s', running the file finder", cl.strayWords.c_str());
}

// Takes the area from every other Kelto run, waiting for one that has it;
// after the wait, its lines, and the area is left out. A dry run takes no
// lock (a lock is a file).
AreaLockAttempt LockArea(const Run& run, const std::string& basename, uint8_t msgtype) {
  if (run.preview) return {};
  AreaLockAttempt lock = TakeAreaLock(run.fs, basename, msgtype, run.waitSeconds, [&] {
    run.reporter.Out("■ Another Kelto run is busy in area %s; waiting up to %d seconds\n", basename.c_str(),
                     run.waitSeconds);
  });
  if (lock.status.timedOut()) {
    run.reporter.Say(LineKind::kError, "■ Error : Another Kelto run still holds area %s after %d seconds; "
                     "area skipped\n", basename.c_str(), run.waitSeconds);
    run.reporter.WriteLog('!', "Gave up after %d seconds waiting for another run in area %s; area skipped",
                          run.waitSeconds, basename.c_str());
    ++run.counts.areasWaitedOut;
  }
  return lock;
}

// An area that searches no file area is a configuration error: its lines,
// and the area is left alone (its requests stay unmarked, its stamp stays).
template <typename Area>
bool SearchesNothing(const Run& run, const Area& area, const char* what, const char* outcome) {
  const AreaSelection s =
      SelectFileAreas(area.areapatterns, area.group, run.fileAreas, run.aboveLevel, run.config.maxseclevel);
  if (!s.areas.empty()) return false;
  run.reporter.Say(LineKind::kError, "■ Error : %s %s searches no file area: %s; %s\n", what,
                   area.basename.c_str(), s.whyNone.c_str(), outcome);
  run.reporter.WriteLog('!', "%s %s searches no file area: %s; %s", what, area.basename.c_str(),
                        s.whyNone.c_str(), outcome);
  return true;
}

// Tells the tosser, through the export list of `echotosslog`, of the echo
// areas written into since the last call (*told tags were listed before):
// after each area, so that a run killed later has listed what it wrote.
// A list that cannot be written fails the run; the messages stay written.
void ListWrittenEchoAreas(const Run& run, const WrittenMessages& written, size_t* told) {
  const std::vector<std::string>& tags = written.echoTags();
  if (run.config.echotosslog.empty() || run.preview || *told >= tags.size()) return;
  const std::vector<std::string> fresh(tags.begin() + static_cast<std::ptrdiff_t>(*told), tags.end());
  *told = tags.size();
  const std::string& path = run.config.echotosslog;
  const Status st = AppendEchoTags(run.fs, path, fresh);
  std::string names;
  for (const std::string& tag : fresh) names.append(names.empty() ? "" : " ").append(tag);
  if (st.ok()) {
    run.reporter.WriteLog('-', "Listed for export in %s: %s", path.c_str(), names.c_str());
    return;
  }
  run.reporter.Say(LineKind::kError, "■ Error : Can't list %s for export in %s\n", names.c_str(), path.c_str());
  run.reporter.WriteLog('!', "Could not list %s for export in %s", names.c_str(), path.c_str());
  run.reporter.Cause(path, st);
}

// Every find area, in the order of the list; a fatal fault ends the scan.
Status FindFiles(const Run& run) {
  run.reporter.Out("■ Running VeduDedier mode\n");
  run.reporter.WriteLog('*', "Running VeduDedier mode");
  SerialStore serials(run.fs, run.reporter, run.clock);  // MSGID serials, read when first needed
  WrittenMessages written;
  size_t told = 0;
  for (const FindArea& area : run.config.findareas) {
    if (SearchesNothing(run, area, "Find area", "its requests are left unanswered")) continue;
    const AreaLockAttempt lock = LockArea(run, area.basename, area.msgtype);
    if (lock.status.timedOut()) continue;
    Status st = ScanFindArea(area, run.config, run.fileAreas, run.fs, run.reporter, serials, written, run.clock,
                             run.preview, LockRetryWithin(run.waitSeconds));
    ListWrittenEchoAreas(run, written, &told);
    if (st.fatal()) return st;
  }
  if (!run.config.netmailrequests) return Status::Ok();
  if (run.config.netmail.empty()) {
    run.reporter.Say(LineKind::kError, "■ Error : netmailrequests without a netmail line, netmail not scanned\n");
    run.reporter.WriteLog('!', "netmailrequests without a netmail line, netmail not scanned");
    return Status::Ok();
  }
  const FindArea netmail = NetmailRequestArea(run.config);
  const AreaLockAttempt lock = LockArea(run, netmail.basename, netmail.msgtype);
  if (lock.status.timedOut()) return Status::Ok();
  return ScanNetmailRequests(run.config, run.fileAreas, run.fs, run.reporter, serials, written, run.clock,
                             run.preview, LockRetryWithin(run.waitSeconds));
}

// A KELTO.NFA that cannot be written holds back every announcement of the
// run, with its lines.
void HoldBackUnrecordable(Reporter& reporter, const Status& why) {
  reporter.Say(LineKind::kError, "■ Announcements held back: KELTO.NFA cannot be written\n");
  reporter.WriteLog('!', "Announcements held back: %s cannot be written", kTimeStampFile);
  reporter.Cause(kTimeStampFile, why);
}

// The areas' stamps are the one thing a run changes: read from KELTO.NFA,
// moved on by each announcement and written back as soon as one moved, so
// that a run killed later posts none of the announcements already written
// again; written once more after the last area when the file does not hold
// them yet.
Status AnnounceFiles(const Run& run) {
  std::vector<NewFilesArea> areas = run.config.newfilesareas;
  const Status read = ReadTimeStamps(areas, run.fs, run.reporter);
  run.reporter.Out("■ Running Newfiles announcement mode\n");
  run.reporter.WriteLog('*', "Running Newfiles announcement");
  if (!read.ok()) {
    run.reporter.Say(LineKind::kError, "■ Announcements held back: KELTO.NFA could not be read\n");
    run.reporter.WriteLog('!', "Announcements held back: %s could not be read", kTimeStampFile);
    return read;
  }
  // Nothing is posted that could not be recorded: the next run would post
  // it again.
  if (Status writable = run.preview ? Status::Ok() : CheckTimeStampsWritable(run.fs); !writable.ok()) {
    HoldBackUnrecordable(run.reporter, writable);
    return Status::Failed();
  }
  SerialStore serials(run.fs, run.reporter, run.clock);  // MSGID serials, read when first needed
  WrittenMessages messages;
  size_t told = 0;
  bool written = false;  // KELTO.NFA was written (or tried) since the last stamp moved
  Status stored = Status::Ok();
  for (NewFilesArea& area : areas) {
    if (!stored.ok()) {
      // The stamp of an announcement just posted could not be written: the
      // areas after it wait for a run that can record theirs.
      run.reporter.Say(LineKind::kError, "■ Announcement in %s held back: KELTO.NFA cannot be written\n",
                       area.basename.c_str());
      run.reporter.WriteLog('!', "Announcement in area %s held back: %s cannot be written", area.basename.c_str(),
                            kTimeStampFile);
      continue;
    }
    if (SearchesNothing(run, area, "New-files area", "nothing announced")) continue;
    const AreaLockAttempt lock = LockArea(run, area.basename, area.msgtype);
    if (lock.status.timedOut()) continue;  // its stamp stays
    const int32_t before = area.timestamp;
    Status st = AnnounceNewFiles(area, run.config, run.fileAreas, run.fs, run.reporter, serials, messages,
                                 run.clock, run.preview, LockRetryWithin(run.waitSeconds));
    ListWrittenEchoAreas(run, messages, &told);
    if (st.fatal()) return st;
    if (area.timestamp != before && !run.preview) {
      stored = WriteTimeStamps(areas, run.fs, run.reporter);
      written = true;
    }
  }
  if (run.preview) return Status::Ok();  // a dry run's stamps moved in memory only
  return written ? stored : WriteTimeStamps(areas, run.fs, run.reporter);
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

// Waits for the busy files of the control file and holds them; fatal, after
// its lines, when one stays for the whole wait or cannot be made.
Status HoldBusyFiles(const Config& config, const Run& run, BusyFiles* busy) {
  std::optional<std::vector<std::string>> paths = MapBusyFiles(run.fs, config, run.reporter);
  if (!paths) return Status::Fatal();
  Reporter& r = run.reporter;
  BusyWatch watch;
  watch.onWait = [&](const std::string& path) {
    r.Out("■ Busy file %s exists; waiting up to %d seconds\n", path.c_str(), run.waitSeconds);
  };
  watch.onTakeOver = [&](const std::string& path, pid_t killed) {
    r.Say(LineKind::kWarning, "■ Warning : Took over busy file %s left by a killed Kelto run (process %ld)\n",
          path.c_str(), static_cast<long>(killed));
    r.WriteWarning("Took over busy file %s left by killed Kelto run %ld", path.c_str(), static_cast<long>(killed));
  };
  BusyAttempt a = TakeBusyFiles(*paths, run.waitSeconds, run.fs, watch, busy);
  if (a.status.ok()) return Status::Ok();
  if (a.status.timedOut()) {
    r.Say(LineKind::kError, "■ Error : Busy file %s still exists after %d seconds; giving up\n", a.path.c_str(),
          run.waitSeconds);
    r.WriteLog('!', "Gave up after %d seconds waiting for busy file %s", run.waitSeconds, a.path.c_str());
    run.counts.busyTimedOut = true;
    return Status::Fatal();
  }
  r.Say(LineKind::kError, "■ Error : Can't create busy file %s (%s)\n", a.path.c_str(), a.status.reason().c_str());
  r.WriteLog('!', "Could not create busy file %s (%s)", a.path.c_str(), a.status.reason().c_str());
  return Status::Fatal();
}

// Takes the `flock` paths and holds them; fatal, after its lines, when one
// stays held for the whole wait or cannot be opened.
Status HoldFlocks(const Config& config, const Run& run, std::vector<RunLock>* held) {
  std::optional<std::vector<std::string>> paths = MapRunFiles(run.fs, config, config.flocks, run.reporter);
  if (!paths) return Status::Fatal();
  Reporter& r = run.reporter;
  FlockAttempt a = TakeFlocks(run.fs, *paths, run.waitSeconds, [&](const std::string& path) {
    r.Out("■ Lock %s is held by another program; waiting up to %d seconds\n", path.c_str(), run.waitSeconds);
  }, held);
  if (a.status.ok()) return Status::Ok();
  if (a.status.timedOut()) {
    r.Say(LineKind::kError, "■ Error : Lock %s is still held after %d seconds; giving up\n", a.path.c_str(),
          run.waitSeconds);
    r.WriteLog('!', "Gave up after %d seconds waiting for the lock on %s", run.waitSeconds, a.path.c_str());
    run.counts.busyTimedOut = true;
    return Status::Fatal();
  }
  r.Say(LineKind::kError, "■ Error : Can't lock %s (%s)\n", a.path.c_str(), a.status.reason().c_str());
  r.WriteLog('!', "Could not lock %s (%s)", a.path.c_str(), a.status.reason().c_str());
  return Status::Fatal();
}

// Configuration, area setup and the mode; fatal when one of them is. The
// `flock` locks and the busy files are held around a mode that works in
// message areas, but for a dry run, which makes none.
Status ConfigureAndRun(const CommandLine& cl, const ControlFileText& ctl, Reporter& reporter, FileSystem& fs,
                       const Clock& clock, RunCounts& counts, const Preview* preview = nullptr) {
  LoadedConfig loaded = LoadConfiguration(fs, ctl, reporter, clock);
  counts.noControlFile = loaded.noControlFile;
  if (!loaded.status.ok()) return loaded.status;
  Config& config = loaded.config;
  std::optional<std::string> areafile = MapAreaFile(fs, config, reporter);
  if (!areafile) return Status::Fatal();
  AreaSetup setup = ReadAreaSetup(fs, *areafile, config.maxseclevel, reporter);
  if (!setup.status.ok()) {
    HintAtNewerAreaFiles(fs, *areafile, reporter);
    return setup.status;
  }
  counts.skipped = MapRunPaths(fs, cl.mode, config, setup.areas, reporter);
  const Run run{config, setup.areas, setup.aboveLevel, fs, reporter, clock, cl.waitSeconds, counts, preview};
  std::vector<RunLock> flocks;
  if (cl.mode != RunMode::kFileListGenerator && !config.flocks.empty() && !preview) {
    Status held = HoldFlocks(config, run, &flocks);
    if (!held.ok()) return held;
  }
  BusyFiles busy(fs);
  if (cl.mode != RunMode::kFileListGenerator && !config.busyfiles.empty() && !preview) {
    Status held = HoldBusyFiles(config, run, &busy);
    if (!held.ok()) return held;
  }
  return RunTheMode(cl.mode, run);
}

// Takes the run lock; on failure, its console and log lines and the exit
// status. The log is opened for the one line only.
std::optional<int> LockTheDirectory(const CommandLine& cl, FileSystem& fs, Reporter& reporter, LogFile& log,
                                   RunLock* held) {
  LockAttempt lock = TakeRunLock(fs, kRunLockName, cl.waitSeconds, [&] {
    reporter.Out("■ Another Kelto run is busy in this directory; waiting up to %d seconds\n", cl.waitSeconds);
  });
  if (lock.status.ok()) {
    *held = std::move(lock.lock);
    return std::nullopt;
  }
  if (lock.status.timedOut()) {
    reporter.Say(LineKind::kError, "■ Error : Another Kelto run still holds %s after %d seconds; giving up\n",
                 kRunLockName, cl.waitSeconds);
    log.Open(kLogFile);
    reporter.WriteLog('!', "Gave up after %d seconds waiting for another run (%s)", cl.waitSeconds, kRunLockName);
    return kExitLockTimeout;
  }
  reporter.Say(LineKind::kError, "■ Error : Can't lock %s (%s)\n", kRunLockName, lock.status.reason().c_str());
  log.Open(kLogFile);
  reporter.WriteLog('!', "Could not lock %s (%s)", kRunLockName, lock.status.reason().c_str());
  return kExitFailed;
}

// Removes what a killed run left in the run directory (KELTO.NFA, the
// listings, the serial file: their temporary files). Under the run lock, so
// no other run is writing them.
void SweepRunDirectory(FileSystem& fs, Reporter& reporter) {
  char cwd[PATH_MAX];
  SweepStaleTemporaries(fs, getcwd(cwd, sizeof cwd) ? cwd : ".", reporter);
}

// The log cannot say that its own lines were lost: the console does.
void ReportLostLogLines(const LogFile& log, Reporter& reporter) {
  if (log.lostLines() == 0) return;
  const char* why = log.lostError() != 0 ? std::strerror(log.lostError()) : "short write";
  reporter.Say(LineKind::kError, "■ Error : %d lines could not be written to KELTO.LOG (%s)\n", log.lostLines(),
               why);
}

// One run in the run directory, under its lock.
int RunInDirectory(const CommandLine& cl, const ControlFileText& ctl, const ConsoleOutput& console, FileSystem& fs) {
  LogFile log(fs);
  RunReporter reporter(console, log, cl.quiet);
  const Clock clock = ClockOf(fs);
  RunLock held;
  struct stat lockFile;
  const bool lockWasThere = fs.StatLink(kRunLockName, &lockFile).ok();
  if (std::optional<int> failed = LockTheDirectory(cl, fs, reporter, log, &held)) {
    console.Flush();
    return *failed;
  }

  // A run without its log goes on, but fails: cron is to hear of it.
  const bool logOpen = log.Open(kLogFile);
  if (!logOpen) {
    reporter.Say(LineKind::kWarning, "■ Warning : Can't open KELTO.LOG, running without a log (%s)\n",
                 log.openFailure().reason().c_str());
  }
  log.WriteEmptyLine();
  reporter.WriteLog(' ', "Keltora File Finder %s", kVersion);
  SweepRunDirectory(fs, reporter);
  PrintBanner(reporter);
  WarnOfStrayWords(cl, reporter);

  RunCounts counts;
  Status status = ConfigureAndRun(cl, ctl, reporter, fs, clock, counts);
  if (status.fatal()) {
    // A directory without Kelto.Ctl is left as it was found, but for the log.
    if (counts.noControlFile && !lockWasThere) (void)fs.Unlink(kRunLockName);
    ReportLostLogLines(log, reporter);
    console.Flush();
    // The log closes as it goes out of scope: its lines reach the file.
    return counts.busyTimedOut ? kExitLockTimeout : kExitFailed;
  }
  reporter.Out("■ Done. CU!\n");
  reporter.WriteLog(' ', "End, Kelto v%s", kVersion);
  ReportLostLogLines(log, reporter);
  const bool closed = log.Close();
  if (!closed && log.lostLines() == 0) {
    reporter.Say(LineKind::kError, "■ Error : Can't close KELTO.LOG (%s)\n", std::strerror(errno));
  }
  console.Flush();
  if (!closed) return kExitLogNotClosed;
  // An area another run held too long is told apart (status 3); any other
  // failure the run logged makes it 1.
  if (!logOpen || counts.skipped > 0 || reporter.failures() > counts.areasWaitedOut) return kExitFailed;
  return counts.areasWaitedOut > 0 ? kExitLockTimeout : kExitDone;
}

// A dry run: the run's own steps through the run's file system wrapped in
// one that refuses every change, each message shown instead of posted. No
// lock (it would be a file), no log, nothing swept or created.
int RunDry(const CommandLine& cl, const ControlFileText& ctl, const ConsoleOutput& console, FileSystem& fs) {
  ReadOnlyFileSystem readOnly(fs);
  LogFile none(readOnly);  // never opened
  RunReporter reporter(console, none, cl.quiet);
  const Preview preview{cl.verbose};
  PrintBanner(reporter);
  reporter.Out("■ Dry run: nothing is written\n");
  WarnOfStrayWords(cl, reporter);
  RunCounts counts;
  Status status = ConfigureAndRun(cl, ctl, reporter, readOnly, ClockOf(readOnly), counts, &preview);
  if (status.fatal()) {
    console.Flush();
    return kExitFailed;
  }
  reporter.Out("■ Dry run done; nothing was written\n");
  console.Flush();
  // A failure a run would log (without a log here) fails the dry run too.
  return counts.skipped > 0 || reporter.failures() > 0 ? kExitFailed : kExitDone;
}

// `--clear-busy`: removes the busy files of Kelto.Ctl that a killed run
// left, so that the tosser an event script runs next (or the one that
// waits while the unit of a killed run stops) need not wait for the next
// Kelto run. No banner and no run lock: a live run holds its files
// locked, and they stay.
int ClearLeftBusyFiles(const CommandLine& cl, const ControlFileText& ctl, const ConsoleOutput& console,
                       FileSystem& fs) {
  LogFile log(fs);
  RunReporter reporter(console, log, cl.quiet);
  LoadedConfig loaded = LoadConfiguration(fs, ctl, reporter, ClockOf(fs));
  std::optional<std::vector<std::string>> paths;
  if (loaded.status.ok()) paths = MapBusyFiles(fs, loaded.config, reporter);
  if (!paths) {
    console.Flush();
    return kExitFailed;
  }
  bool logOpen = false;
  for (const std::string& path : *paths) {
    const std::optional<pid_t> killed = RemoveLeftBusyFile(fs, path);
    if (!killed) continue;
    if (!logOpen) logOpen = log.Open(kLogFile);
    reporter.Say(LineKind::kWarning, "■ Removed busy file %s left by a killed Kelto run (process %ld)\n",
                 path.c_str(), static_cast<long>(*killed));
    reporter.WriteWarning("Removed busy file %s left by killed Kelto run %ld", path.c_str(),
                          static_cast<long>(*killed));
  }
  const bool closed = !logOpen || log.Close();
  console.Flush();
  return closed ? kExitDone : kExitLogNotClosed;
}

}  // namespace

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
    LogFile none(fs);  // the log belongs to the directory that is not there, and is never opened
    RunReporter reporter(console, none, cl.quiet);
    reporter.Say(LineKind::kError, "■ Error : Can't change to directory %s (%s)\n", cl.dir->c_str(),
                 std::strerror(errno));
    console.Flush();
    return kExitFailed;
  }
  // Read once: a first look at its `consolecharset` sets the console before
  // the run prints anything, and the same bytes are the run's configuration.
  const ControlFileText ctl = ReadControlFileText(fs);
  if (!cl.utf8 && ctl.bytes && ConsoleCharsetOfText(*ctl.bytes) == Charset::kUtf8) console = ConsoleOutput(true);
  if (cl.check) return RunCheck(cl, ctl, console, fs);
  if (cl.clearBusy) return ClearLeftBusyFiles(cl, ctl, console, fs);
  if (cl.dryRun) return RunDry(cl, ctl, console, fs);
  return RunInDirectory(cl, ctl, console, fs);
}

}  // namespace kelto
