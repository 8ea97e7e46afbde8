#include "announce/announce.h"

#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "announce/newfiletest.h"
#include "common/cp437_text.h"
#include "common/dosdate.h"
#include "common/text.h"
#include "compose/kludges.h"
#include "compose/message.h"
#include "config/rules.h"
#include "compose/open_area.h"
#include "filebase/compiled.h"
#include "filebase/patterns.h"
#include "msgbase/message_area.h"

namespace kelto {
namespace {

constexpr size_t kSuspiciousNameLength = 12;
constexpr size_t kSuspiciousDescriptionLength = 250;
constexpr char kReturn = 13;
// The new files found are kept for the writing while their texts take no
// more than this; beyond it they are read a second time instead, so that
// the memory a run needs does not grow with the number of new files.
constexpr size_t kKeepLimit = 4 << 20;

// The window of one run: files dated after the cutoff are new. The stamps
// of the files are held against both moments as DosCutoffs, made once.
struct Window {
  Window(int32_t start, int32_t cut) : cutoff(cut), runStart(start), cutoffStamps(cut), runStartStamps(start) {}
  int32_t cutoff;
  int32_t runStart;
  DosCutoff cutoffStamps;
  DosCutoff runStartStamps;
};

// The counter that follows every new file: "%3d\b\b\b", put together
// without printf since it goes out once per file.
void SayCount(Reporter& reporter, int32_t count) {
  if (!reporter.Wants(LineKind::kProgress)) return;
  char digits[16];
  const char* end = std::to_chars(digits, digits + sizeof digits, count).ptr;
  const size_t length = static_cast<size_t>(end - digits);
  std::string text(length < 3 ? 3 - length : 0, ' ');
  text.append(digits, length).append("\b\b\b");
  reporter.Console(LineKind::kProgress, text);
}

// Takes the new files of the file areas, area by area.
class NewFileSink {
 public:
  virtual ~NewFileSink() = default;
  // The area's first new file is coming.
  virtual void AreaBegins(const FileArea& fa) = 0;
  // A new file's texts, cut as a message shows them.
  virtual void File(const FileTexts& texts, int64_t size) = 0;
  // The area, which had new files, is done.
  virtual void AreaEnds() = 0;
};

// Walks one file area's compiled list and hands its new files, at most
// `limit` of them, to the sink. With a reporter it prints the walk's
// progress and its remarks (the first walk of a run); without, it is
// silent. Returns how many new files it gave; *unreadable (when given) is
// set when the area's compiled list is there but cannot be read.
int32_t WalkFileArea(FileSystem& fs, const FileArea& fa, const Window& w, const Config& config, int32_t limit,
                     int32_t before, NewFileSink& sink, Reporter* progress, bool* unreadable = nullptr) {
  if (progress) {
    progress->Say(LineKind::kProgress, "Scanning area %-8s [%3d]       ", Shown(fa.name).c_str(), before);
    progress->Say(LineKind::kProgress, "\b\b\b\b\b\b\b\b\b\b\b");
  }
  Result<CompiledFileListPtr> opened = OpenCompiledFileList(fs, fa.filelistpath);
  if (!opened) {
    // A list that is not there is an area without files; one that is there
    // and cannot be read holds files nobody has seen.
    const Status& failure = opened.status();
    if (unreadable && !failure.notFound()) *unreadable = true;
    if (!progress) return 0;
    progress->Say(LineKind::kWarning, "%cCan't open %s\n", kReturn, Shown(failure.path()).c_str());
    progress->Cause(failure.path(), failure);
    return 0;
  }
  CompiledFileListPtr list = std::move(opened).value();
  int32_t count = 0;
  FileRecord rec;
  std::string converted;
  while (count < limit && ReadFileRecordDatedAfter(*list, w.cutoffStamps, &rec)) {
    if (!IsNewFile(rec.name, DosStamp{rec.date, rec.time}, w.cutoffStamps, w.runStartStamps, config)) continue;
    std::string_view description = DescriptionForAnnouncer(*list, rec.descOffset);
    if (config.filesbbscharset == Charset::kUtf8) description = converted = Utf8TextToCp437(description);
    if (count++ == 0) sink.AreaBegins(fa);
    if (progress && rec.name.size() > kSuspiciousNameLength) {
      progress->Say(LineKind::kWarning, "Suspicious file name length!\n");
    }
    if (progress && description.size() > kSuspiciousDescriptionLength) {
      progress->Say(LineKind::kWarning, "Suspicious file description length!\n");
    }
    // The message's columns hold 12 and 254 characters; longer values are cut.
    sink.File(CutFileTexts(rec.name, description), rec.size);
    if (progress) SayCount(*progress, before + count);
  }
  if (count > 0) sink.AreaEnds();
  const bool readFailed = CompiledListReadError(*list) != 0 || CompiledDumpReadError(*list) != 0;
  if (readFailed && unreadable) *unreadable = true;
  if (readFailed && progress) (void)ReportCompiledReadErrors(*list, fa.filelistpath, *progress);
  // Nameless records are no files; a list made mostly of them is damaged,
  // and its files are as unseen as those of one that cannot be read.
  if (progress && ReportNamelessRecords(NamelessRecords(*list), fa.filelistpath, *progress) && unreadable) {
    *unreadable = true;
  }
  if (progress) progress->Say(LineKind::kProgress, "%c", kReturn);
  return count;
}

// The first walk: counts the new files and their sizes, lays the
// announcement out to learn its parts, and keeps the files while they are
// few enough.
class Collector final : public NewFileSink {
 public:
  Collector(Charset charset, const HeaderLines& header, const OriginLine& origin, std::string_view downloadUrl)
      : layout_(charset, origin, "", LongestAnnouncementClosing(), false, nullptr) {
    layout_.DownloadUrls(downloadUrl);
    layout_.Head(header, "", AnnouncementIntro(INT32_MIN).size());
  }

