// FILES.BBS reader. The list is DOS text: CRs are dropped, LF ends a line,
// Ctrl-Z ends the file, and lines are taken in pieces of at most 511
// characters (the LF counted), a longer line giving further pieces of its
// own. This is the finder's hot path: the file is read in large blocks and
// looked at in place. A CR that ends a line (CR LF) stays in the block and
// the piece reader leaves it out, so a DOS list needs no byte moved; only a
// block with some other CR is cleaned of its CRs. Lines are found with
// memchr, a search's needles are looked for in the raw block, and nothing
// is allocated per line.
#include "filebase/filesbbs.h"


#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "common/accents.h"
#include "common/text.h"
#include "filebase/bbsfile.h"
#include "filebase/filesbbs_text.h"
#include "filebase/multimatch.h"

namespace kelto {
namespace {

constexpr size_t kPieceLimit = 511;        // characters of one piece, LF included
constexpr size_t kNameFieldLimit = 80;     // longest name field
constexpr size_t kDescriptionLimit = 249;  // longest description
constexpr size_t kJoinedLimit = 1023;      // longest description with continuation lines
constexpr size_t kReadSize = 64 * 1024;
constexpr char kCtrlZ = 26;
constexpr size_t kMaxNeedles = 40;
constexpr size_t kMaxNeedleLength = 64;

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

}  // namespace

class FileList {
 public:
  FileList(FileSystem& fileSystem, int fileFd, int64_t size, Charset textCharset)
      : fs(fileSystem), fd(fileFd), sizeAtOpen(size), charset(textCharset) {}
  ~FileList() { (void)fs.Close(fd); }
  FileList(const FileList&) = delete;
  FileList& operator=(const FileList&) = delete;

  FileSystem& fs;  // one call per block read, none per line
  const int fd;
  const int64_t sizeAtOpen;
  int64_t bytesRead = 0;
  int readError = 0;  // errno of a failed read, which ended the list
  const Charset charset;
  bool foldAccents = false;  // the search text in its search form (FoldSearchText)
  Utf8ToCp437Reader utf8;  // a UTF-8 list is converted as it is read
  std::string converted;
  // A UTF-8 list whose accents are folded: what each '?' of the text stands
  // for (see Utf8ToCp437Reader), in order, so that a '?' for a Latin-1
  // letter is told from others. marks[nextMark] belongs to the first '?' at
  // or after buf[marksAt].
  bool withMarks = false;
  std::string marks;
  size_t nextMark = 0;
  size_t marksAt = 0;
  bool atEnd = false;  // nothing more to read: end of file, read error or Ctrl-Z
  // Unread text is buf[pos, len), cut at Ctrl-Z. Every CR in it is directly
  // followed by an LF (other CRs are dropped when a block is read).
  size_t pos = 0;
  size_t len = 0;

  // The entry line last given: its own-case text in buf, its upper-case
  // form (the search text) in upper, and where its parts lie.
  const char* line = nullptr;
  size_t keptLength = 0;  // name field, blanks and the description as cut
  size_t nameFieldLength = 0;
  size_t nameStart = 0;  // after the last backslash of the name field
  size_t descriptionStart = 0;
  bool nameHasDirectory = false;
  size_t lineLength = 0;  // the whole entry line, up to a NUL
  char upper[kPieceLimit + 1];
  char folded[kPieceLimit + 1];  // with foldAccents: the search form of upper

  // Continuation lines: the entry line with them joined, own case and upper
  // case; the line's parts lie at the same offsets as in `line`.
  bool joinContinuations = false;
  std::string joinedLine;
  std::string joinedUpper;
  std::string joinedMarks;   // with marks: those of joinedLine
  std::string joinedFolded;  // with foldAccents: the search form of joinedUpper

  // Skipping: lines in which the matcher finds no needle are passed over.
  // The cursor searches the block read last and is made anew with each.
  const MultiMatcher* matcher = nullptr;
  std::optional<MultiMatcher::Cursor> cursor;
  bool refused = false;  // a needle could not be taken: never skip
  bool started = false;  // reading has begun; needles come too late
  std::vector<std::string> needles;  // given one by one (AddFileListNeedle)
  std::optional<MultiMatcher> ownMatcher;

