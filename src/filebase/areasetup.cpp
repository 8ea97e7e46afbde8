#include "filebase/areasetup.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "common/dospath.h"
#include "common/file.h"
#include "common/le.h"
#include "common/text.h"
#include "filebase/areadat_format.h"

namespace kelto {
namespace {

constexpr char kSpinner[] = "/-|";
constexpr std::string_view kDefaultFileList = "FILES.BBS";

// The widths of the FileArea fields: a text is cut to these at reading.
constexpr size_t kNameWidth = 39;
constexpr size_t kDescriptionWidth = 79;
constexpr size_t kDownloadWidth = 79;
constexpr size_t kFileListWidth = 88;  // 79 + 9: no default path is ever cut

// Random access to the bytes of the area setup: an open file or memory.
// Reads are served from a window: all of the bytes in memory, or a piece of
// the file read with large positioned reads, since its records are taken
// in order, one after another.
class Source {
 public:
  Source(FileSystem& fs, int fd) : fs_(&fs), fd_(fd) {}
  explicit Source(std::string_view bytes) : window_(bytes) {}

  int64_t Size() const {
    if (fd_ < 0) return static_cast<int64_t>(window_.size());
    struct stat st;
    return fs_->Stat(fd_, &st).ok() ? static_cast<int64_t>(st.st_size) : 0;
  }

  // The errno of the last read that failed; 0 while none did.
  int error() const { return error_; }

  // Reads up to n bytes at offset; returns how many were read.
  size_t ReadAt(int64_t offset, uint8_t* buf, size_t n) {
    if (offset < 0) return 0;
    const int64_t windowEnd = windowAt_ + static_cast<int64_t>(window_.size());
    if (fd_ >= 0 && (offset < windowAt_ || offset + static_cast<int64_t>(n) > windowEnd) && !Fill(offset)) return 0;
    const auto at = static_cast<uint64_t>(offset - windowAt_);
    if (at >= window_.size()) return 0;
    const size_t k = std::min<size_t>(n, window_.size() - at);
    std::memcpy(buf, window_.data() + at, k);
    return k;
  }

 private:
  static constexpr size_t kWindow = 64 * 1024;

  // The window from offset on: as much of kWindow bytes as the file holds.
  bool Fill(int64_t offset) {
    buffer_.resize(kWindow);
    window_ = {};
    const ssize_t got = kelto::ReadAt(*fs_, fd_, static_cast<uint64_t>(offset), buffer_.data(), kWindow);
    if (got < 0) {
      error_ = errno;
      return false;
    }
    window_ = std::string_view(buffer_.data(), static_cast<size_t>(got));
    windowAt_ = offset;
    return true;
  }

