// Squish areas: opening, the cached index, id lookups and reading messages.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/dospath.h"
#include "common/le.h"
#include "msgbase/fields.h"
#include "msgbase/ftsdate.h"
#include "msgbase/squish_area.h"
#include "msgbase/squish_create.h"
#include "msgbase/squish_lock.h"

namespace kelto::squish {
namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Read/write where permitted, else read-only (the area can then not be written).
FileHandle OpenData(FileSystem& fs, const std::string& path, bool* writable) {
  FileHandle f = OpenRegularFile(fs, path, O_RDWR).file;
  if (f.valid()) return f;
  *writable = false;
  return OpenRegularFile(fs, path, O_RDONLY).file;
}

NetAddress GetAddress(const uint8_t* p) {
  return {Loaded16(GetU16(p)), Loaded16(GetU16(p + 2)), Loaded16(GetU16(p + 4)),
          Loaded16(GetU16(p + 6))};
}

// The text of a header field as GetText reads it, into the string in hand.
void LoadText(const uint8_t* raw, size_t ofs, size_t size, std::string* out) {
  out->assign(FieldText(reinterpret_cast<const char*>(raw + ofs), size - 1));
}

}  // namespace

bool ParseBase(const uint8_t* raw, BaseHeader* b) {
  b->len = GetU16(raw + kBaseLen);
  b->numMsg = GetU32(raw + kBaseNumMsg);
  b->highMsg = GetU32(raw + kBaseHighMsg);
  b->uid = GetU32(raw + kBaseUid);
  b->beginFrame = GetU32(raw + kBaseBeginFrame);
  b->lastFrame = GetU32(raw + kBaseLastFrame);
  b->freeFrame = GetU32(raw + kBaseFreeFrame);
  b->lastFreeFrame = GetU32(raw + kBaseLastFreeFrame);
  b->endFrame = GetU32(raw + kBaseEndFrame);
  b->szSqhdr = GetU16(raw + kBaseSzSqhdr);
  uint64_t uidPlus1 = uint64_t{b->uid} + 1;
  return b->len >= kBaseSize && b->len < kBaseLenMax && b->numMsg == b->highMsg &&
         b->numMsg <= uidPlus1 && b->numMsg <= kMaxMessages && b->endFrame >= b->len &&
         b->beginFrame <= b->endFrame && b->lastFrame <= b->endFrame &&
         b->freeFrame <= b->endFrame && b->lastFreeFrame <= b->endFrame &&
         b->szSqhdr == kFrameSize;
}

bool ChainStep(const BaseHeader& b, uint32_t ofs, const uint8_t* frame, ChainWalk* w) {
  if (ofs != w->expect || ofs < b.len || uint64_t{ofs} + kFrameSize > b.endFrame ||
      GetU32(frame + kFrameIdOfs) != kFrameId || GetU16(frame + kFrameType) != kFrameNormal ||
      GetU32(frame + kFramePrev) != w->prev ||
      uint64_t{ofs} + kFrameSize + GetU32(frame + kFrameLength) > b.endFrame) {
    return false;
  }
  w->prev = ofs;
  w->expect = GetU32(frame + kFrameNext);
  ++w->count;
  return true;
}

// Reads the first `count` records into index_, overwriting it in place, and
// lowers *keep to the number of leading records found unchanged. Records
// past the end of the file, blank ones and ones out of order end the
// readable index (another program may be in the middle of a batch).
bool SquishArea::ReadIndex(uint32_t count, uint32_t* keep) {
  constexpr size_t kChunk = 4096;  // records a read
  std::vector<uint8_t> chunk(std::min<size_t>(count, kChunk) * kIdxSize);
  // With room for the messages a run appends, so that its first append
  // does not move the whole index.
  constexpr size_t kAppendRoom = 1024;
  index_.reserve(count + kAppendRoom);
  size_t n = 0;
  uint32_t prev = 0;
  for (bool more = count > 0; more && n < count;) {
    size_t want = std::min<size_t>(count - n, kChunk);
    ssize_t got = ReadAt(fs_, sqi_.fd(), n * kIdxSize, chunk.data(), want * kIdxSize);
    if (got < 0) return false;
    size_t records = static_cast<size_t>(got) / kIdxSize;
    more = records == want;
    for (size_t i = 0; i < records; ++i, ++n) {
      const uint8_t* r = chunk.data() + i * kIdxSize;
      IndexRecord rec{GetU32(r + kIdxOfs), GetU32(r + kIdxUmsgid)};
      if (rec.umsgid == 0 || rec.umsgid == 0xFFFFFFFF || rec.umsgid <= prev) {
        more = false;
        break;
      }
      prev = rec.umsgid;
      if (n >= index_.size()) {
        index_.push_back(rec);
        continue;
      }
      if (n < *keep && (rec.ofs != index_[n].ofs || rec.umsgid != index_[n].umsgid)) {
        *keep = static_cast<uint32_t>(n);
      }
      index_[n] = rec;
    }
  }
  index_.resize(n);
  *keep = std::min(*keep, static_cast<uint32_t>(n));
  return true;
}

