#include "filebase/areasetup.h"

#include <sys/stat.h>

#include <cstring>
#include <new>
#include <string>

#include "common/dospath.h"
#include "common/le.h"
#include "common/text.h"
#include "config/settings.h"
#include "driver/console.h"
#include "driver/driver.h"
#include "driver/log.h"
#include "filebase/areadat_format.h"

namespace kelto {

FileAreaList fileAreas;

namespace {

constexpr char kSpinner[] = "/-|";
constexpr std::string_view kDefaultFileList = "FILES.BBS";

// Random access to the bytes of the area setup: an open file or memory.
struct Source {
  std::FILE* file = nullptr;
  std::string_view bytes;

  int64_t Size() const {
    if (!file) return static_cast<int64_t>(bytes.size());
    struct stat st;
    return fstat(fileno(file), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
  }
  // Reads up to n bytes at offset; returns how many were read.
  size_t ReadAt(int64_t offset, uint8_t* buf, size_t n) const {
    if (!file) {
      if (offset < 0 || static_cast<uint64_t>(offset) >= bytes.size()) return 0;
      size_t avail = bytes.size() - static_cast<size_t>(offset);
      size_t k = avail < n ? avail : n;
      std::memcpy(buf, bytes.data() + offset, k);
      return k;
    }
    if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return 0;
    return std::fread(buf, 1, n, file);
  }
};

// A node from one record, zero-filled first; the strings are copied up to
// their NUL and never past their field.
void FillFileArea(FileArea& a, const uint8_t* rec) {
  std::memset(&a, 0, sizeof a);
  auto field = [rec](size_t offset, size_t size) {
    return FieldText(reinterpret_cast<const char*>(rec + offset), size);
  };
  CopyField(a.name, sizeof a.name, field(kAreaDatNameOffset, kAreaDatNameSize));
  CopyField(a.description, sizeof a.description,
            field(kAreaDatDescriptionOffset, kAreaDatDescriptionSize));
  CopyField(a.downloadpath, sizeof a.downloadpath,
            field(kAreaDatDownloadOffset, kAreaDatDownloadSize));
  std::string_view filelist = field(kAreaDatFileListOffset, kAreaDatFileListSize);
  if (!filelist.empty()) {
    CopyField(a.filelistpath, sizeof a.filelistpath, filelist);
  } else {
    std::string path = std::string(FieldText(a.downloadpath, sizeof a.downloadpath)) +
                       std::string(kDefaultFileList);
    CopyField(a.filelistpath, sizeof a.filelistpath, path);
  }
  a.next = nullptr;
}

AreaSetupResult ReadRecords(const Source& in, int16_t maxseclevel, FileAreaList& list,
                            SpinnerStep step) {
  AreaSetupResult r;
  uint8_t rec[kAreaDatMinRecord];
  if (in.ReadAt(0, rec, sizeof rec) < sizeof rec) {
    r.status = AreaSetupStatus::kReadError;
    return r;
  }
  // A length of 0 or less would never move through the file.
  int64_t reclen = GetS16(rec + kAreaDatRecLenOffset);
  if (reclen <= 0) {
    r.status = AreaSetupStatus::kReadError;
    return r;
  }
  int64_t size = in.Size();
  for (int64_t k = 0;; ++k) {
    if (step) step(kSpinner[k % 3]);
    int64_t offset = k * reclen;
    if (offset >= size) break;
    if (in.ReadAt(offset, rec, sizeof rec) < sizeof rec) {
      r.status = AreaSetupStatus::kReadError;
      return r;
    }
    ++r.records;
    if (GetU16(rec + kAreaDatIdOffset) != kAreaDatIdWord0 ||
        GetU16(rec + kAreaDatIdOffset + 2) != kAreaDatIdWord2) {
      r.status = AreaSetupStatus::kBadId;
      return r;
    }
    if (rec[kAreaDatDownloadOffset] == 0) continue;
    if (GetS16(rec + kAreaDatLevelOffset) > maxseclevel) continue;
    FileArea* a = new (std::nothrow) FileArea;
    if (!a) {
      r.status = AreaSetupStatus::kNoMemory;
      return r;
    }
    FillFileArea(*a, rec);
    if (list.tail) {
      list.tail->next = a;
    } else {
      list.head = a;
    }
    list.tail = a;
    ++r.areas;
  }
  return r;
}

void PrintSpinnerStep(char c) { Out("%c\b", c); }

}  // namespace

AreaSetupResult ReadAreaSetupFile(std::FILE* f, int16_t maxseclevel, FileAreaList& list,
                                  SpinnerStep step) {
  Source in;
  in.file = f;
  return ReadRecords(in, maxseclevel, list, step);
}

AreaSetupResult ReadAreaSetupBytes(std::string_view bytes, int16_t maxseclevel, FileAreaList& list,
                                   SpinnerStep step) {
  Source in;
  in.bytes = bytes;
  return ReadRecords(in, maxseclevel, list, step);
}

void FreeFileAreas(FileAreaList& list) {
  while (FileArea* a = list.head) {
    list.head = a->next;
    delete a;
  }
  list.tail = nullptr;
}

void ReadAreaSetup() {
  Out("■ Reading Maximus area setup ");
  std::string path = ResolveDosPath(FieldText(settings.areafile, sizeof settings.areafile));
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    Out("\n■ Error : Can't open areafile %s\n", settings.areafile);
    WriteLog('!', "Could not open areafile %s", settings.areafile);
    FatalExit();
  }
  AreaSetupResult r = ReadAreaSetupFile(f, settings.maxseclevel, fileAreas, PrintSpinnerStep);
  std::fclose(f);
  switch (r.status) {
    case AreaSetupStatus::kOk:
      break;
    case AreaSetupStatus::kReadError:
      Out("\n■ Error reading areafile %s\n", settings.areafile);
      WriteLog('!', "Error reading areafile %s", settings.areafile);
      FatalExit();
    case AreaSetupStatus::kBadId:
      Out("\n■ Error in areafile (ID invalid)\n");
      WriteLog('!', "Error in areafile (ID invalid)");
      FatalExit();
    case AreaSetupStatus::kNoMemory:
      if (r.areas == 0) {
        Out("\n■ Error allocating memory\n");
        WriteLog('!', "malloc() error");
      } else {
        Out("\n■ Error allocating memory at %ld areas\n", r.records);
        WriteLog('!', "alloc() error");
      }
      FatalExit();
  }
  Out("(%ld areas found)\n", r.areas);
}

}  // namespace kelto
