// FILES.BBS reader. The list is DOS text: CRs are dropped, LF ends a line,
// Ctrl-Z ends the file, and lines are taken in pieces of at most 511
// characters (the LF counted), a longer line giving further pieces of its
// own. This is the finder's hot path: the file is read in large blocks,
// lines are found with memchr, and nothing is allocated per line.
#include "filebase/filesbbs.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

#include "common/text.h"
#include "filebase/bbsfile.h"

namespace kelto {
namespace {

constexpr size_t kPieceLimit = 511;        // characters of one piece, LF included
constexpr size_t kNameFieldLimit = 80;     // longest name field
constexpr size_t kDescriptionLimit = 249;  // longest description
constexpr size_t kReadSize = 64 * 1024;
constexpr char kCtrlZ = 26;
constexpr size_t kMaxNeedles = 40;
constexpr size_t kMaxNeedleLength = 64;

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

}  // namespace

class FileList {
 public:
  explicit FileList(int fileFd) : fd(fileFd) {}
  ~FileList() { close(fd); }
  FileList(const FileList&) = delete;
  FileList& operator=(const FileList&) = delete;

  const int fd;
  bool atEnd = false;  // nothing more to read: end of file, read error or Ctrl-Z
  size_t pos = 0;      // unread text is buf[pos, len): CRs removed, cut at Ctrl-Z
  size_t len = 0;

  // The entry line last given: its own-case text in buf, its upper-case
  // form (the search text) in upper, and where its parts lie.
  const char* line = nullptr;
  size_t keptLength = 0;  // name field, blanks and the description as cut
  size_t nameFieldLength = 0;
  size_t nameStart = 0;  // after the last backslash of the name field
  size_t descriptionStart = 0;
  bool nameHasDirectory = false;
  char upper[kPieceLimit + 1];

  // Needles of a search (upper case): while skipping, ubuf holds the
  // upper-case form of buf and lines without any needle are passed over.
  bool skipping = false;
  bool refused = false;  // a needle could not be taken: never skip
  bool started = false;  // reading has begun; needles come too late
  size_t needleCount = 0;
  size_t needleLength[kMaxNeedles];
  char needle[kMaxNeedles][kMaxNeedleLength];

  char buf[kPieceLimit + kReadSize];
  char ubuf[kPieceLimit + kReadSize];
};

namespace {

// Drops the CRs of the freshly read bytes buf[from, len) and cuts the text at
// a Ctrl-Z, which ends the file.
void CleanNewBytes(FileList* l, size_t from) {
  if (void* z = std::memchr(l->buf + from, kCtrlZ, l->len - from)) {
    l->len = static_cast<size_t>(static_cast<char*>(z) - l->buf);
    l->atEnd = true;
  }
  char* cr = static_cast<char*>(std::memchr(l->buf + from, '\r', l->len - from));
  if (!cr) return;
  char* out = cr;
  const char* in = cr;
  const char* end = l->buf + l->len;
  while (in < end) {
    ++in;  // past the CR
    const char* next = static_cast<const char*>(std::memchr(in, '\r', static_cast<size_t>(end - in)));
    size_t run = static_cast<size_t>((next ? next : end) - in);
    std::memmove(out, in, run);
    out += run;
    in += run;
  }
  l->len = static_cast<size_t>(out - l->buf);
}

void UpperBytes(char* dst, const char* src, size_t n);

// Keeps the unread tail and reads the next block behind it.
void Refill(FileList* l) {
  l->started = true;
  size_t tail = l->len - l->pos;
  std::memmove(l->buf, l->buf + l->pos, tail);
  if (l->skipping) std::memmove(l->ubuf, l->ubuf + l->pos, tail);
  l->pos = 0;
  l->len = tail;
  for (;;) {
    ssize_t n = read(l->fd, l->buf + l->len, kReadSize);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      l->atEnd = true;  // end of file, or it cannot be read any further
      return;
    }
    size_t from = l->len;
    l->len += static_cast<size_t>(n);
    CleanNewBytes(l, from);
    if (l->skipping) UpperBytes(l->ubuf + from, l->buf + from, l->len - from);
    return;
  }
}

// The next piece of a line: the text up to a LF (not included), or 511
// characters without one, or what is left at the end of the file.
bool NextPiece(FileList* l, const char** text, size_t* length) {
  for (;;) {
    size_t avail = l->len - l->pos;
    char* start = l->buf + l->pos;
    size_t limit = avail < kPieceLimit ? avail : kPieceLimit;
    if (const void* lf = std::memchr(start, '\n', limit)) {
      *text = start;
      *length = static_cast<size_t>(static_cast<const char*>(lf) - start);
      l->pos += *length + 1;
      return true;
    }
    if (avail >= kPieceLimit || (l->atEnd && avail > 0)) {
      *text = start;
      *length = limit;
      l->pos += limit;
      return true;
    }
    if (l->atEnd) return false;
    Refill(l);
  }
}

// Upper-cases n bytes; written without branches so that it vectorizes.
void UpperBytes(char* dst, const char* src, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(src[i]);
    dst[i] = static_cast<char>(c - (static_cast<unsigned char>(c - 'a') < 26 ? 32 : 0));
  }
}

void UpperCopy(char* dst, const char* src, size_t n) {
  UpperBytes(dst, src, n);
  dst[n] = 0;
}