  void AreaBegins(const FileArea& fa) override {
    areaTotal_ = 0;
    ResultArea area = MakeResultArea(fa.name, fa.description);
    layout_.Area(area);
    if (kept) areas.push_back(std::move(area));
  }
  void File(const FileTexts& texts, int64_t size) override {
    ++count;
    areaTotal_ += size;
    totalsize += size;
    layout_.File(texts.name, texts.description, size);
    if (!kept) return;
    keptBytes_ += texts.name.size() + texts.description.size() + sizeof(ResultFile);
    if (keptBytes_ <= kKeepLimit) {
      areas.back().files.push_back({std::string(texts.name), std::string(texts.description), size});
      areas.back().totalsize = areaTotal_;
    } else {
      kept = false;
      Results().swap(areas);
    }
  }
  void AreaEnds() override { layout_.AreaTotal(areaTotal_); }

  // The parts the announcement takes (after Finish).
  size_t Finish() {
    (void)layout_.Finish();
    return layout_.parts();
  }
  uint64_t length() const { return layout_.length(); }
  size_t tailLength() const { return layout_.tailLength(); }

  Results areas;
  bool kept = true;  // areas holds every new file
  int32_t count = 0;
  int64_t totalsize = 0;
  std::vector<int32_t> perArea;  // new files of each file area, in list order

 private:
  MessageBuilder layout_;
  int64_t areaTotal_ = 0;
  size_t keptBytes_ = 0;
};

// The second walk: the files go into the message parts.
class PartFeeder final : public NewFileSink {
 public:
  explicit PartFeeder(MessageBuilder& builder) : builder_(builder) {}
  void AreaBegins(const FileArea& fa) override {
    areaTotal_ = 0;
    builder_.Area(MakeResultArea(fa.name, fa.description));
  }
  void File(const FileTexts& texts, int64_t size) override {
    areaTotal_ += size;
    builder_.File(texts.name, texts.description, size);
  }
  void AreaEnds() override { builder_.AreaTotal(areaTotal_); }

