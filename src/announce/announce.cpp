#include "announce/announce.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "announce/newfiletest.h"
#include "common/dosdate.h"
#include "common/text.h"
#include "driver/console.h"
#include "driver/driver.h"
#include "driver/log.h"
#include "filebase/areasetup.h"
#include "filebase/compiled.h"
#include "filebase/patterns.h"
#include "finder/composer.h"
#include "msgbase/msgapi.h"

namespace kelto {
namespace {

constexpr char kControlLine[] = "\x01PID: KeltFind 0.98";
constexpr uint32_t kControlLength = sizeof kControlLine;  // the line and its NUL
static_assert(kControlLength == 20);
constexpr size_t kSuspiciousNameLength = 12;
constexpr size_t kSuspiciousDescriptionLength = 250;

// What one run has found so far, over all file areas.
struct Findings {
  ResultArea* head = nullptr;
  ResultArea* tail = nullptr;
  int32_t count = 0;      // files that passed the test
  int32_t totalsize = 0;  // sizes of the files in the lists
};

// The window of one run.
struct Window {
  int32_t cutoff;
  int32_t runStart;
};

int32_t AddSize(int32_t total, int32_t size) {
  return static_cast<int32_t>(static_cast<uint32_t>(total) + static_cast<uint32_t>(size));
}

void PrintBackspaces(int n) {
  for (int i = 0; i < n; ++i) Out("%c", 8);
}

// Adds one file to the lists; false (after its console line) when memory ran
// out, which ends the scan of this file area.
bool AddFile(const FileArea& fa, const FileRecord& rec, std::string_view name,
             std::string_view description, ResultArea** area, ResultFile** lastFile, Findings* f) {
  if (!*area) {
    auto* ra = new (std::nothrow) ResultArea{};
    if (!ra) {
      Out(f->head ? "%c■ a2 Not enough memory to complete search...\n"
                  : "%c■ a1 Not enough memory to complete search...\n",
          13);
      return false;
    }
    CopyField(ra->name, sizeof ra->name, FieldText(fa.name, sizeof fa.name));
    CopyField(ra->description, sizeof ra->description,
              FieldText(fa.description, sizeof fa.description));
    (f->tail ? f->tail->next : f->head) = ra;
    f->tail = ra;
    *area = ra;
    *lastFile = nullptr;
  }
  auto* rf = new (std::nothrow) ResultFile{};
  if (!rf) {
    Out((*area)->files ? "%c■ f2 Not enough memory to complete search...\n"
                       : "%c■ f1 Not enough memory to complete search...\n",
        13);
    return false;
  }
  ((*lastFile) ? (*lastFile)->next : (*area)->files) = rf;
  *lastFile = rf;

  if (name.size() > kSuspiciousNameLength) Out("Suspicious file name length!\n");
  if (description.size() > kSuspiciousDescriptionLength) Out("Suspicious file description length!\n");
  // The node fields hold 12 and 254 characters; longer values are cut.
  CopyField(rf->name, sizeof rf->name, name);
  CopyField(rf->description, sizeof rf->description, description);
  rf->size = rec.size;
  (*area)->totalsize = AddSize((*area)->totalsize, rec.size);
  f->totalsize = AddSize(f->totalsize, rec.size);
  return true;
}

// Walks one file area's compiled list and collects its new files.
void ScanFileArea(const FileArea& fa, const Window& w, Findings* f) {
  std::string areaName(FieldText(fa.name, sizeof fa.name));
  Out("Scanning area %-8s [%3d]       ", areaName.c_str(), f->count);
  PrintBackspaces(11);

  std::string failedName;
  CompiledFileList* list = OpenCompiledFileList(fa.filelistpath, &failedName);
  if (!list) {
    Out("%cCan't open %s\n", 13, failedName.c_str());
    return;
  }
  ResultArea* area = nullptr;
  ResultFile* lastFile = nullptr;
  FileRecord rec;
  while (ReadFileRecord(list, &rec)) {
    std::string_view name = FieldText(rec.name, sizeof rec.name);
    if (!IsNewFile(name, FileTime(rec), w.cutoff, w.runStart, settings)) continue;
    ++f->count;
    std::string description;
    if (!ReadDescriptionForAnnouncer(list, rec.descOffset, &description)) {
      Out("%c■ d1 Not enough memory to complete search...\n", 13);
      break;
    }
    // The text ends at its first NUL.
    std::string_view text = FieldText(description.data(), description.size());
    if (!AddFile(fa, rec, name, text, &area, &lastFile, f)) break;
    Out("%3d", f->count);
    PrintBackspaces(3);
  }
  CloseCompiledFileList(list);
  Out("%c", 13);
}

MsgHeader AnnouncementHeader(const NewFilesArea& area, int32_t runStart) {
  MsgHeader h{};
  h.attr = kAttrLocal;
  CopyField(h.from, sizeof h.from, FieldText(settings.newfilefrom, sizeof settings.newfilefrom));
  CopyField(h.to, sizeof h.to, FieldText(settings.newfileto, sizeof settings.newfileto));
  CopyField(h.subject, sizeof h.subject,
            FieldText(settings.newfilesubject, sizeof settings.newfilesubject));
  h.orig = MsgAddress{static_cast<uint16_t>(area.address.zone), static_cast<uint16_t>(area.address.net),
                      static_cast<uint16_t>(area.address.node), static_cast<uint16_t>(area.address.point)};
  DosStamp when = TimeToDos(runStart);
  h.dateWritten = MsgDate{when.date, when.time};
  return h;
}

// Composes the announcement (which releases the lists) and writes it. True
// when the message was written.
bool PostAnnouncement(AreaHandle* msgArea, const NewFilesArea& area, const char* basename,
                      Findings* f, int32_t runStart, char* text, char* ctrl) {
  Out("■ Writing message\n");
  uint16_t length = 0;
  int16_t files = f->count > INT16_MAX ? INT16_MAX : static_cast<int16_t>(f->count);
  ComposeMessage(f->head, text, &length, "new files", files, nullptr, &area, f->totalsize);
  f->head = f->tail = nullptr;

  MsgHeader header = AnnouncementHeader(area, runStart);
  CopyField(ctrl, kControlBufferSize, kControlLine);

  MsgHandle* msg = MsgOpenMsg(msgArea, kMsgCreate, 0);
  if (!msg) {
    Out("■ Internal error on MsgOpenMsg() in area %s\n", basename);
    return false;
  }
  bool written = MsgWriteMsg(msg, 0, &header, text, length, length, kControlLength, ctrl) != -1;
  if (!written) Out("■ Internal error on MsgWriteMsg() in area %s\n", basename);
  if (MsgCloseMsg(msg) != 0) Out("■ Internal error on MsgCloseMsg() in area %s\n", basename);
  return written;
}

}  // namespace

void AnnounceNewFiles(NewFilesArea& area) {
  std::string basename(FieldText(area.basename, sizeof area.basename));
  Out("■ Doing newfiles announcement in %s\n", basename.c_str());

  std::unique_ptr<char[]> text(new (std::nothrow) char[kMessageBufferSize]);
  std::unique_ptr<char[]> ctrl(text ? new (std::nothrow) char[kControlBufferSize] : nullptr);
  if (!text || !ctrl) {
    Out("■ Error allocating memory\n");
    WriteLog('!', "malloc() error");
    FatalExit();
  }

  AreaHandle* msgArea = MsgOpenArea(basename.c_str(), kOpenExisting, area.msgtype);
  if (!msgArea) {
    Out("■ Warning : area does not exist, creating it\n");
    msgArea = MsgOpenArea(basename.c_str(), kOpenCreate, kMsgTypeSquish);
    if (!msgArea) {
      Out("■ Error creating area, aborting...\n");
      WriteLog('!', "Could not create Squish area");
      FatalExit();
    }
  }

  Window w;
  w.runStart = Now();
  w.cutoff = AnnouncementCutoff(area.timestamp, w.runStart, settings.defaultage);

  Findings f;
  for (const FileArea* fa = fileAreas.head; fa; fa = fa->next) {
    if (area.areapatterns && !IsAreaSelected(area.areapatterns, *fa)) continue;
    ScanFileArea(*fa, w, &f);
  }

  if (f.count < area.minfiles) {
    Out("■ Search completed, %d new files were not enough\n", f.count);
    FreeResults(f.head);
  } else {
    Out("■ Search completed, %d new files found\n", f.count);
    if (!f.head) {
      // Nothing to list (minfiles 0 or less): the window still moves on.
      area.timestamp = w.runStart;
    } else if (PostAnnouncement(msgArea, area, basename.c_str(), &f, w.runStart, text.get(),
                                ctrl.get())) {
      // Only a written announcement moves the window; otherwise the same
      // files are offered again by the next run.
      area.timestamp = w.runStart;
      WriteLog('-', "Announced %d new files in area %s", f.count, basename.c_str());
    }
  }

  if (MsgCloseArea(msgArea) != 0) Out("■ Internal error on MsgCloseArea()\n");
  Out("■ Area completed\n");
}

}  // namespace kelto
