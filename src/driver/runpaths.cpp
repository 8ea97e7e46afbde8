/*
 * Turns drive-letter paths from the configuration into paths on this system and drops what cannot
 * be mapped. MapRunPaths works in place: it filters the file areas first, then the paths the run
 * mode uses, and returns how many entries were dropped. MapAreaFile and MapRunFiles work on copies
 * and give nullopt at the first path that fails. MapPath reports a failure itself, so its callers
 * only drop, clear or count.
 */
#include "driver/runpaths.h"

#include <algorithm>
#include <vector>

namespace kelto {
namespace {

// A filled absentDir tells a drive mapped to a missing directory from a drive with no mapping. The
// path shown is the configured one, since MapPath overwrites it only on success.
void ReportUnmapped(Reporter& r, const std::string& path, const MappedPath& m, const std::string& what) {
  const char drive = m.unmappedDrive;
  if (!m.absentDir.empty()) {
    r.Say(LineKind::kError, "■ Error : %s is on drive %c:, which is mapped to %s, which is not there; %s skipped\n",
          path.c_str(), drive, m.absentDir.c_str(), what.c_str());
    r.WriteLog('!', "Drive %c: is mapped to %s, which is not there (%s), %s skipped", drive, m.absentDir.c_str(),
               path.c_str(), what.c_str());
    return;
  }
  r.Say(LineKind::kError, "■ Error : %s has no 'drive %c: DIRECTORY' line in Kelto.Ctl; %s skipped\n",
        path.c_str(), drive, what.c_str());
  r.WriteLog('!', "No drive line for %c: (%s), %s skipped", drive, path.c_str(), what.c_str());
}

// Maps one path in place; false, after its lines, when its drive is unmapped.
bool MapPath(FileSystem& fs, const DriveMap& drives, std::string& path, const std::string& what, Reporter& r) {
  MappedPath m = MapDrive(fs, drives, path);
  if (m.unmappedDrive) {
    ReportUnmapped(r, path, m, what);
    return false;
  }
  path = std::move(m.path);
  return true;
}

// A file area's path: on a drive whose directory is not there (an unmounted
// CD) it is taken under that directory, where its files count as absent.
bool MapFileAreaPath(FileSystem& fs, const DriveMap& drives, std::string& path, const std::string& what,
                     Reporter& r) {
  MappedPath m = MapDrive(fs, drives, path);
  // An absent directory is no error here: the area stays, and nothing is reported or counted.
  if (m.unmappedDrive && !m.absentPath.empty()) {
    path = std::move(m.absentPath);
    return true;
  }
  return MapPath(fs, drives, path, what, r);
}

// Removes the elements for which keep() is false; how many went.
template <typename T, typename Keep>
int KeepOnly(std::vector<T>& v, Keep keep) {
  size_t before = v.size();
  // Each element is tested exactly once, so a failure inside keep() is not reported again; those
  // kept stay in order. With 5 elements and 2 refused, the result is 5 - 3 = 2.
  v.erase(std::remove_if(v.begin(), v.end(), [&](T& x) { return !keep(x); }), v.end());
  return static_cast<int>(before - v.size());
}

// An optional file (header file): cleared when its drive is unmapped.
int MapOptional(FileSystem& fs, const DriveMap& drives, std::string& path, const char* what, Reporter& r) {
  // An empty path means that none is configured, so it is neither mapped nor counted. A failed one
  // is cleared and looks the same to later code.
  if (path.empty() || MapPath(fs, drives, path, what, r)) return 0;
  path.clear();
  return 1;
}

int MapFindAreas(FileSystem& fs, Config& c, Reporter& r) {
  // The netmail area is mapped once; its find areas go when it cannot be.
  bool netmailOk = c.netmail.empty() || MapPath(fs, c.drives, c.netmail, "netmail area", r);
  // The netmail area counts by itself, besides the find areas lost with it: with two areas that
  // reply by netmail, the total is 1 + 2 = 3.
  int skipped = netmailOk ? 0 : 1;
  skipped += KeepOnly(c.findareas, [&](FindArea& a) {
    const std::string what = a.name.empty() ? std::string("find area") : "find area " + a.name;
    if (!MapPath(fs, c.drives, a.basename, what, r)) return false;
    // Reuses the one netmail result, so its failure is not reported again for each area.
    if (a.replymode == ReplyMode::kNetmail) return netmailOk;
    // The reply area is mapped only in the mode that uses it; otherwise a bad path there does not
    // cost the area.
    return a.replymode != ReplyMode::kToReplyArea || MapPath(fs, c.drives, a.replyarea, what, r);
  });
  return skipped + MapOptional(fs, c.drives, c.headerfile, "header file", r);
}

// The export list, in the modes that write messages.
int MapEchoTossLog(FileSystem& fs, Config& c, Reporter& r) {
  if (MapOptional(fs, c.drives, c.echotosslog, "export list", r) != 0) return 1;
  if (!c.echotosslog.empty()) c.echotosslog = ResolveDosPath(fs, c.echotosslog);
  return 0;
}

}  // namespace

std::optional<std::string> MapAreaFile(FileSystem& fs, const Config& config, Reporter& reporter) {
  std::string path = config.areafile;
  if (!MapPath(fs, config.drives, path, "area setup", reporter)) return std::nullopt;
  return path;
}

std::optional<std::vector<std::string>> MapBusyFiles(FileSystem& fs, const Config& config, Reporter& reporter) {
  return MapRunFiles(fs, config, config.busyfiles, reporter);
}

std::optional<std::vector<std::string>> MapRunFiles(FileSystem& fs, const Config& config,
                                                    const std::vector<std::string>& files, Reporter& reporter) {
  std::vector<std::string> paths;
  for (std::string path : files) {
    // One unmapped path voids the whole list, even those already mapped. An empty list gives an
    // empty vector, not nullopt.
    if (!MapPath(fs, config.drives, path, "run", reporter)) return std::nullopt;
    paths.push_back(ResolveDosPath(fs, path));
  }
  return paths;
}

int MapRunPaths(FileSystem& fs, RunMode mode, Config& config, FileAreas& areas, Reporter& reporter) {
  const DriveMap& drives = config.drives;
  int skipped = KeepOnly(areas, [&](FileArea& a) {
    const std::string what = "file area " + a.name;
    // Stops at the first failure, so an area with two unmapped paths is reported and counted once.
    return MapFileAreaPath(fs, drives, a.downloadpath, what, reporter) &&
           MapFileAreaPath(fs, drives, a.filelistpath, what, reporter);
  });
  // Paths that belong only to other modes stay as configured, and a bad drive in them is not
  // reported.
  switch (mode) {
    case RunMode::kFileFinder:
      skipped += MapFindAreas(fs, config, reporter);
      skipped += MapEchoTossLog(fs, config, reporter);
      break;
    case RunMode::kNewFilesAnnouncement:
      skipped += KeepOnly(config.newfilesareas, [&](NewFilesArea& a) {
        return MapPath(fs, drives, a.basename, "new-files area", reporter);
      });
      skipped += MapOptional(fs, drives, config.headerfile, "header file", reporter);
      skipped += MapEchoTossLog(fs, config, reporter);
      break;
    case RunMode::kFileListGenerator:
      skipped += MapOptional(fs, drives, config.filelistheader, "listing header", reporter);
      skipped += MapOptional(fs, drives, config.htmllisting, "html listing", reporter);
      break;
  }
  return skipped;
}

}  // namespace kelto