bool SquishArea::LoadIndex(const uint8_t* raw, const BaseHeader& b) {
  // The chain followed so far still holds for the same base header and the
  // same leading records.
  uint32_t keep = std::memcmp(raw, raw_, kBaseSize) == 0 ? chain_.count : 0;
  frames_.Drop();
  int64_t size = ReadIndex(b.numMsg, &keep) ? FileSize(fs_, sqd_.fd()) : -1;
  if (size < 0) {
    cached_ = false;
    index_.clear();
    RestartChain();
    return false;
  }
  indexComplete_ = index_.size() == b.numMsg;
  std::memcpy(raw_, raw, kBaseSize);
  base_ = b;
  sqdSize_ = size;
  cached_ = true;
  if (keep == 0 || keep != chain_.count) RestartChain();
  return true;
}

bool SquishArea::Refresh() {
  uint8_t raw[kBaseSize];
  if (!ReadExactAt(fs_, sqd_.fd(), 0, raw, kBaseSize)) return false;
  if (cached_ && std::memcmp(raw, raw_, kBaseSize) == 0) return true;
  cached_ = false;
  // A short lock, when it is free, gives header and index from one moment.
  bool locked = writable_ && TryLockByte0(fs_, sqd_.fd()) == LockOutcome::kTaken;
  if (locked && !ReadExactAt(fs_, sqd_.fd(), 0, raw, kBaseSize)) {
    UnlockByte0(fs_, sqd_.fd());
    return false;
  }
  BaseHeader b;
  bool ok = ParseBase(raw, &b) && LoadIndex(raw, b);
  if (locked) UnlockByte0(fs_, sqd_.fd());
  return ok;
}

std::string SquishArea::OpenFiles() {
  writable_ = true;
  sqd_ = OpenData(fs_, sqdPath_, &writable_);
  if (!sqd_.valid()) return std::string("its .sqd file cannot be opened (") + std::strerror(errno) + ")";
  sqi_ = OpenData(fs_, sqiPath_, &writable_);
  if (!sqi_.valid()) return std::string("its .sqi file cannot be opened (") + std::strerror(errno) + ")";
  uint8_t raw[kBaseSize];
  BaseHeader b;
  const ssize_t got = ReadAt(fs_, sqd_.fd(), 0, raw, kBaseSize);
  if (got < 0) return std::string("its base header cannot be read (") + std::strerror(errno) + ")";
  if (got != static_cast<ssize_t>(kBaseSize)) return "its base header cannot be read";
  if (!ParseBase(raw, &b)) return "its base header is damaged";
  if (!Refresh()) return "its index cannot be read";
  return {};
}

OpenedArea SquishArea::Open(FileSystem& fs, const std::string& dosPath, bool create,
                            LockRetry lock) {
  std::unique_ptr<SquishArea> a(new SquishArea(fs, lock));
  a->sqdPath_ = ResolveDosPath(fs, dosPath + ".sqd");
  a->sqiPath_ = ResolveDosPath(fs, dosPath + ".sqi");
  bool haveSqd = IsRegularFile(a->sqdPath_), haveSqi = IsRegularFile(a->sqiPath_);
  if (!haveSqd && !haveSqi && create) {
    // New files get lower-case extensions; a lost race with another creator
    // finds the other program's area below.
    std::string base = ResolveDosPath(fs, dosPath);
    a->sqdPath_ = base + ".sqd";
    a->sqiPath_ = base + ".sqi";
    CreateArea(fs, base, a->sqdPath_, a->sqiPath_);
    haveSqd = IsRegularFile(a->sqdPath_);
    haveSqi = IsRegularFile(a->sqiPath_);
  }
  if (!haveSqd && !haveSqi) return {nullptr, Status::Failed("no Squish area " + dosPath)};
  if (!haveSqd || !haveSqi) {
    return {nullptr, Status::Failed(std::string("its ") + (haveSqd ? ".sqi" : ".sqd") + " file is missing"), true};
  }
  if (std::string damage = a->OpenFiles(); !damage.empty()) return {nullptr, Status::Failed(damage), true};
  return {std::move(a), Status::Ok()};
}