  FileSystem* fs_ = nullptr;  // with fd_: one call per window, none per record
  int fd_ = -1;
  int error_ = 0;
  std::string buffer_;       // the file's window
  std::string_view window_;  // what reads are served from
  int64_t windowAt_ = 0;     // the offset of window_[0]
};

// A field's text up to its NUL, never past the field, cut to width.
std::string FieldString(const uint8_t* rec, size_t offset, size_t size, size_t width) {
  std::string_view text = FieldText(reinterpret_cast<const char*>(rec + offset), size);
  return std::string(text.substr(0, width));
}

FileArea MakeFileArea(const uint8_t* rec) {
  FileArea a;
  a.name = FieldString(rec, kAreaDatNameOffset, kAreaDatNameSize, kNameWidth);
  a.description = FieldString(rec, kAreaDatDescriptionOffset, kAreaDatDescriptionSize, kDescriptionWidth);
  a.downloadpath = FieldString(rec, kAreaDatDownloadOffset, kAreaDatDownloadSize, kDownloadWidth);
  a.filelistpath = FieldString(rec, kAreaDatFileListOffset, kAreaDatFileListSize, kFileListWidth);
  if (a.filelistpath.empty()) {
    a.filelistpath = a.downloadpath;
    a.filelistpath += kDefaultFileList;
  }
  return a;
}

// Appends the area; false when no memory could be had for it.
bool AppendArea(FileAreas& areas, const uint8_t* rec) {
  try {
    areas.push_back(MakeFileArea(rec));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool HasAreaId(const uint8_t* rec) {
  return GetU16(rec + kAreaDatIdOffset) == kAreaDatIdWord0 &&
         GetU16(rec + kAreaDatIdOffset + 2) == kAreaDatIdWord2;
}

AreaSetupResult ReadRecords(Source& in, int16_t maxseclevel, const SpinnerStep& step) {
  AreaSetupResult r;
  uint8_t rec[kAreaDatMinRecord];
  // A length of 0 or less would never move through the file.
  int64_t reclen = 0;
  if (in.ReadAt(0, rec, sizeof rec) == sizeof rec) reclen = GetS16(rec + kAreaDatRecLenOffset);
  if (reclen <= 0) {
    r.status = AreaSetupStatus::kReadError;
    r.error = in.error();
    return r;
  }
  const int64_t size = in.Size();
  for (int64_t k = 0;; ++k) {
    if (step) step(kSpinner[k % 3]);
    const int64_t offset = k * reclen;
    if (offset >= size) break;
    if (in.ReadAt(offset, rec, sizeof rec) < sizeof rec) {
      r.status = AreaSetupStatus::kReadError;
      r.error = in.error();
      return r;
    }
    ++r.records;
    if (!HasAreaId(rec)) {
      r.status = AreaSetupStatus::kBadId;
      return r;
    }
    if (rec[kAreaDatDownloadOffset] == 0) continue;
    if (GetS16(rec + kAreaDatLevelOffset) > maxseclevel) {
      ++r.aboveLevel;
      continue;
    }
    if (!AppendArea(r.areas, rec)) {
      r.status = AreaSetupStatus::kNoMemory;
      return r;
    }
  }
  return r;
}

// The console and log lines of a fault (the path is that of the area file).
void ReportFault(const AreaSetupResult& r, const std::string& path, Reporter& reporter) {
  switch (r.status) {
    case AreaSetupStatus::kOk:
      return;
    case AreaSetupStatus::kReadError:
      reporter.Say(LineKind::kError, "\n■ Error reading areafile %s\n", path.c_str());
      reporter.WriteLog('!', "Error reading areafile %s", path.c_str());
      if (r.error != 0) {
        reporter.Cause(path, ReadFailure(r.error));
      }
      return;
    case AreaSetupStatus::kBadId:
      reporter.Say(LineKind::kError, "\n■ Error in areafile (ID invalid)\n");
      reporter.WriteLog('!', "Error in areafile (ID invalid)");
      return;
    case AreaSetupStatus::kNoMemory:
      if (r.areas.empty()) {
        reporter.Say(LineKind::kError, "\n■ Error allocating memory\n");
        reporter.WriteLog('!', "malloc() error");
      } else {
        reporter.Say(LineKind::kError, "\n■ Error allocating memory at %ld areas\n", r.records);
        reporter.WriteLog('!', "alloc() error");
      }
      return;
  }
}

}  // namespace

AreaSetupResult ReadAreaSetupFile(FileSystem& fs, int fd, int16_t maxseclevel, const SpinnerStep& step) {
  Source in(fs, fd);
  return ReadRecords(in, maxseclevel, step);
}

AreaSetupResult ReadAreaSetupBytes(std::string_view bytes, int16_t maxseclevel, const SpinnerStep& step) {
  Source in(bytes);
  return ReadRecords(in, maxseclevel, step);
}

AreaSetup ReadAreaSetup(FileSystem& fs, std::string_view areafile, int16_t maxseclevel, Reporter& reporter) {
  reporter.Out("■ Reading Maximus area setup ");
  const std::string name(areafile);
  InputFile in = OpenRegularFile(fs, ResolveDosPath(fs, areafile));
  if (!in.failure.ok()) {
    reporter.Say(LineKind::kError, "\n■ Error : Can't open areafile %s\n", name.c_str());
    reporter.WriteLog('!', "Could not open areafile %s", name.c_str());
    reporter.Cause(name, in.failure);
    return {Status::Fatal(), {}};
  }
  AreaSetupResult r = ReadAreaSetupFile(fs, in.file.fd(), maxseclevel, [&reporter](char c) {
    reporter.Say(LineKind::kProgress, "%c\b", c);
  });
  if (r.status != AreaSetupStatus::kOk) {
    ReportFault(r, name, reporter);
    return {Status::Fatal(), {}};
  }
  reporter.Out("(%ld areas found)\n", static_cast<long>(r.areas.size()));
  return {Status::Ok(), std::move(r.areas), r.aboveLevel};
}

}  // namespace kelto
