#include "driver/check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "announce/timestamps.h"
#include "common/clock.h"
#include "common/dospath.h"
#include "compose/serials.h"
#include "compose/message.h"
#include "config/controlfile.h"
#include "config/rules.h"
#include "driver/areafile_hint.h"
#include "driver/log.h"
#include "driver/run_reporter.h"
#include "driver/runlock.h"
#include "driver/selection.h"
#include "filebase/areasetup.h"
#include "filebase/compiled.h"
#include "filebase/filesbbs.h"
#include "msgbase/area_type.h"
#include "msgbase/message_area.h"

namespace kelto {
namespace {

struct Checker {
  FileSystem& fs;
  Reporter& r;
  const DriveMap& drives;
  int problems = 0;
  int notes = 0;

  void Problem(const std::string& text) {
    ++problems;
    r.Say(LineKind::kWarning, "■ Problem : %s\n", text.c_str());
  }
  // Worth knowing and not wrong: the check still passes.
  void Note(const std::string& text) {
    ++notes;
    r.Out("■ Note : %s\n", text.c_str());
  }
  // One line per area: what it is, its path as written and where it resolves.
  void Resolved(const std::string& what, const std::string& path, const std::string& resolved) {
    r.Out("  %-24s %s -> %s\n", what.c_str(), path.c_str(), resolved.c_str());
  }
  // The path of this system, case resolved; nothing (a problem) for a drive
  // without a `drive` line.
  // A file area's path (absentToo) on a drive whose directory is not there
  // is taken under that directory, where a run finds its files absent.
  std::optional<std::string> Map(const std::string& what, const std::string& path, bool absentToo = false) {
    MappedPath m = MapDrive(fs, drives, path);
    if (m.unmappedDrive && absentToo && !m.absentPath.empty()) return Absolute(m.absentPath);
    if (m.unmappedDrive && !m.absentDir.empty()) {
      Problem(what + ": " + path + " is on drive " + m.unmappedDrive + ":, which is mapped to " + m.absentDir +
              ", which is not there");
      return std::nullopt;
    }
    if (m.unmappedDrive) {
      Problem(what + ": " + path + " is on drive " + m.unmappedDrive + ":, which has no drive line");
      return std::nullopt;
    }
    return Absolute(ResolveDosPath(fs, m.path));
  }
  // A path of the run directory shown from the root.
  static std::string Absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
  }
};

bool IsSquishBase(FileSystem& fs, const std::string& mapped) {
  return IsRegularFile(fs, ResolveDosPath(fs, mapped + ".sqd")) && IsRegularFile(fs, ResolveDosPath(fs, mapped + ".sqi"));
}

// A Squish base is opened as a run opens it, its index judged under the
// lock: damage is a problem, and so is a lock another program keeps.
// True when it named a problem.
bool CheckSquishBase(Checker& c, const std::string& what, const std::string& path, const std::string& mapped,
                     uint8_t typeCode) {
  OpenedArea opened = OpenMessageArea(c.fs, mapped, typeCode, OpenMode::kExisting);
  if (opened.area) return false;
  if (opened.status.refused()) {
    c.Problem(what + ": message base " + path + " " + opened.status.reason());
    return true;
  }
  if (Unusable(opened.status)) {
    c.Problem(what + ": message base " + path + " is damaged (" + opened.status.reason() + ")");
    return true;
  }
  if (opened.status.timedOut()) {
    c.Problem(what + ": message base " + path + " " + opened.status.reason());
    return true;
  }
  return false;
}

// Whether either file of a Squish pair is there in any form (a FIFO or a
// directory in its place included).
bool SquishFileThere(FileSystem& fs, const std::string& mapped) {
  return Exists(fs, ResolveDosPath(fs, mapped + ".sqd")) || Exists(fs, ResolveDosPath(fs, mapped + ".sqi"));
}

// The error number (as for strerror) that keeps the user the check runs as
// from using path as mode says (as for access(2)); 0 when nothing does.
int Denied(FileSystem& fs, const std::string& path, int mode) {
  const Status may = fs.Access(path, mode);
  return may.ok() ? 0 : may.error();
}

// What a run writes in place: the user the check runs as may write it.
void CheckWritable(Checker& c, const std::string& what, const std::string& shown, const std::string& path) {
  if (const int e = Denied(c.fs, path, W_OK); e != 0) {
    c.Problem(what + ": " + shown + " cannot be written: " + std::strerror(e));
  }
}

// The directory nearest above path that is there ("." for a relative path
// none of whose directories is).
std::string ExistingParent(FileSystem& fs, std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  for (;;) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    path.resize(slash == 0 ? 1 : slash);
    if (Exists(fs, path) || path == "/") return path;
  }
}