bool SquishArea::Close() {
  holding_ = false;  // closing the data file ends its lock
  bool sqd = sqd_.Close();
  bool sqi = sqi_.Close();
  return sqd && sqi;
}

std::optional<uint32_t> SquishArea::HighMessage() {
  if (!Refresh()) return std::nullopt;
  return static_cast<uint32_t>(index_.size());
}

// Lookups answer from the index as of the last HighMessage or read, which
// both check the base header; a lookup beyond that index checks too, so
// messages added since are found. This keeps a walk over the area at one
// base-header read per message.
uint32_t SquishArea::NumberToId(uint32_t number) {
  if (!cached_ || number > index_.size()) {
    if (!Refresh()) return 0;
  }
  if (number == 0 || number > index_.size()) return 0;
  return index_[number - 1].umsgid;
}

uint32_t SquishArea::IdToNumber(uint32_t id, IdMatch match) {
  bool beyond = !cached_ || index_.empty() || id > index_.back().umsgid;
  if (beyond && !Refresh()) return 0;
  // A walk asks for the id after the last one found: that is looked at
  // first, before a search over the whole index.
  size_t pos = lastFound_;
  bool next = pos < index_.size() && index_[pos].umsgid < id &&
              (pos + 1 == index_.size() || index_[pos + 1].umsgid >= id);
  auto less = [](const IndexRecord& r, uint32_t v) { return r.umsgid < v; };
  auto it = next ? index_.begin() + static_cast<ptrdiff_t>(pos + 1)
                 : std::lower_bound(index_.begin(), index_.end(), id, less);
  pos = static_cast<size_t>(it - index_.begin());  // first id >= id
  lastFound_ = pos;
  auto number = static_cast<uint32_t>(pos + 1);
  bool exact = it != index_.end() && it->umsgid == id;
  switch (match) {
    case IdMatch::kExact: return exact ? number : 0;
    case IdMatch::kNext: return it != index_.end() ? number : 0;
    case IdMatch::kPrev: return exact ? number : number - 1;  // the one before, 0 when none
  }
  return 0;
}

// Reads and checks the frame and message header of message `number` of the
// cached index. With `sameId`, the header must also carry the index's id,
// which proves the cached index still right for this message (as of the
// block read ahead when the bytes come from one: a walk over headers
// forward reads the data file in blocks).
bool SquishArea::ReadFrame(uint32_t number, bool sameId, Frame* f) {
  if (number == 0 || number > index_.size()) return false;
  const IndexRecord& rec = index_[number - 1];
  uint64_t limit = std::min<uint64_t>(base_.endFrame, static_cast<uint64_t>(sqdSize_));
  if (rec.ofs < base_.len || uint64_t{rec.ofs} + kFrameSize + kHdrSize > limit) return false;
  uint8_t* buf = f->raw;
  if (!frames_.Read(fs_, sqd_.fd(), rec.ofs, buf, sizeof f->raw, limit)) return false;
  FollowChain(number, rec.ofs, buf);
  uint32_t frameLength = GetU32(buf + kFrameLength);
  uint32_t msgLength = GetU32(buf + kFrameMsgLength);
  uint32_t clen = GetU32(buf + kFrameClen);
  if (GetU32(buf + kFrameIdOfs) != kFrameId || GetU16(buf + kFrameType) != kFrameNormal ||
      msgLength < kHdrSize || msgLength > frameLength || clen > msgLength - kHdrSize ||
      uint64_t{rec.ofs} + kFrameSize + msgLength > limit) {
    return false;
  }
  if (sameId && ((GetU32(buf + kFrameSize + kHdrAttr) & kAttrUid) == 0 ||
                 GetU32(buf + kFrameSize + kHdrUmsgid) != rec.umsgid)) {
    return false;
  }
  f->umsgid = rec.umsgid;
  f->ofs = rec.ofs;
  f->msgLength = msgLength;
  f->clen = clen;
  return true;
}