 private:
  MessageBuilder& builder_;
  int64_t areaTotal_ = 0;
};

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
  const FileAreas& fileAreas;
  const Window& window;
  FileSystem& fs;
  Reporter& reporter;
  SerialStore& serials;
  WrittenMessages& written;  // by the whole run: dupe keys, echo areas written into
  MessageArea* msgArea;     // null in a dry run of an area yet to be made
  const Preview* preview;   // a dry run: the parts are shown, not written
};

bool Selected(const NewFilesArea& area, const FileArea& fa) {
  return !area.areapatterns || IsAreaSelected(*area.areapatterns, fa);
}

std::string MessageControl(const Config& config, const NetAddress& address, std::optional<uint32_t> serial) {
  std::optional<Charset> chrs;
  if (config.chrs) chrs = config.messagecharset;
  return ControlInfo(address, serial, "", chrs);
}

// Writes one part; false, after its error line, when it could not be.
bool WritePart(const Run& run, std::string_view text, const MessageHeader& header, const std::string& control) {
  Reporter& r = run.reporter;
  MsgResult<uint32_t> written = run.msgArea->Append(header, control, text);
  if (written.failed == MsgStep::kOpenMsg) {
    ReportInternalError(r, MsgStep::kOpenMsg, run.area.basename);
  } else if (!written) {
    ReportInternalError(r, MsgStep::kWriteMsg, run.area.basename);
  }
  if (!written) {
    r.WriteLog('!', "Could not write the announcement in area %s", run.area.basename.c_str());
    r.Cause(run.area.basename, written.status);
  }
  return written.ok();
}

// Composes the announcement and writes its parts, each as it is complete.
// True when every part was written; a part that fails stops the rest.
bool PostAnnouncement(const Run& run, const Collector& found, const HeaderFile& header, size_t splitParts) {
  if (!run.preview) run.reporter.Out("■ Writing message\n");
  ReportHeaderFile(header, run.reporter);
  const Config& config = run.config;
  const OriginLine origin{config.origin, run.area.address};
  const std::string closing = AnnouncementClosing(found.totalsize);
  const std::string intro = AnnouncementIntro(found.count);
  const bool whole = FitsOneMessage(found.length() + intro.size() + closing.size(), found.tailLength());
  const size_t parts = whole ? 1 : splitParts;
  const uint32_t firstSerial =
      config.msgid && !run.preview ? run.serials.Reserve(static_cast<uint32_t>(parts)) : 0;
  const MessageHeader header0 = AnnouncementHeader(run.area, config, run.window.runStart);
  PlannedMessage planned{run.area.basename, header0, {}};

  MessageBuilder builder(config.messagecharset, origin, closing, LongestAnnouncementClosing(), whole,
                         [&](std::string_view text, size_t number) {
                           if (run.preview) {
                             planned.parts.emplace_back(text);
                             return true;
                           }
                           MessageHeader h = header0;
                           h.subject = PartSubject(header0.subject, number, parts);
                           h.written = run.written.DistinctStamp(run.area.basename, h);
                           std::optional<uint32_t> serial;
                           if (config.msgid) serial = firstSerial + static_cast<uint32_t>(number - 1);
                           if (!WritePart(run, text, h, MessageControl(config, run.area.address, serial))) return false;
                           if (run.area.msgtype & kTypeEcho) {
                             run.written.WroteEchoArea(EchoTag(run.area.echotag, "", run.area.basename));
                           }
                           return true;
                         });
  // The parts go in one after the other under one lock. Should it not be
  // had now, each part tries on its own and says why it failed.
  if (!run.preview) (void)run.msgArea->BeginAppends();
  BeginAnnouncement(builder, header.lines, found.count, DownloadUrlOf(run.area.downloadurl, config));
  if (found.kept) {
    for (const ResultArea& area : found.areas) AnnounceArea(builder, area);
  } else {
    PartFeeder feeder(builder);
    for (size_t i = 0; i < run.fileAreas.size(); ++i) {
      if (found.perArea[i] == 0) continue;
      WalkFileArea(run.fs, run.fileAreas[i], run.window, config, found.perArea[i], 0, feeder, nullptr);
    }
  }
  const bool written = builder.Finish();
  if (run.preview) {
    ShowPlannedMessage(planned, *run.preview, config.messagecharset, run.reporter);
    return written;
  }
  run.msgArea->EndAppends();
  return written;
}

// Whether the announcement just written is on the disk, so that the time
// stamp may move past its files (KELTO.NFA is written after every area):
// a power cut then never leaves a stamp that passed an announcement lost.
// A failure has had its lines.
Status OnDisk(MessageArea& msgArea, const NewFilesArea& area, Reporter& reporter) {
  Status durable = msgArea.MakeDurable();
  if (durable.ok()) return durable;
  reporter.Say(LineKind::kError, "■ Announcement can't be put on disk, offered again by the next run\n");
  reporter.WriteLog('!', "Announcement in area %s could not be put on disk", area.basename.c_str());
  reporter.Cause(area.basename, durable);
  return Status::Failed();
}

}  // namespace