// What a run creates at path (a message area, a file): the nearest
// directory above it that is there is a directory the user may write in.
void CheckCreatable(Checker& c, const std::string& what, const std::string& shown, const std::string& path) {
  const std::string parent = ExistingParent(c.fs, path);
  if (!IsDirectory(c.fs, parent)) {
    c.Problem(what + ": " + shown + " cannot be created: " + parent + " is not a directory");
  } else if (const int e = Denied(c.fs, parent, W_OK | X_OK); e != 0) {
    c.Problem(what + ": " + shown + " cannot be created: " + parent + " cannot be written (" + std::strerror(e) +
              ")");
  }
}

// Whether a run makes a missing message area (find and new-files areas) or
// fails on it (reply and netmail areas).
enum class Missing { kCreated, kFails };

// A message area of the given type code: there, and in that format.
void CheckMessageArea(Checker& c, const std::string& what, const std::string& path, uint8_t typeCode,
                      Missing missing) {
  if (path.empty()) return;  // a block without basename, reported with its line
  MappedPath m = MapDrive(c.fs, c.drives, path);
  std::optional<std::string> resolved = c.Map(what, path);
  if (!resolved) return;
  const bool squish = DecodeAreaType(typeCode).type.format == AreaFormat::kSquish;
  const bool isSquish = IsSquishBase(c.fs, m.path), isMsg = IsDirectory(c.fs, *resolved);
  if (squish && isSquish) {  // the base name as its .sqd file has it on disk
    std::string sqd = Checker::Absolute(ResolveDosPath(c.fs, m.path + ".sqd"));
    resolved = sqd.substr(0, sqd.size() - 4);
  }
  c.Resolved(what, path, *resolved + (squish ? " (Squish)" : " (*.MSG)"));
  if (squish && isSquish) {  // a pair the user may not write is named so, not as damage
    const int before = c.problems;
    CheckWritable(c, what, path + ".sqd", ResolveDosPath(c.fs, m.path + ".sqd"));
    CheckWritable(c, what, path + ".sqi", ResolveDosPath(c.fs, m.path + ".sqi"));
    if (c.problems > before) return;
  }
  if (squish && (isSquish || SquishFileThere(c.fs, m.path)) && CheckSquishBase(c, what, path, m.path, typeCode)) {
    return;
  }
  if (!squish && isMsg) {
    // Behind a link another user could have planted, a run skips it.
    if (OpenedArea opened = OpenMessageArea(c.fs, m.path, typeCode, OpenMode::kExisting); opened.status.refused()) {
      c.Problem(what + ": message base " + path + " " + opened.status.reason());
      return;
    }
    CheckWritable(c, what, path, *resolved);
  }
  if (squish ? isSquish : isMsg) return;
  if (isSquish || isMsg) {
    c.Problem(what + ": " + path + " is a " + (isSquish ? "Squish" : "*.MSG") + " area, not " +
              (squish ? "Squish" : "*.MSG") + " as configured");
  } else if (missing == Missing::kCreated) {
    c.Note(what + ": message base " + path + " does not exist yet; a run creates it");
    CheckCreatable(c, what, path, *resolved);
  } else {
    c.Problem(what + ": message base " + path + " does not exist");
  }
}

// The file areas a find or new-files area searches, on a line of their own;
// a problem when there are none. Nothing before the area setup was read.
template <typename Area>
void CheckSelection(Checker& c, const std::string& what, const Area& a, const Config& config,
                    const AreaSetup* setup) {
  if (!setup) return;
  const AreaSelection s =
      SelectFileAreas(a.areapatterns, a.group, setup->areas, setup->aboveLevel, config.maxseclevel);
  c.r.Out("  %-24s %s\n", what.c_str(), DescribeSelection(s).c_str());
  if (s.areas.empty()) c.Problem(what + " searches no file area: " + s.whyNone);
}

