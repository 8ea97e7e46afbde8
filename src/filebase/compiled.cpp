// Compiled file list reader. /ALL reads every record of every area and its
// description, so FILES.DAT is read in large blocks, and FILES.DMP through
// a read-ahead window: descriptions stored in record order are served from
// the window, one pread per window rather than a seek and a read each. A
// description far from the one before (a new file among many old ones) is
// read alone, so that /NFA reads no more of FILES.DMP than the new files'
// descriptions.
#include "filebase/compiled.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "common/dosdate.h"
#include "common/le.h"
#include "common/text.h"
#include "filebase/bbsfile.h"
#include "filebase/compiled_format.h"

namespace kelto {
namespace {

constexpr size_t kDatBufferSize = 1024 * kFilesDatMaxRecordSize;
// Large enough for the longest entry (2 + 65535 bytes) so that every entry
// can be served from the window.
constexpr size_t kDmpWindowSize = 128 * 1024;
static_assert(kDmpWindowSize >= kFilesDmpLengthSize + kFilesDmpMaxText);
// What a description read alone costs: room for one of the longest the BBS
// writes (2 + 1024 bytes) and the access string after it. A description
// that begins within this distance past the window reads the next window.
constexpr size_t kDmpSingleRead = 2048;

constexpr size_t kListingTextSize = 256;  // a listing's description: at most 255 characters

// How a FILES.DAT is read, told by its first record's length byte.
struct DatFormat {
  const FilesDatLayout* layout;
  bool hasFlags;  // written by the BBS's tools: flags and long descriptions
};

DatFormat FormatOfLengthByte(uint8_t length) {
  if (length == kFilesDatLinuxRecordSize) return {&kLinuxLayout, true};
  if (length == kFilesDatRecordSize) return {&kPackedLayout, true};
  return {&kPackedLayout, false};
}

}  // namespace

class CompiledFileList {
 public:
  CompiledFileList(FileSystem& fileSystem, int datFd, int dmpFd, DatFormat datFormat)
      : fs(fileSystem), dat(datFd), dmp(dmpFd), format(datFormat) {}
  ~CompiledFileList() {
    (void)fs.Close(dat);
    (void)fs.Close(dmp);
  }
  CompiledFileList(const CompiledFileList&) = delete;
  CompiledFileList& operator=(const CompiledFileList&) = delete;

  FileSystem& fs;  // one call per block or window read, none per record
  const int dat;
  const int dmp;
  const DatFormat format;

  // FILES.DAT: unread bytes are datBuf[datPos, datLen).
  size_t datPos = 0;
  size_t datLen = 0;
  bool datEnd = false;
  int datError = 0;  // errno of a failed read of FILES.DAT, which ended it
  // Records read so far, and of those the ones without a file name (passed
  // over: no BBS tool writes them; a file of zeros is all of them).
  NamelessCount nameless;
  uint8_t datBuf[kDatBufferSize];