// memmem walks short needles a byte at a time; memchr on the first byte is
// far faster for them.
const char* FindNeedle(const char* hay, size_t n, const char* needle, size_t len) {
  if (len > 2) return static_cast<const char*>(memmem(hay, n, needle, len));
  if (n < len) return nullptr;
  const char* end = hay + n - len + 1;  // last possible start, exclusive
  for (const char* p = hay; p < end; ++p) {
    p = static_cast<const char*>(memchr(p, needle[0], static_cast<size_t>(end - p)));
    if (!p) return nullptr;
    if (len == 1 || p[1] == needle[1]) return p;
  }
  return nullptr;
}

// Moves pos to the start of the first line that may hold a needle: every
// whole line before it holds none, so it cannot be a candidate of the
// search. pos stays where it is when that line began before pos (inside a
// line of several pieces), so the pieces keep their bounds.
void SkipToNeedle(FileList* l) {
  for (;;) {
    const size_t avail = l->len - l->pos;
    const char* hay = l->ubuf + l->pos;
    size_t best = avail;  // the earliest hit, from pos
    for (size_t i = 0; i < l->needleCount; ++i) {
      // Only a hit that begins before the best so far matters.
      size_t range = best + l->needleLength[i] - 1;
      if (range > avail) range = avail;
      if (const char* hit = FindNeedle(hay, range, l->needle[i], l->needleLength[i])) {
        best = static_cast<size_t>(hit - hay);
      }
    }
    const void* lf = memrchr(l->buf + l->pos, '\n', best);
    if (lf) l->pos = static_cast<size_t>(static_cast<const char*>(lf) - l->buf) + 1;
    if (best < avail) return;
    // No hit: what is left is the start of a line that may go on in the
    // next block, unless the file ended or it is a long line (which is left
    // to the piece reader).
    if (l->atEnd || l->len - l->pos >= kPieceLimit) return;
    Refill(l);
  }
}

// Takes a piece as an entry line when it begins with an ASCII letter or
// digit, and notes where its name field and description lie.
//
// A NUL byte ends the text of its piece: the rest of the piece, up to its
// line end, is dropped, as a C string reader of the line would see it. A
// piece that begins with NUL is therefore no entry.
bool TakeEntryLine(FileList* l, const char* text, size_t length) {
  if (length == 0 || !IsAsciiAlnum(static_cast<unsigned char>(text[0]))) return false;
  if (const void* nul = std::memchr(text, 0, length)) {
    length = static_cast<size_t>(static_cast<const char*>(nul) - text);
  }

  size_t nameEnd = 0;
  size_t lastBackslash = 0;
  bool backslash = false;
  while (nameEnd < length && nameEnd < kNameFieldLimit && !IsBlankOrTab(text[nameEnd])) {
    if (text[nameEnd] == '\\') {
      backslash = true;
      lastBackslash = nameEnd;
    }
    ++nameEnd;
  }
  size_t descStart = nameEnd;
  while (descStart < length && IsBlankOrTab(text[descStart])) ++descStart;
  size_t descLength = length - descStart;
  if (descLength > kDescriptionLimit) descLength = kDescriptionLimit;

  l->line = text;
  l->keptLength = descStart + descLength;
  l->nameFieldLength = nameEnd;
  l->nameHasDirectory = backslash;
  l->nameStart = backslash ? lastBackslash + 1 : 0;
  l->descriptionStart = descStart;
  UpperCopy(l->upper, text, l->keptLength);
  return true;
}

}  // namespace

void FileListCloser::operator()(FileList* list) const { delete list; }

FileListPtr OpenFileList(std::string_view path) {
  int fd = OpenBbsFile(path);
  if (fd < 0) return nullptr;
  try {
    return FileListPtr(new FileList(fd));
  } catch (const std::bad_alloc&) {  // its buffers are large: a list that cannot be read
    close(fd);
    return nullptr;
  }
}

void AddFileListNeedle(FileList& list, std::string_view needle) {
  // An empty needle is in every line, and needles that come after reading
  // began would miss the bytes read: either way no line may be passed over.
  if (list.refused) return;
  if (needle.empty() || needle.size() > kMaxNeedleLength || list.needleCount == kMaxNeedles || list.started) {
    list.skipping = false;
    list.refused = true;
    return;
  }
  UpperBytes(list.needle[list.needleCount], needle.data(), needle.size());
  list.needleLength[list.needleCount++] = needle.size();
  list.skipping = true;
}

bool NextFileListLine(FileList& list, FileListLine* line) {
  const char* text;
  size_t length;
  for (;;) {
    if (list.skipping) SkipToNeedle(&list);
    if (!NextPiece(&list, &text, &length)) return false;
    if (!TakeEntryLine(&list, text, length)) continue;
    line->searchtext = {list.upper, list.keptLength};
    line->name = {list.upper + list.nameStart, list.nameFieldLength - list.nameStart};
    return true;
  }
}

void FillFileListEntry(const FileList& l, const FileArea& area, FileListEntry* entry) {
  entry->searchtext.assign(l.upper, l.keptLength);
  entry->name.assign(l.upper + l.nameStart, l.nameFieldLength - l.nameStart);
  entry->description.assign(l.line + l.descriptionStart, l.keptLength - l.descriptionStart);
  if (l.nameHasDirectory) {
    entry->path.assign(l.upper, l.nameFieldLength);
  } else {
    entry->path.assign(area.downloadpath).append(l.upper, l.nameFieldLength);
  }
}

bool NextFileListEntry(FileList& list, const FileArea& area, FileListEntry* entry) {
  FileListLine line;
  if (!NextFileListLine(list, &line)) return false;
  FillFileListEntry(list, area, entry);
  return true;
}

}  // namespace kelto
