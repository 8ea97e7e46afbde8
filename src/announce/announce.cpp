#include "announce/announce.h"

#include <cstdint>
#include <memory>
#include <string>

#include "announce/newfiletest.h"
#include "common/dosdate.h"
#include "compose/message.h"
#include "compose/open_area.h"
#include "filebase/compiled.h"
#include "filebase/patterns.h"
#include "msgbase/message_area.h"

namespace kelto {
namespace {

constexpr size_t kSuspiciousNameLength = 12;
constexpr size_t kSuspiciousDescriptionLength = 250;
constexpr char kReturn = 13;

// The window of one run: files dated after the cutoff are new.
struct Window {
  int32_t cutoff;
  int32_t runStart;
};

// What one run has found so far, over all file areas.
struct Findings {
  Results areas;
  int32_t count = 0;      // files that passed the test
  int32_t totalsize = 0;  // sizes of the files in the lists
};

int32_t AddSize(int32_t total, int32_t size) {
  return static_cast<int32_t>(static_cast<uint32_t>(total) + static_cast<uint32_t>(size));
}

// Adds one new file to the lists, the area's node first when it has none.
void AddFile(const FileArea& fa, bool& areaOpen, std::string_view name, std::string_view description,
             int32_t size, Findings& f, Reporter& reporter) {
  if (!areaOpen) {
    f.areas.push_back(MakeResultArea(fa.name, fa.description));
    areaOpen = true;
  }
  if (name.size() > kSuspiciousNameLength) reporter.Say(LineKind::kWarning, "Suspicious file name length!\n");
  if (description.size() > kSuspiciousDescriptionLength) {
    reporter.Say(LineKind::kWarning, "Suspicious file description length!\n");
  }
  // The message's columns hold 12 and 254 characters; longer values are cut.
  ResultArea& area = f.areas.back();
  area.files.push_back(MakeResultFile(name, description, size));
  area.totalsize = AddSize(area.totalsize, size);
  f.totalsize = AddSize(f.totalsize, size);
}

// Walks one file area's compiled list and collects its new files.
void ScanFileArea(const FileArea& fa, const Window& w, const Config& config, Findings& f, Reporter& reporter) {
  reporter.Say(LineKind::kProgress, "Scanning area %-8s [%3d]       ", fa.name.c_str(), f.count);
  reporter.Say(LineKind::kProgress, "\b\b\b\b\b\b\b\b\b\b\b");

  std::string failedName;
  CompiledFileListPtr list = OpenCompiledFileList(fa.filelistpath, &failedName);
  if (!list) {
    reporter.Say(LineKind::kWarning, "%cCan't open %s\n", kReturn, failedName.c_str());
    return;
  }
  bool areaOpen = false;
  FileRecord rec;
  std::string description;
  while (ReadFileRecord(*list, &rec)) {
    if (!IsNewFile(rec.name, FileTime(rec), w.cutoff, w.runStart, config)) continue;
    ++f.count;
    ReadDescriptionForAnnouncer(*list, rec.descOffset, &description);
    AddFile(fa, areaOpen, rec.name, description, rec.size, f, reporter);
    reporter.Say(LineKind::kProgress, "%3d\b\b\b", f.count);
  }
  reporter.Say(LineKind::kProgress, "%c", kReturn);
}

MessageHeader AnnouncementHeader(const NewFilesArea& area, const Config& config, int32_t runStart) {
  MessageHeader h;
  h.attr = kAttrLocal;
  h.from = config.newfilefrom;
  h.to = config.newfileto;
  h.subject = config.newfilesubject;
  h.orig = area.address;
  h.written = TimeToDos(runStart);
  return h;
}

// One announcement run: what it was handed and the area it writes into.
struct Run {
  const NewFilesArea& area;
  const Config& config;
  FileSystem& fs;
  Reporter& reporter;
  MessageArea& msgArea;
};

// Composes the announcement and writes it. True when it was written.
bool PostAnnouncement(const Run& run, Findings f, int32_t runStart) {
  Reporter& r = run.reporter;
  r.Out("■ Writing message\n");
  AnnouncementText a;
  a.header = ReadHeaderLines(run.config, run.fs, r);
  a.files = f.count > INT16_MAX ? INT16_MAX : static_cast<int16_t>(f.count);
  a.totalsize = f.totalsize;
  a.areas = std::move(f.areas);
  a.origin = {run.config.origin, run.area.address};
  const std::string text = ComposeAnnouncement(a);

  MsgResult<uint32_t> written =
      run.msgArea.Append(AnnouncementHeader(run.area, run.config, runStart), PidControlLine(), text);
  if (written.failed == MsgStep::kOpenMsg) {
    r.Say(LineKind::kError, "■ Internal error on MsgOpenMsg() in area %s\n", run.area.basename.c_str());
  } else if (!written) {
    r.Say(LineKind::kError, "■ Internal error on MsgWriteMsg() in area %s\n", run.area.basename.c_str());
  }
  if (!written) r.WriteLog('!', "Could not write the announcement in area %s", run.area.basename.c_str());
  return written.ok();
}

}  // namespace

Status AnnounceNewFiles(NewFilesArea& area, const Config& config, const FileAreas& fileAreas, FileSystem& fs,
                        Reporter& reporter, const Clock& clock) {
  reporter.Out("■ Doing newfiles announcement in %s\n", area.basename.c_str());
  std::unique_ptr<MessageArea> msgArea = OpenRunArea(fs, area.basename, area.msgtype, reporter);
  if (!msgArea) return Status::Fatal();

  Window w;
  w.runStart = clock();
  w.cutoff = AnnouncementCutoff(area.timestamp, w.runStart, config.defaultage);

  Findings f;
  for (const FileArea& fa : fileAreas) {
    if (area.areapatterns && !IsAreaSelected(*area.areapatterns, fa)) continue;
    ScanFileArea(fa, w, config, f, reporter);
  }

  if (f.count < area.minfiles) {
    reporter.Out("■ Search completed, %d new files were not enough\n", f.count);
  } else {
    reporter.Out("■ Search completed, %d new files found\n", f.count);
    const int32_t count = f.count;
    if (f.areas.empty()) {
      // Nothing to list (minfiles 0 or less): the window still moves on.
      area.timestamp = w.runStart;
    } else if (PostAnnouncement(Run{area, config, fs, reporter, *msgArea}, std::move(f), w.runStart)) {
      // Only a written announcement moves the window; otherwise the same
      // files are offered again by the next run.
      area.timestamp = w.runStart;
      reporter.WriteLog('-', "Announced %d new files in area %s", count, area.basename.c_str());
    }
  }

  if (!msgArea->Close()) reporter.Say(LineKind::kError, "■ Internal error on MsgCloseArea()\n");
  reporter.Out("■ Area completed\n");
  return Status::Ok();
}

}  // namespace kelto
