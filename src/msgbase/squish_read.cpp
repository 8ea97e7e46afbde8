// Squish areas: opening, the cached index, id lookups and reading messages.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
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
  FileHandle f = OpenFile(fs, path, O_RDWR);
  if (f.valid()) return f;
  *writable = false;
  return OpenFile(fs, path, O_RDONLY);
}

NetAddress GetAddress(const uint8_t* p) {
  return {Loaded16(GetU16(p)), Loaded16(GetU16(p + 2)), Loaded16(GetU16(p + 4)),
          Loaded16(GetU16(p + 6))};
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

bool SquishArea::LoadIndex(const uint8_t* raw, const BaseHeader& b) {
  std::vector<uint8_t> buf(size_t{b.numMsg} * kIdxSize);
  ssize_t got = buf.empty() ? 0 : ReadAt(fs_, sqi_.fd(), 0, buf.data(), buf.size());
  if (got < 0) return false;
  int64_t size = FileSize(fs_, sqd_.fd());
  if (size < 0) return false;
  index_.clear();
  index_.reserve(b.numMsg);
  // Records past the end of the file, blank ones and ones out of order end
  // the readable index (another program may be in the middle of a batch).
  uint32_t prev = 0;
  for (size_t k = 0; (k + 1) * kIdxSize <= static_cast<size_t>(got); ++k) {
    const uint8_t* r = buf.data() + k * kIdxSize;
    IndexRecord rec{GetU32(r + kIdxOfs), GetU32(r + kIdxUmsgid)};
    if (rec.umsgid == 0 || rec.umsgid == 0xFFFFFFFF || rec.umsgid <= prev) break;
    prev = rec.umsgid;
    index_.push_back(rec);
  }
  indexComplete_ = index_.size() == b.numMsg;
  std::memcpy(raw_, raw, kBaseSize);
  base_ = b;
  sqdSize_ = size;
  cached_ = true;
  return true;
}

bool SquishArea::Refresh() {
  uint8_t raw[kBaseSize];
  if (!ReadExactAt(fs_, sqd_.fd(), 0, raw, kBaseSize)) return false;
  if (cached_ && std::memcmp(raw, raw_, kBaseSize) == 0) return true;
  cached_ = false;
  // A short lock, when it is free, gives header and index from one moment.
  bool locked = writable_ && TryLockByte0(sqd_.fd());
  if (locked && !ReadExactAt(fs_, sqd_.fd(), 0, raw, kBaseSize)) {
    UnlockByte0(sqd_.fd());
    return false;
  }
  BaseHeader b;
  bool ok = ParseBase(raw, &b) && LoadIndex(raw, b);
  if (locked) UnlockByte0(sqd_.fd());
  return ok;
}

bool SquishArea::OpenFiles() {
  writable_ = true;
  sqd_ = OpenData(fs_, sqdPath_, &writable_);
  if (sqd_.valid()) sqi_ = OpenData(fs_, sqiPath_, &writable_);
  return sqi_.valid() && Refresh();
}

OpenedArea SquishArea::Open(FileSystem& fs, const std::string& dosPath, bool create,
                            LockRetry lock) {
  std::unique_ptr<SquishArea> a(new SquishArea(fs, lock));
  a->sqdPath_ = ResolveDosPath(dosPath + ".sqd");
  a->sqiPath_ = ResolveDosPath(dosPath + ".sqi");
  bool haveSqd = IsRegularFile(a->sqdPath_), haveSqi = IsRegularFile(a->sqiPath_);
  if (!haveSqd && !haveSqi && create) {
    // New files get lower-case extensions; a lost race with another creator
    // finds the other program's area below.
    std::string base = ResolveDosPath(dosPath);
    a->sqdPath_ = base + ".sqd";
    a->sqiPath_ = base + ".sqi";
    CreateArea(fs, base, a->sqdPath_, a->sqiPath_);
    haveSqd = IsRegularFile(a->sqdPath_);
    haveSqi = IsRegularFile(a->sqiPath_);
  }
  if (!haveSqd || !haveSqi) return {nullptr, "no Squish area " + dosPath};
  if (!a->OpenFiles()) return {nullptr, "cannot read the Squish area " + dosPath};
  return {std::move(a), {}};
}

bool SquishArea::Close() {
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
  auto less = [](const IndexRecord& r, uint32_t v) { return r.umsgid < v; };
  auto it = std::lower_bound(index_.begin(), index_.end(), id, less);
  auto pos = static_cast<uint32_t>(it - index_.begin());  // first id >= id
  bool exact = it != index_.end() && it->umsgid == id;
  switch (match) {
    case IdMatch::kExact: return exact ? pos + 1 : 0;
    case IdMatch::kNext: return it != index_.end() ? pos + 1 : 0;
    case IdMatch::kPrev: return exact ? pos + 1 : pos;  // the one before, 0 when none
  }
  return 0;
}

// Reads and checks the frame and message header of message `number` of the
// cached index. With `sameId`, the header must also carry the index's id,
// which proves the cached index still right for this message.
bool SquishArea::ReadFrame(uint32_t number, bool sameId, Frame* f) {
  if (number == 0 || number > index_.size()) return false;
  const IndexRecord& rec = index_[number - 1];
  uint64_t limit = std::min<uint64_t>(base_.endFrame, static_cast<uint64_t>(sqdSize_));
  if (rec.ofs < base_.len || uint64_t{rec.ofs} + kFrameSize + kHdrSize > limit) return false;
  uint8_t buf[kFrameSize + kHdrSize];
  if (!ReadExactAt(fs_, sqd_.fd(), rec.ofs, buf, sizeof buf)) return false;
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
  std::memcpy(f->hdr, buf + kFrameSize, kHdrSize);
  return true;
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

MsgResult<StoredHeader> SquishArea::ReadHeader(uint32_t number) {
  MsgResult<StoredHeader> r;
  Frame f;
  if (!OpenFrame(number, &f)) {
    r.failed = MsgStep::kOpenMsg;
    return r;
  }
  r.value.id = f.umsgid;
  DecodeHeader(f.hdr, &r.value.header);
  return r;
}

MsgResult<StoredMessage> SquishArea::ReadMessage(uint32_t number) {
  MsgResult<StoredMessage> r;
  Frame f;
  if (!OpenFrame(number, &f)) {
    r.failed = MsgStep::kOpenMsg;
    return r;
  }
  r.value.id = f.umsgid;
  DecodeHeader(f.hdr, &r.value.header);
  if (!LoadBody(f, &r.value)) r.failed = MsgStep::kReadMsg;
  return r;
}

void DecodeHeader(const uint8_t* raw, MessageHeader* h) {
  *h = MessageHeader{};
  h->attr = GetU32(raw + kHdrAttr);
  h->from = GetText(raw, kHdrFrom, kHdrNameSize);
  h->to = GetText(raw, kHdrTo, kHdrNameSize);
  h->subject = GetText(raw, kHdrSubj, kHdrSubjSize);
  h->orig = GetAddress(raw + kHdrOrig);
  h->dest = GetAddress(raw + kHdrDest);
  h->written = {GetU16(raw + kHdrDateWritten), GetU16(raw + kHdrDateWritten + 2)};
  h->arrived = {GetU16(raw + kHdrDateArrived), GetU16(raw + kHdrDateArrived + 2)};
  h->utcOffset = GetS16(raw + kHdrUtcOfs);
  h->replyTo = GetU32(raw + kHdrReplyTo);
  for (size_t i = 0; i < kHdrReplyCount; ++i) h->replies[i] = GetU32(raw + kHdrReplies + 4 * i);
  h->umsgid = GetU32(raw + kHdrUmsgid);
  h->ftsDate = GetText(raw, kHdrFtsDate, kHdrFtsDateSize);
  FillFtsDate(h, false);
}

}  // namespace kelto::squish