// A walk over the messages in order checks the chain on its way, so that
// the first write need not read every frame again.
void SquishArea::FollowChain(uint32_t number, uint32_t ofs, const uint8_t* frame) {
  if (number == chain_.count + 1) ChainStep(base_, ofs, frame, &chain_);
}

// A walk reads message after message: when the frame the cached index
// names still holds the message of that id, the base header need not be
// read again. Otherwise (deleted, moved, no id in the header) the index is
// brought up to date first.
bool SquishArea::OpenFrame(uint32_t number, Frame* f) {
  if (cached_ && ReadFrame(number, true, f)) return true;
  if (Refresh() && ReadFrame(number, false, f)) return true;
  // Before giving up, the index is read again even though the base header
  // is unchanged: a writer may fill in a reserved record (offset 0) after
  // its last base header write.
  cached_ = false;
  return Refresh() && ReadFrame(number, false, f);
}

// Control block and text of a frame, each up to its first NUL.
bool SquishArea::LoadBody(const Frame& f, StoredMessage* m) {
  std::string body(std::min<size_t>(f.msgLength - kHdrSize, kMaxBodyRead), '\0');
  if (!body.empty() &&
      !ReadExactAt(fs_, sqd_.fd(), uint64_t{f.ofs} + kFrameSize + kHdrSize, body.data(),
                   body.size())) {
    return false;
  }
  std::string_view all(body);
  size_t clen = std::min<size_t>(f.clen, all.size());
  std::string_view ctrl = all.substr(0, clen);
  std::string_view text = all.substr(clen);
  m->control.assign(ctrl.substr(0, ctrl.find('\0')));
  m->text.assign(text.substr(0, text.find('\0')));
  return true;
}

// Why message `number` could not be opened: after OpenFrame has read the
// index afresh, a frame that still cannot be read or does not hold what
// the index says is damage, not another program's change.
Status SquishArea::FrameProblem(uint32_t number) const {
  if (number == 0 || number > index_.size()) return Status::Failed();  // no such message (any more)
  return Status::Failed("is damaged: the frame of message #" + std::to_string(number) + " (at offset " +
                        std::to_string(index_[number - 1].ofs) + ") cannot be read or makes no sense");
}

MsgResult<StoredHeader> SquishArea::ReadHeader(uint32_t number) {
  MsgResult<StoredHeader> r;
  Frame f;
  if (!OpenFrame(number, &f)) {
    r.Fail(MsgStep::kOpenMsg, FrameProblem(number));
    return r;
  }
  r.value.id = f.umsgid;
  DecodeHeader(f.hdr(), &r.value.header);
  return r;
}

MsgResult<StoredMessage> SquishArea::ReadMessage(uint32_t number) {
  MsgResult<StoredMessage> r;
  Frame f;
  // Header and body from the file as it is now, so that they belong together.
  frames_.Drop();
  if (!OpenFrame(number, &f)) {
    r.Fail(MsgStep::kOpenMsg, FrameProblem(number));
    return r;
  }
  r.value.id = f.umsgid;
  DecodeHeader(f.hdr(), &r.value.header);
  if (!LoadBody(f, &r.value)) r.Fail(MsgStep::kReadMsg);
  return r;
}

// Sets every field of *h.
void DecodeHeader(const uint8_t* raw, MessageHeader* h) {
  h->attr = GetU32(raw + kHdrAttr);
  LoadText(raw, kHdrFrom, kHdrNameSize, &h->from);
  LoadText(raw, kHdrTo, kHdrNameSize, &h->to);
  LoadText(raw, kHdrSubj, kHdrSubjSize, &h->subject);
  h->orig = GetAddress(raw + kHdrOrig);
  h->dest = GetAddress(raw + kHdrDest);
  h->written = {GetU16(raw + kHdrDateWritten), GetU16(raw + kHdrDateWritten + 2)};
  h->arrived = {GetU16(raw + kHdrDateArrived), GetU16(raw + kHdrDateArrived + 2)};
  h->utcOffset = GetS16(raw + kHdrUtcOfs);
  h->replyTo = GetU32(raw + kHdrReplyTo);
  for (size_t i = 0; i < kHdrReplyCount; ++i) h->replies[i] = GetU32(raw + kHdrReplies + 4 * i);
  h->umsgid = GetU32(raw + kHdrUmsgid);
  LoadText(raw, kHdrFtsDate, kHdrFtsDateSize, &h->ftsDate);
  FillFtsDate(h, false);
}

}  // namespace kelto::squish