  // FILES.DMP: window holds the file's bytes [windowStart, windowStart +
  // windowLen); windowAtEnd when the file ended inside it.
  int64_t windowStart = 0;
  size_t windowLen = 0;
  bool windowAtEnd = false;
  int dmpError = 0;  // errno of the first failed read of FILES.DMP
  uint8_t window[kDmpWindowSize];
};

namespace {

// Reads up to n bytes at offset, retrying short reads; the count read (0,
// and *error set when given, on a failed read).
size_t ReadAt(FileSystem& fs, int fd, uint8_t* buf, size_t n, int64_t offset, int* error = nullptr) {
  const ssize_t got = kelto::ReadAt(fs, fd, static_cast<uint64_t>(offset), buf, n);
  if (got < 0 && error && *error == 0) *error = errno;
  return got < 0 ? 0 : static_cast<size_t>(got);
}

// Bytes [offset, offset + n) of FILES.DMP (n at most the window size): a
// pointer to them and how many the file holds (fewer at its end).
size_t DumpBytes(CompiledFileList* l, int64_t offset, size_t n, const uint8_t** data) {
  const int64_t windowEnd = l->windowStart + static_cast<int64_t>(l->windowLen);
  const bool inside = offset >= l->windowStart && offset + static_cast<int64_t>(n) <= windowEnd;
  // Past the window but inside a window that reached the end of the file:
  // a re-read would give no more.
  const bool short_at_end = offset >= l->windowStart && offset <= windowEnd && l->windowAtEnd;
  if (!inside && !short_at_end) {
    const bool onward = offset >= windowEnd && offset - windowEnd <= static_cast<int64_t>(kDmpSingleRead);
    const size_t want = onward ? kDmpWindowSize : std::max(n, kDmpSingleRead);
    l->windowStart = offset;
    l->windowLen = ReadAt(l->fs, l->dmp, l->window, want, offset, &l->dmpError);
    l->windowAtEnd = l->windowLen < want;
  }
  const int64_t avail = l->windowStart + static_cast<int64_t>(l->windowLen) - offset;
  *data = l->window + (offset - l->windowStart);
  return avail < static_cast<int64_t>(n) ? static_cast<size_t>(avail) : n;
}

// The text of the entry at offset: its bytes up to the first NUL, or all
// that could be read where L runs past the end of the file. Empty for a
// negative offset or one past the end. An L above maxText gives empty text
// and *tooLong, before any text is read.
std::string_view EntryText(CompiledFileList* l, int32_t offset, size_t maxText, bool* tooLong) {
  *tooLong = false;
  if (offset < 0) return {};
  const uint8_t* p;
  if (DumpBytes(l, offset, kFilesDmpLengthSize, &p) < kFilesDmpLengthSize) return {};
  const size_t length = GetU16(p);
  if (length > maxText) {
    *tooLong = true;
    return {};
  }
  size_t got = DumpBytes(l, int64_t{offset} + static_cast<int64_t>(kFilesDmpLengthSize), length, &p);
  const char* text = reinterpret_cast<const char*>(p);
  if (const void* nul = std::memchr(text, 0, got)) got = static_cast<size_t>(static_cast<const char*>(nul) - text);
  return {text, got};
}

}  // namespace

std::string CompiledListPath(std::string_view filelistpath, std::string_view ext) {
  // Only a "." of the last component counts: a dot in a directory name
  // ("D:\FILES.V2\LIST") must not send the reader to another directory.
  size_t lastSep = filelistpath.find_last_of("\\/:");
  size_t dot = filelistpath.rfind('.');
  if (dot == std::string_view::npos || (lastSep != std::string_view::npos && dot < lastSep)) {
    dot = filelistpath.size();
  }
  std::string path(filelistpath.substr(0, dot));
  path += ext;
  return path;
}

namespace {

// The format of the FILES.DAT open at dat (its size at opening in datSize),
// from its first record's length byte; a failure for 68-byte records that
// do not fill the file exactly.
Status ReadDatFormat(FileSystem& fs, int dat, int64_t datSize, DatFormat* format) {
  uint8_t head[kFilesDatLengthOffset + 1];
  const size_t got = ReadAt(fs, dat, head, sizeof head, 0);
  *format = FormatOfLengthByte(got == sizeof head ? head[kFilesDatLengthOffset] : 0);
  const size_t recordSize = format->layout->recordSize;
  if (format->hasFlags && recordSize != kFilesDatRecordSize && datSize % static_cast<int64_t>(recordSize) != 0) {
    return Status::Failed("is no whole number of 68-byte records");
  }
  return Status::Ok();
}

}  // namespace

void CompiledFileListCloser::operator()(CompiledFileList* list) const { delete list; }

Result<CompiledFileListPtr> OpenCompiledFileList(FileSystem& fs, std::string_view filelistpath) {
  const std::string datName = CompiledListPath(filelistpath, ".DAT");
  const std::string dmpName = CompiledListPath(filelistpath, ".DMP");
  InputFile dat = OpenBbsFile(fs, datName);
  if (!dat.file.valid()) return std::move(dat.failure).WithPath(datName);
  DatFormat format;
  if (Status st = ReadDatFormat(fs, dat.file.fd(), dat.size, &format); !st.ok()) {
    return std::move(st).WithPath(datName);
  }
  InputFile dmp = OpenBbsFile(fs, dmpName);
  if (!dmp.file.valid()) return std::move(dmp.failure).WithPath(dmpName);
  try {
    CompiledFileListPtr list(new CompiledFileList(fs, dat.file.fd(), dmp.file.fd(), format));
    (void)dat.file.Release();  // the list closes them now
    (void)dmp.file.Release();
    return list;
  } catch (const std::bad_alloc&) {  // its buffers are large: say so as for a file
    return Status::NotFound({}).WithPath(datName);
  }
}

int CompiledListReadError(const CompiledFileList& list) { return list.datError; }
int CompiledDumpReadError(const CompiledFileList& list) { return list.dmpError; }

bool ReportCompiledReadErrors(const CompiledFileList& list, std::string_view filelistpath, Reporter& reporter) {
  const std::pair<int, const char*> files[] = {{list.datError, ".DAT"}, {list.dmpError, ".DMP"}};
  bool failed = false;
  for (const auto& [error, ext] : files) {
    if (error == 0) continue;
    const std::string name = CompiledListPath(filelistpath, ext);
    reporter.Say(LineKind::kError, "\rCan't read %s\n", Shown(name).c_str());
    reporter.Cause(name, ReadFailure(error));
    failed = true;
  }
  return failed;
}

namespace {

// The next record's bytes, or nullptr when none is left.
const uint8_t* NextRecordBytes(CompiledFileList* l) {
  const size_t recordSize = l->format.layout->recordSize;
  while (l->datLen - l->datPos < recordSize) {
    if (l->datEnd) return nullptr;  // a shorter trailing piece is no record
    size_t tail = l->datLen - l->datPos;
    std::memmove(l->datBuf, l->datBuf + l->datPos, tail);
    l->datPos = 0;
    l->datLen = tail;
    const Result<size_t> n = l->fs.Read(l->dat, l->datBuf + tail, kDatBufferSize - tail);
    if (!n.ok()) l->datError = n.status().error();
    if (!n.ok() || n.value() == 0) {
      l->datEnd = true;
    } else {
      l->datLen += n.value();
    }
  }
  const uint8_t* p = l->datBuf + l->datPos;
  l->datPos += recordSize;
  ++l->nameless.records;
  return p;
}

}  // namespace

namespace {

// Deleted records are neither listed nor announced.
bool IsDeleted(const CompiledFileList& list, const uint8_t* p) {
  return list.format.hasFlags && (GetU16(p + kFilesDatFlagsOffset) & kFileFlagDeleted) != 0;
}

// A record without a file name, counted; a deleted one is no file anyway.
bool IsNameless(CompiledFileList& list, const uint8_t* p) {
  if (p[kFilesDatNameOffset] != 0 || IsDeleted(list, p)) return false;
  ++list.nameless.nameless;
  return true;
}

void DecodeRecord(const CompiledFileList& list, const uint8_t* p, FileRecord* rec) {
  const FilesDatLayout& layout = *list.format.layout;
  rec->hasFlags = list.format.hasFlags;
  rec->flags = rec->hasFlags ? GetU16(p + kFilesDatFlagsOffset) : 0;
  rec->name.assign(FieldText(reinterpret_cast<const char*>(p + kFilesDatNameOffset), kFilesDatNameSize));
  rec->date = GetU16(p + layout.dateOffset);
  rec->time = GetU16(p + layout.timeOffset);
  rec->size = GetU32(p + layout.sizeOffset);
  rec->descOffset = GetS32(p + layout.descOffsetOffset);
}

}  // namespace

bool ReadFileRecord(CompiledFileList& list, FileRecord* rec) {
  for (;;) {
    const uint8_t* p = NextRecordBytes(&list);
    if (!p) return false;
    if (IsDeleted(list, p) || IsNameless(list, p)) continue;
    DecodeRecord(list, p, rec);
    return true;
  }
}

bool ReadFileRecordDatedAfter(CompiledFileList& list, const DosCutoff& cutoff, FileRecord* rec) {
  const FilesDatLayout& layout = *list.format.layout;
  for (;;) {
    const uint8_t* p = NextRecordBytes(&list);
    if (!p) return false;
    if (IsNameless(list, p)) continue;
    if (!cutoff.StampLater(GetU16(p + layout.dateOffset), GetU16(p + layout.timeOffset))) continue;
    if (IsDeleted(list, p)) continue;
    DecodeRecord(list, p, rec);
    return true;
  }
}

OnlineFiles CountOnlineFiles(CompiledFileList& list) {
  const FilesDatLayout& layout = *list.format.layout;
  OnlineFiles online;
  while (const uint8_t* p = NextRecordBytes(&list)) {
    if (IsDeleted(list, p) || IsNameless(list, p)) continue;
    const uint32_t size = GetU32(p + layout.sizeOffset);
    const bool offline = list.format.hasFlags ? (GetU16(p + kFilesDatFlagsOffset) & kFileFlagOffline) != 0 : size == 0;
    if (offline) continue;
    ++online.files;
    online.bytes += size;
  }
  return online;
}

NamelessCount NamelessRecords(const CompiledFileList& list) { return list.nameless; }

NamelessCount CountNamelessRecords(CompiledFileList& list) {
  NamelessCount count;
  const size_t recordSize = list.format.layout->recordSize;
  const size_t block = kDatBufferSize - kDatBufferSize % recordSize;
  for (uint64_t off = 0;; off += block) {
    // The stream's buffer serves, before the stream has used it.
    const ssize_t got = kelto::ReadAt(list.fs, list.dat, off, list.datBuf, block);
    if (got < 0) {
      if (list.datError == 0) list.datError = errno;
      break;
    }
    const size_t whole = static_cast<size_t>(got) - static_cast<size_t>(got) % recordSize;
    for (size_t at = 0; at < whole; at += recordSize) {
      const uint8_t* p = list.datBuf + at;
      ++count.records;
      if (p[kFilesDatNameOffset] == 0 && !IsDeleted(list, p)) ++count.nameless;
    }
    if (static_cast<size_t>(got) < block) break;
  }
  return count;
}

bool ReportNamelessRecords(const NamelessCount& count, std::string_view filelistpath, Reporter& reporter) {
  if (count.nameless == 0) return false;
  const std::string name = CompiledListPath(filelistpath, ".DAT");
  const unsigned long long nameless = count.nameless, records = count.records;
  if (count.mostly()) {
    reporter.Say(LineKind::kError, "\rCan't use %s\n", Shown(name).c_str());
    reporter.Cause(name, Status::Failed("is damaged: " + std::to_string(nameless) + " of " + std::to_string(records) +
                                        " records have no file name"));
    return true;
  }
  reporter.Say(LineKind::kProgress, "\r");
  reporter.Cause(name, Status::Failed("has " + std::to_string(nameless) + (nameless == 1 ? " record" : " records") +
                                      " without a file name, passed over"));
  return false;
}

int32_t FileTime(const FileRecord& rec) { return DosToTime(rec.date, rec.time); }

DosMoment FileMoment(const FileRecord& rec) { return DosMoment::OfStamp(rec.date, rec.time); }

void ReadDescriptionForListing(CompiledFileList& list, int32_t offset, Reporter& reporter, std::string* out) {
  out->clear();
  if (offset == 0) {
    reporter.Say(LineKind::kWarning, "\nSuspicious description offset..\n");
    return;
  }
  bool tooLong;
  // L counts the text's NUL: up to 255 in an older tool's list (so at most
  // 255 characters), up to 1024 in the BBS's (1023 and the NUL).
  const size_t longest = list.format.hasFlags ? kFilesDmpMaxDescription : kListingTextSize - 1;
  const size_t maxLength = list.format.hasFlags ? kFilesDmpMaxDescription + 1 : kListingTextSize - 1;
  std::string_view text = EntryText(&list, offset, maxLength, &tooLong);
  if (tooLong) {
    reporter.Say(LineKind::kWarning, "\nSuspicious description length..\n");
    return;
  }
  out->assign(text.substr(0, longest));
}

// The entry is at most 65535 bytes and lies in the window already.
std::string_view DescriptionForAnnouncer(CompiledFileList& list, int32_t offset) {
  bool tooLong;
  return EntryText(&list, offset, kFilesDmpMaxText, &tooLong);
}

}  // namespace kelto