void CheckFindAreas(Checker& c, const Config& config, const AreaSetup* setup) {
  bool netmailChecked = false;
  for (auto a = config.findareas.rbegin(); a != config.findareas.rend(); ++a) {  // in file order
    const std::string what = "findarea " + (a->name.empty() ? a->basename : a->name);
    CheckMessageArea(c, what, a->basename, a->msgtype, Missing::kCreated);
    CheckSelection(c, what, *a, config, setup);
    if (a->replymode == ReplyMode::kToReplyArea) {
      CheckMessageArea(c, what + " replies", a->replyarea, a->replyatype, Missing::kFails);
    }
    if (a->replymode != ReplyMode::kNetmail) continue;
    if (config.netmail.empty()) {
      c.Problem(what + " replies by netmail, but there is no netmail line");
    } else if (!netmailChecked) {
      CheckMessageArea(c, "netmail", config.netmail, config.netmailtype, Missing::kFails);
      netmailChecked = true;
    }
  }
  if (config.netmailrequests && config.netmail.empty()) {
    c.Problem("netmailrequests, but there is no netmail line");
  } else if (config.netmailrequests && !netmailChecked) {
    CheckMessageArea(c, "netmail", config.netmail, config.netmailtype, Missing::kCreated);
  }
  for (auto a = config.newfilesareas.rbegin(); a != config.newfilesareas.rend(); ++a) {
    CheckMessageArea(c, "newfilesarea", a->basename, a->msgtype, Missing::kCreated);
    CheckSelection(c, "newfilesarea", *a, config, setup);
  }
  const bool anyAge = std::any_of(config.findareas.begin(), config.findareas.end(),
                                  [&](const FindArea& a) { return LimitsOf(a, config).maxrequestage == 0; });
  if (anyAge) c.Note("maxrequestage is 0: every request not yet answered is answered, however old");
}

// One line for each limit of a find area that the rules of FILEFIND echoes
// raise or bound.
void ReportRaisedLimits(Checker& c, const Config& config, const Config& plain) {
  auto rule = [&](const std::string& text) { c.r.Out("■ Rule : %s\n", text.c_str()); };
  for (auto a = config.findareas.rbegin(); a != config.findareas.rend(); ++a) {
    const std::string what = "findarea " + (a->name.empty() ? a->basename : a->name);
    const FindLimits with = LimitsOf(*a, config), without = LimitsOf(*a, plain);
    auto change = [&](const char* name, int16_t from, int16_t to, const char* why) {
      if (from != to) rule(what + ": " + name + " " + std::to_string(from) + " becomes " + std::to_string(to) + why);
    };
    change("minsubs", without.minsubs, with.minsubs, " (terms of at least 3 characters)");
    change("minwild", without.minwild, with.minwild, " (terms of at least 3 characters)");
    change("maxrequestage", without.maxrequestage, with.maxrequestage, " (requests of at most 365 days)");
  }
}

// What `filefindrules` changes in this set-up, each change on a line.
void ReportFileFindRules(Checker& c, const Config& config) {
  if (!config.filefindrules) return;
  auto rule = [&](const std::string& text) { c.r.Out("■ Rule : %s\n", text.c_str()); };
  Config plain = config;
  plain.filefindrules = false;
  ReportRaisedLimits(c, config, plain);
  if (config.netmail.empty()) {
    rule("requests whose subject begins with % or ! are passed over: there is no netmail line");
  } else {
    rule("requests whose subject begins with % or ! are answered by netmail in " + config.netmail);
  }
  if (!config.msgid) rule("replies carry MSGID and REPLY lines");
  const HeaderFile header = LoadHeaderFile(config, c.fs);
  if (header.lines.size() > kEchoHeaderLines) {
    rule("headerfile " + config.headerfile + " has " + std::to_string(header.lines.size()) +
         " lines: echo replies carry the first 14 and a line that offers the rest by %ABOUT");
    // The line asks the caller for a netmail that only netmailrequests answers.
    if (!config.netmailrequests) {
      c.Note("%ABOUT by netmail, which echo replies offer, is not answered without netmailrequests");
    }
  }
  rule("a list over 10240 bytes goes out in parts of at most 8192 bytes");
  rule("a list over 32768 bytes is replaced in echo and reply areas by a note that the query was too ambiguous");
}