Status AnnounceNewFiles(NewFilesArea& area, const Config& config, const FileAreas& fileAreas, FileSystem& fs,
                        Reporter& reporter, SerialStore& serials, WrittenMessages& written, const Clock& clock,
                        const Preview* preview, LockRetry lock) {
  reporter.Out("■ Doing newfiles announcement in %s\n", area.basename.c_str());
  std::unique_ptr<MessageArea> msgArea;
  if (preview) {
    msgArea = OpenPreviewArea(fs, area.basename, area.msgtype, reporter);
  } else {
    RunArea opened = OpenRunArea(fs, area.basename, area.msgtype, reporter, lock);
    if (!opened.area) return opened.status;
    msgArea = std::move(opened.area);
  }

  const int32_t runStart = clock();
  const Window w(runStart, AnnouncementCutoff(area.timestamp, runStart, config.defaultage));

  // The header file is read once, for laying out and for writing.
  const HeaderFile header = LoadHeaderFile(config, fs);
  Collector found(config.messagecharset, header.lines, {config.origin, area.address},
                  DownloadUrlOf(area.downloadurl, config));
  found.perArea.assign(fileAreas.size(), 0);
  bool unreadable = false;
  for (size_t i = 0; i < fileAreas.size(); ++i) {
    if (!Selected(area, fileAreas[i])) continue;
    found.perArea[i] = WalkFileArea(fs, fileAreas[i], w, config, INT32_MAX, found.count, found, &reporter, &unreadable);
  }
  const size_t splitParts = found.Finish();

  Status status = Status::Ok();
  if (unreadable) {
    // The stamp may not pass files never seen: the area waits, whole, for a
    // run that can read every file area it covers.
    reporter.Say(LineKind::kError, "■ Announcement held back: a file area could not be read\n");
    reporter.WriteLog('!', "Announcement in area %s held back: a file area could not be read",
                      area.basename.c_str());
    status = Status::Failed();
  } else if (found.count < area.minfiles) {
    reporter.Out("■ Search completed, %d new files were not enough\n", found.count);
  } else {
    reporter.Out("■ Search completed, %d new files found\n", found.count);
    if (found.count == 0) {
      // Nothing to list (minfiles 0 or less): the window still moves on.
      area.timestamp = w.runStart;
    } else if (PostAnnouncement(Run{area, config, fileAreas, w, fs, reporter, serials, written, msgArea.get(), preview},
                                found, header, splitParts)) {
      // Only one written whole moves the window; else the next run offers them.
      Status durable = preview ? Status::Ok() : OnDisk(*msgArea, area, reporter);
      if (durable.ok()) {
        area.timestamp = w.runStart;
        reporter.WriteLog('-', "Announced %d new files in area %s", found.count, area.basename.c_str());
      } else {
        status = std::move(durable);
      }
    }
  }

  if (msgArea && !msgArea->Close()) reporter.Say(LineKind::kError, "■ Internal error on MsgCloseArea()\n");
  reporter.Out("■ Area completed\n");
  return status;
}

Status AnnounceNewFiles(NewFilesArea& area, const Config& config, const FileAreas& fileAreas, FileSystem& fs,
                        Reporter& reporter, const Clock& clock) {
  SerialStore serials(fs, reporter, clock);
  WrittenMessages written;
  return AnnounceNewFiles(area, config, fileAreas, fs, reporter, serials, written, clock);
}

}  // namespace kelto