  char buf[kPieceLimit + 1 + kReadSize];
};

namespace {

// Cuts the freshly read bytes buf[from, len) at a Ctrl-Z, which ends the
// file, and drops their CRs unless each of them ends a line. A DOS list
// passes with one look at each byte.
void CleanNewBytes(FileList* l, size_t from) {
  if (!HasCtrlZOrLoneCr(l->buf + from, l->len - from)) return;
  if (void* z = std::memchr(l->buf + from, kCtrlZ, l->len - from)) {
    l->len = static_cast<size_t>(static_cast<char*>(z) - l->buf);
    l->atEnd = true;
  }
  l->len = from + DropCrs(l->buf + from, l->len - from);
}

size_t QuestionMarks(const char* text, size_t n) { return CountOf({text, n}, '?'); }

// What the '?' of the text from p on (inside buf, not before the p of the
// call before) stand for; null without marks. Valid until the next read.
const char* MarksAt(FileList* l, const char* p) {
  if (!l->withMarks) return nullptr;
  const auto at = static_cast<size_t>(p - l->buf);
  l->nextMark += QuestionMarks(l->buf + l->marksAt, at - l->marksAt);
  l->marksAt = at;
  return l->marks.data() + l->nextMark;
}

// The needles given one by one become the list's own matcher when reading
// begins.
void StartReading(FileList* l) {
  l->started = true;
  if (l->refused || l->matcher || l->needles.empty()) return;
  std::vector<std::string_view> texts(l->needles.begin(), l->needles.end());
  l->ownMatcher.emplace(texts);
  l->matcher = &*l->ownMatcher;
}

// Counts n bytes read; true once the size the list had at opening is read,
// so the read that would only say so is saved. (A file that tells no size,
// as some of /proc do, is read until a read gives nothing.)
// Up to n bytes of the list into dst: the count, or -1 with the error kept
// in the list.
ssize_t ReadSome(FileList* l, char* dst, size_t n) {
  const Result<size_t> got = l->fs.Read(l->fd, dst, n);
  if (!got.ok()) {
    l->readError = got.status().error();
    return -1;
  }
  return static_cast<ssize_t>(got.value());
}

bool ReadToSize(FileList* l, ssize_t n) { return n > 0 && (l->bytesRead += n) == l->sizeAtOpen; }

// Reads the next block of text into dst (room for kReadSize bytes); a UTF-8
// list comes out in CP437, which is never longer. 0 at the end of the file.
ssize_t ReadBlock(FileList* l, char* dst) {
  if (l->charset != Charset::kUtf8) {
    ssize_t n = ReadSome(l, dst, kReadSize);
    if (ReadToSize(l, n)) l->atEnd = true;
    return n;
  }
  for (;;) {
    // Bytes held back from the last read (at most 3) come out with this one.
    ssize_t n = ReadSome(l, dst, kReadSize - 3);
    if (n < 0) return n;
    const bool last = n == 0 || ReadToSize(l, n);
    l->converted.clear();
    l->utf8.Convert(std::string_view(dst, static_cast<size_t>(n)), last, &l->converted,
                    l->withMarks ? &l->marks : nullptr);
    if (last) l->atEnd = true;
    if (!l->converted.empty() || last) {
      std::memcpy(dst, l->converted.data(), l->converted.size());
      return static_cast<ssize_t>(l->converted.size());
    }
  }
}

// Keeps the unread tail and reads the next block behind it.
void Refill(FileList* l) {
  if (!l->started) StartReading(l);
  if (l->withMarks) {
    // The marks of the text that goes are dropped.
    MarksAt(l, l->buf + l->pos);
    l->marks.erase(0, l->nextMark);
    l->nextMark = 0;
    l->marksAt = 0;
  }
  size_t tail = l->len - l->pos;
  std::memmove(l->buf, l->buf + l->pos, tail);
  l->pos = 0;
  l->len = tail;
  const ssize_t n = ReadBlock(l, l->buf + l->len);  // a failure is kept in readError
  if (n <= 0) {
    l->atEnd = true;  // end of file, or it cannot be read any further
  } else {
    const size_t from = l->len;
    l->len += static_cast<size_t>(n);
    CleanNewBytes(l, from);
  }
  if (l->matcher) l->cursor.emplace(*l->matcher, std::string_view(l->buf, l->len));
}

// The next piece of a line: the text up to a LF (not included), or 511
// characters without one, or what is left at the end of the file. A CR
// before the LF is no character of the piece.
bool NextPiece(FileList* l, const char** text, size_t* length) {
  for (;;) {
    size_t avail = l->len - l->pos;
    char* start = l->buf + l->pos;
    const size_t window = avail < kPieceLimit + 1 ? avail : kPieceLimit + 1;
    if (const void* lf = std::memchr(start, '\n', window)) {
      const size_t at = static_cast<size_t>(static_cast<const char*>(lf) - start);
      const size_t chars = at - (at > 0 && start[at - 1] == '\r');
      if (chars < kPieceLimit) {
        *text = start;
        *length = chars;
        l->pos += at + 1;
        return true;
      }
    }
    // No line end within 511 characters: then they hold no CR either.
    if (avail >= kPieceLimit || (l->atEnd && avail > 0)) {
      *text = start;
      *length = avail < kPieceLimit ? avail : kPieceLimit;
      l->pos += *length;
      return true;
    }
    if (l->atEnd) return false;
    Refill(l);
  }
}

// Moves pos to the start of the first line that may hold a needle: every
// whole line before it holds none, so it cannot be a candidate of the
// search. pos stays where it is when that line began before pos (inside a
// line of several pieces), so the pieces keep their bounds.
void SkipToNeedle(FileList* l) {
  for (;;) {
    if (!l->cursor) Refill(l);
    const size_t end = l->cursor->NextEnd(l->pos);
    // The last byte of the first hit lies in the line to go to.
    const size_t hit = end == MultiMatcher::npos ? l->len : end - 1;
    if (hit > l->pos) {
      if (const void* lf = memrchr(l->buf + l->pos, '\n', hit - l->pos)) {
        l->pos = static_cast<size_t>(static_cast<const char*>(lf) - l->buf) + 1;
      }
    }
    if (end != MultiMatcher::npos) return;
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

  const size_t nameLimit = length < kNameFieldLimit ? length : kNameFieldLimit;
  size_t nameEnd = 0;
  while (nameEnd < nameLimit && !IsBlankOrTab(text[nameEnd])) ++nameEnd;
  const void* backslash = memrchr(text, '\\', nameEnd);
  size_t descStart = nameEnd;
  while (descStart < length && IsBlankOrTab(text[descStart])) ++descStart;
  size_t descLength = length - descStart;
  if (descLength > kDescriptionLimit) descLength = kDescriptionLimit;

  l->line = text;
  l->lineLength = length;
  l->keptLength = descStart + descLength;
  l->nameFieldLength = nameEnd;
  l->nameHasDirectory = backslash != nullptr;
  l->nameStart = backslash ? static_cast<size_t>(static_cast<const char*>(backslash) - text) + 1 : 0;
  l->descriptionStart = descStart;
  AsciiUpper(l->upper, text, l->keptLength);
  l->upper[l->keptLength] = 0;
  if (l->foldAccents) {
    std::memcpy(l->folded, l->upper, l->keptLength + 1);
    FoldSearchText(l->folded, l->keptLength, MarksAt(l, text));
  }
  return true;
}

// The text of a continuation line after its marker, or false for a line
// that is none.
bool ContinuationText(std::string_view piece, std::string_view* text) {
  if (piece.empty() || !IsBlankOrTab(piece.front())) return false;
  piece = piece.substr(0, piece.find('\0'));
  while (!piece.empty() && IsBlankOrTab(piece.front())) piece.remove_prefix(1);
  if (piece.empty() || (piece.front() != '|' && piece.front() != '+')) return false;
  *text = piece.substr(1);
  return true;
}

// Appends the text at p (inside buf) to the joined line, and its marks to
// the joined ones when there are marks.
void AppendJoined(FileList* l, const char* p, size_t n) {
  l->joinedLine.append(p, n);
  if (const char* marks = MarksAt(l, p)) l->joinedMarks.append(marks, QuestionMarks(p, n));
}

// Joins the continuation lines that follow the entry line last taken; the
// first line that is none is left to be read next. An entry line longer
// than a piece (cut) is taken whole first, as the compiler reads it. The
// entry line is copied first: reading on may move the block it lies in.
void JoinContinuations(FileList* l, bool cut) {
  std::string& own = l->joinedLine;
  own.clear();
  l->joinedMarks.clear();
  AppendJoined(l, l->line, l->lineLength);
  const char* text;
  size_t length;
  bool ended = l->lineLength < kPieceLimit;  // a NUL ended its text
  while (cut && NextPiece(l, &text, &length)) {
    const size_t nul = std::string_view(text, length).find('\0');
    if (!ended) AppendJoined(l, text, nul == std::string_view::npos ? length : nul);
    ended |= nul != std::string_view::npos;
    cut = length == kPieceLimit;
  }
  if (own.size() > l->descriptionStart + kJoinedLimit) {
    own.resize(l->descriptionStart + kJoinedLimit);
    if (l->withMarks) l->joinedMarks.resize(QuestionMarks(own.data(), own.size()));
  }
  while (NextPiece(l, &text, &length)) {
    std::string_view more;
    if (!ContinuationText({text, length}, &more)) {
      l->pos = static_cast<size_t>(text - l->buf);  // read again as the next line
      break;
    }
    const bool blank = !more.empty() && more.front() == ' ';
    if (own.size() - l->descriptionStart + more.size() + (blank ? 0 : 1) > kJoinedLimit) continue;
    if (!blank) own += ' ';
    AppendJoined(l, more.data(), more.size());
  }
  l->keptLength = own.size();
  l->joinedUpper.resize(own.size());
  AsciiUpper(l->joinedUpper.data(), own.data(), own.size());
  if (l->foldAccents) {
    l->joinedFolded = l->joinedUpper;
    FoldSearchText(l->joinedFolded.data(), own.size(), l->withMarks ? l->joinedMarks.data() : nullptr);
  }
}

// The upper-case text of the entry line last given.
const char* UpperText(const FileList& l) { return l.joinContinuations ? l.joinedUpper.data() : l.upper; }

// Its search text: the upper-case text, or its search form.
const char* SearchText(const FileList& l) {
  if (!l.foldAccents) return UpperText(l);
  return l.joinContinuations ? l.joinedFolded.data() : l.folded;
}

}  // namespace

void FileListCloser::operator()(FileList* list) const { delete list; }

void FoldAccentsOfFileList(FileList& list) {
  if (list.started) return;
  list.foldAccents = true;
  list.withMarks = list.charset == Charset::kUtf8;
}

int FileListReadError(const FileList& list) { return list.readError; }

Result<FileListPtr> OpenFileList(FileSystem& fs, std::string_view path, Charset charset) {
  InputFile in = OpenBbsFile(fs, path);
  if (!in.file.valid()) return std::move(in.failure);
  try {
    FileListPtr list(new FileList(fs, in.file.fd(), in.size, charset));
    (void)in.file.Release();  // the list closes it now
    return list;
  } catch (const std::bad_alloc&) {  // its buffers are large: a list that cannot be read
    return Status::NotFound({});
  }
}

void AddFileListNeedle(FileList& list, std::string_view needle) {
  // An empty needle is in every line, and needles that come after reading
  // began would miss the bytes read: either way no line may be passed over.
  if (list.refused) return;
  if (needle.empty() || needle.size() > kMaxNeedleLength || list.needles.size() == kMaxNeedles || list.started ||
      list.matcher) {
    list.refused = true;
    return;
  }
  list.needles.emplace_back(needle);
}

void JoinContinuationLines(FileList& list) {
  list.joinContinuations = true;
  list.refused = true;  // a word may stand in a line after its entry line
}

void SkipLinesWithout(FileList& list, const MultiMatcher& matcher) {
  if (list.refused) return;
  if (list.started || !list.needles.empty()) {
    list.refused = true;
    return;
  }
  list.matcher = &matcher;
}

bool NextFileListLine(FileList& list, FileListLine* line) {
  if (!list.started) StartReading(&list);
  const bool skipping = list.matcher && !list.refused;
  const char* text;
  size_t length;
  for (;;) {
    if (skipping) SkipToNeedle(&list);
    if (!NextPiece(&list, &text, &length)) return false;
    if (!TakeEntryLine(&list, text, length)) continue;
    if (list.joinContinuations) JoinContinuations(&list, length == kPieceLimit);
    const char* search = SearchText(list);
    line->searchtext = {search, list.keptLength};
    line->name = {search + list.nameStart, list.nameFieldLength - list.nameStart};
    return true;
  }
}

void FillFileListPath(const FileList& l, const FileArea& area, std::string* path) {
  if (l.nameHasDirectory) {
    path->assign(UpperText(l), l.nameFieldLength);
  } else {
    path->assign(area.downloadpath).append(UpperText(l), l.nameFieldLength);
  }
}

bool FileListEntryHasDirectory(const FileList& l) { return l.nameHasDirectory; }

std::string_view FileListNameField(const FileList& l) { return {UpperText(l), l.nameFieldLength}; }

void FillFileListEntry(const FileList& l, const FileArea& area, FileListEntry* entry) {
  const char* upper = UpperText(l);
  const char* own = l.joinContinuations ? l.joinedLine.data() : l.line;
  entry->searchtext.assign(SearchText(l), l.keptLength);
  entry->name.assign(upper + l.nameStart, l.nameFieldLength - l.nameStart);
  entry->description.assign(own + l.descriptionStart, l.keptLength - l.descriptionStart);
  FillFileListPath(l, area, &entry->path);
}

bool NextFileListEntry(FileList& list, const FileArea& area, FileListEntry* entry) {
  FileListLine line;
  if (!NextFileListLine(list, &line)) return false;
  FillFileListEntry(list, area, entry);
  return true;
}

}  // namespace kelto