void CheckReadable(Checker& c, const std::string& what, const std::string& path, const std::string& resolved) {
  if (const int e = Denied(c.fs, resolved, R_OK); e != 0) {
    c.Problem(what + ": " + path + " cannot be read: " + std::strerror(e));
  }
}

// A compiled list that the runs would fail on: one that is there and no
// regular file (a FIFO), cannot be opened or read, or whose 68-byte records
// do not fill it; a missing one is no problem here.
void CheckCompiledList(Checker& c, const std::string& what, const std::string& filelistpath) {
  Result<CompiledFileListPtr> opened = OpenCompiledFileList(c.fs, filelistpath);
  if (opened || opened.status().notFound()) return;
  c.Problem(what + ": " + opened.status().path() + " " + opened.status().reason());
}

// Files that a file list names by full path on a drive without a drive
// line: the finder never finds them. One problem for each such drive of a
// list, with the first entry and how many there are.
void CheckListedDrives(Checker& c, const std::string& what, const FileArea& area, const std::string& list,
                       Charset charset) {
  FileListPtr entries = OpenFileList(c.fs, list, charset).value();
  if (!entries) return;
  struct Unmapped {
    std::string first;
    int count = 0;
  };
  std::array<Unmapped, 26> drives;
  FileListEntry e;
  while (NextFileListEntry(*entries, area, &e)) {
    const char letter = DriveLetterOf(e.path);
    if (letter == 0 || !FileListEntryHasDirectory(*entries)) continue;
    const MappedPath m = MapDrive(c.fs, c.drives, e.path);
    if (!m.unmappedDrive || !m.absentDir.empty()) continue;  // mapped, or on a CD that is not there
    Unmapped& u = drives[static_cast<size_t>(letter - 'A')];
    if (u.count++ == 0) u.first = e.path;
  }
  for (size_t i = 0; i < drives.size(); ++i) {
    if (drives[i].count == 0) continue;
    c.Problem(what + ": file list " + area.filelistpath + " names " + std::to_string(drives[i].count) +
              (drives[i].count == 1 ? " file" : " files") + " on drive " + static_cast<char>('A' + i) +
              ": (first " + drives[i].first + "), which has no drive line");
  }
}

void CheckFileAreas(Checker& c, const FileAreas& areas, Charset charset) {
  for (const FileArea& a : areas) {
    const std::string what = "file area " + a.name;
    std::optional<std::string> dir = c.Map(what, a.downloadpath, true);
    std::optional<std::string> list = c.Map(what, a.filelistpath, true);
    // A directory or list that is not there (a CD that is not mounted) is
    // an area whose files count as absent, which fails no run.
    struct stat st;
    if (dir) {
      c.Resolved(what, a.downloadpath, *dir);
      if (!IsDirectory(c.fs, *dir)) {
        c.Note(what + ": download directory " + a.downloadpath + " is not there; its files count as absent");
      } else {
        CheckReadable(c, what, "download directory " + a.downloadpath, *dir);
      }
    }
    if (!list) continue;
    if (!c.fs.StatPath(*list, &st).ok()) {
      c.Note(what + ": file list " + a.filelistpath + " is not there; the area lists no file");
    } else if (!S_ISREG(st.st_mode)) {
      c.Problem(what + ": file list " + a.filelistpath + " is not a regular file");
    } else {
      CheckReadable(c, what, "file list " + a.filelistpath, *list);
    }
    CheckCompiledList(c, what, *list);
    CheckListedDrives(c, what, a, *list, charset);
  }
}

void CheckTextFile(Checker& c, const char* what, const std::string& path) {
  if (path.empty()) return;
  std::optional<std::string> resolved = c.Map(what, path);
  if (!resolved) return;
  c.Resolved(what, path, *resolved);
  if (!IsRegularFile(c.fs, *resolved)) {
    c.Problem(std::string(what) + " " + path + " does not exist");
  } else {
    CheckReadable(c, what, path, *resolved);
  }
}

// The run directory's own files: the stamps and serials a run reads when
// they are there, and the log it appends to (or makes).
// A file of the run directory that a run reads and replaces as a whole
// (the stamps, the serials, the listings): when there, a regular file that
// can be read and is not read-only (a replaced file keeps its mode, and a
// read-only one is refused, also to root).
void CheckReplacedFile(Checker& c, const char* name, bool read) {
  struct stat st;
  if (Status look = c.fs.StatPath(name, &st); !look.ok()) {
    if (look.error() != ENOENT) c.Problem(std::string(name) + " cannot be read: " + std::strerror(look.error()));
    return;  // a run starts without it
  }
  if (!S_ISREG(st.st_mode)) {
    c.Problem(std::string(name) + " is not a regular file");
  } else if (const int e = read ? Denied(c.fs, name, R_OK) : 0; e != 0) {
    c.Problem(std::string(name) + " cannot be read: " + std::strerror(e));
  } else if ((st.st_mode & 0222) == 0) {
    c.Problem(std::string(name) + " is read-only");
  } else if (const int e = Denied(c.fs, name, W_OK); e != 0) {
    c.Problem(std::string(name) + " cannot be written: " + std::strerror(e));
  }
}

// The run directory's own files: the stamps and serials a run reads when
// they are there, the listings, the log it appends to (or makes), and the
// directory itself, where every run takes its lock.
void CheckRunFiles(Checker& c) {
  CheckReplacedFile(c, kTimeStampFile, true);
  CheckReplacedFile(c, kSerialFile, true);
  CheckReplacedFile(c, "ALLFILES.LST", false);
  CheckReplacedFile(c, "NEWFILES.LST", false);
  struct stat st;
  const bool there = c.fs.StatPath(kLogFile, &st).ok();
  if (there && S_ISDIR(st.st_mode)) {
    c.Problem(std::string(kLogFile) + " cannot be written: " + std::strerror(EISDIR));
  } else if (const int e = there ? Denied(c.fs, kLogFile, W_OK) : 0; e != 0) {
    c.Problem(std::string(kLogFile) + " cannot be written: " + std::strerror(e));
  }
  const bool lockThere = c.fs.StatLink(kRunLockName, &st).ok();
  if (lockThere && !S_ISREG(st.st_mode)) {
    c.Problem(std::string(kRunLockName) + " is not a regular file: a run cannot take its lock");
  } else if (const int e = lockThere ? Denied(c.fs, kRunLockName, W_OK) : 0; e != 0) {
    c.Problem(std::string(kRunLockName) + " cannot be written: " + std::strerror(e));
  }
  if (const int e = Denied(c.fs, "./", W_OK); e != 0) {
    char cwd[4096];
    c.Problem(std::string("the run directory ") + (getcwd(cwd, sizeof cwd) ? cwd : ".") +
              " cannot be written: " + std::strerror(e) +
              " (a run takes its lock " + kRunLockName + " there)");
  }
}

// A file a run makes or replaces in a directory that must be there (the
// HTML page, a busy file): no directory in its place, its directory there
// and writable, and (for a replaced file) not read-only.
void CheckFileToMake(Checker& c, const std::string& what, const std::string& shown, const std::string& path,
                     bool replaced) {
  struct stat st;
  if (c.fs.StatPath(path, &st).ok()) {
    if (S_ISDIR(st.st_mode)) {
      c.Problem(what + " " + shown + " is a directory");
    } else if (replaced && (st.st_mode & 0222) == 0) {
      c.Problem(what + " " + shown + " is read-only");
    } else if (const int e = replaced ? Denied(c.fs, path, W_OK) : 0; e != 0) {
      c.Problem(what + " " + shown + " cannot be written: " + std::strerror(e));
    }
    if (replaced || S_ISDIR(st.st_mode)) return;
  }
  const size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  if (!IsDirectory(c.fs, dir)) {
    c.Problem(what + " " + shown + ": its directory " + dir + " is not there");
  } else if (const int e = Denied(c.fs, dir, W_OK | X_OK); e != 0) {
    c.Problem(what + " " + shown + ": its directory " + dir + " cannot be written (" + std::strerror(e) + ")");
  }
}

// A file a run writes when its keyword names one (the HTML page, the
// export list).
void CheckOptionalOutput(Checker& c, const char* keyword, const std::string& path) {
  if (path.empty()) return;
  if (std::optional<std::string> resolved = c.Map(keyword, path)) {
    CheckFileToMake(c, keyword, path, ResolveDosPath(c.fs, *resolved), true);
  }
}

// The busy files: each is a file a run makes while no other program has
// it. One that is there now is waited for; crashmail's is its settings
// file's name and ".busy", which only protects where that file is.
void CheckBusyFiles(Checker& c, const Config& config) {
  for (const std::string& path : config.busyfiles) {
    std::optional<std::string> resolved = c.Map("busyfile", path);
    if (!resolved) continue;
    c.Resolved("busyfile", path, *resolved);
    CheckFileToMake(c, "busyfile", path, *resolved, false);
    if (IsRegularFile(c.fs, *resolved)) {
      c.Note("busyfile " + path + " is there now: a run waits for it to go");
    }
    const std::string busy = ".busy";
    if (resolved->size() > busy.size() && resolved->ends_with(busy)) {
      const std::string settings = resolved->substr(0, resolved->size() - busy.size());
      if (struct stat st; !c.fs.StatPath(settings, &st).ok()) {
        c.Note("busyfile " + path + ": " + settings + " is not there; crashmail's busy file is its settings "
               "file's path and .busy");
      }
    }
  }
}

// The control file's remarks in the order of its lines.
void ReportRemarks(Checker& c, std::vector<ConfigRemark> remarks) {
  std::stable_sort(remarks.begin(), remarks.end(),
                   [](const ConfigRemark& a, const ConfigRemark& b) { return a.line < b.line; });
  for (const ConfigRemark& rm : remarks) {
    std::string text = "Kelto.Ctl line " + std::to_string(rm.line) + ": " + rm.text;
    if (rm.kind == ConfigRemark::Kind::kNote) {
      c.Note(text);
    } else {
      c.Problem(text);
    }
  }
}

}  // namespace

int RunCheck(const CommandLine& cl, const ControlFileText& ctl, const ConsoleOutput& console, FileSystem& posix) {
  LogFile none(posix);  // a check writes nothing, not even the log: it is never opened
  RunReporter reporter(console, none, cl.quiet);
  reporter.Out("■ Checking Kelto.Ctl and the area setup; nothing is written\n");
  LoadedConfig loaded = LoadConfiguration(posix, ctl, reporter, ClockOf(posix), ConfigUse::kCheck);
  if (!loaded.status.ok()) {
    reporter.Say(LineKind::kError, "■ Kelto.Ctl cannot be used\n");
    console.Flush();
    return kExitFailed;
  }
  const Config& config = loaded.config;
  Checker c{posix, reporter, config.drives};
  ReportRemarks(c, loaded.remarks);
  std::optional<std::string> areafile = c.Map("area file", config.areafile);
  AreaSetup setup;
  if (areafile) setup = ReadAreaSetup(posix, *areafile, config.maxseclevel, reporter);
  if (areafile && !setup.status.ok()) {
    c.Problem("area file " + config.areafile + " cannot be read");
    HintAtNewerAreaFiles(posix, *areafile, reporter);
  }
  if (setup.status.ok() && setup.aboveLevel > 0) {
    c.Note(std::to_string(setup.aboveLevel) + " file area" + (setup.aboveLevel == 1 ? " is" : "s are") +
           " left out: level above maxseclevel " + std::to_string(config.maxseclevel) +
           (config.maxseclevel == 0 ? " (the default; a maxseclevel line takes them in)" : ""));
  }
  CheckFindAreas(c, config, setup.status.ok() && areafile ? &setup : nullptr);
  ReportFileFindRules(c, config);
  if (setup.status.ok()) CheckFileAreas(c, setup.areas, config.filesbbscharset);
  CheckTextFile(c, "headerfile", config.headerfile);
  CheckTextFile(c, "filelistheader", config.filelistheader);
  CheckTextFile(c, "helpfile", config.helpfile);
  CheckOptionalOutput(c, "htmllisting", config.htmllisting);
  CheckOptionalOutput(c, "echotosslog", config.echotosslog);  // appended to
  CheckBusyFiles(c, config);
  CheckRunFiles(c);
  if (c.problems == 0 && c.notes == 0) {
    reporter.Out("■ No problems found\n");
  } else if (c.problems == 0) {
    reporter.Out("■ No problems found, %d note%s\n", c.notes, c.notes == 1 ? "" : "s");
  } else {
    reporter.Say(LineKind::kWarning, "■ %d problem%s found\n", c.problems, c.problems == 1 ? "" : "s");
  }
  console.Flush();
  return c.problems == 0 ? kExitDone : kExitFailed;
}

}  // namespace kelto
