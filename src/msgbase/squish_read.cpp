// Squish areas: opening, the cached index, id lookups and reading messages.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "common/dospath.h"
#include "common/le.h"
#include "common/text.h"
#include "msgbase/bodycopy.h"
#include "msgbase/fileio.h"
#include "msgbase/ftsdate.h"
#include "msgbase/squish_area.h"
#include "msgbase/squish_create.h"

namespace kelto::squish {
namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Read/write where permitted, else read-only (the area can then not be written).
int OpenFile(const std::string& path, bool* writable) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd >= 0) return fd;
  *writable = false;
  return open(path.c_str(), O_RDONLY | O_CLOEXEC);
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

bool LoadIndex(Area* a, const uint8_t* raw, const BaseHeader& b) {
  std::vector<uint8_t> buf(size_t{b.numMsg} * kIdxSize);
  long got = buf.empty() ? 0 : msgio::ReadUpTo(a->sqi, 0, buf.data(), buf.size());
  if (got < 0) return false;
  int64_t size = msgio::FileSize(a->sqd);
  if (size < 0) return false;
  a->index.clear();
  a->index.reserve(b.numMsg);
  // Records past the end of the file, blank ones and ones out of order end
  // the readable index (another program may be in the middle of a batch).
  uint32_t prev = 0;
  for (size_t k = 0; (k + 1) * kIdxSize <= static_cast<size_t>(got); ++k) {
    const uint8_t* r = buf.data() + k * kIdxSize;
    IndexRecord rec{GetU32(r + kIdxOfs), GetU32(r + kIdxUmsgid)};
    if (rec.umsgid == 0 || rec.umsgid == 0xFFFFFFFF || rec.umsgid <= prev) break;
    prev = rec.umsgid;
    a->index.push_back(rec);
  }
  a->indexComplete = a->index.size() == b.numMsg;
  std::memcpy(a->raw, raw, kBaseSize);
  a->base = b;
  a->sqdSize = size;
  a->cached = true;
  return true;
}

bool Refresh(Area* a) {
  uint8_t raw[kBaseSize];
  if (!msgio::ReadAt(a->sqd, 0, raw, kBaseSize)) return false;
  if (a->cached && std::memcmp(raw, a->raw, kBaseSize) == 0) return true;
  a->cached = false;
  // A short lock, when it is free, gives header and index from one moment.
  bool locked = a->writable && msgio::TryLockByte0(a->sqd);
  if (locked && !msgio::ReadAt(a->sqd, 0, raw, kBaseSize)) {
    msgio::UnlockByte0(a->sqd);
    return false;
  }
  BaseHeader b;
  bool ok = ParseBase(raw, &b) && LoadIndex(a, raw, b);
  if (locked) msgio::UnlockByte0(a->sqd);
  return ok;
}

Area* OpenArea(const std::string& dosPath, bool create) {
  auto* a = new Area;
  a->sqdPath = ResolveDosPath(dosPath + ".sqd");
  a->sqiPath = ResolveDosPath(dosPath + ".sqi");
  bool haveSqd = IsRegularFile(a->sqdPath), haveSqi = IsRegularFile(a->sqiPath);
  if (!haveSqd && !haveSqi && create) {
    // New files get lower-case extensions; a lost race with another creator
    // finds the other program's area below.
    std::string base = ResolveDosPath(dosPath);
    a->sqdPath = base + ".sqd";
    a->sqiPath = base + ".sqi";
    CreateArea(base, a->sqdPath, a->sqiPath);
    haveSqd = IsRegularFile(a->sqdPath);
    haveSqi = IsRegularFile(a->sqiPath);
  }
  if (!haveSqd || !haveSqi) {
    delete a;
    return nullptr;
  }
  a->writable = true;
  a->sqd = OpenFile(a->sqdPath, &a->writable);
  a->sqi = a->sqd >= 0 ? OpenFile(a->sqiPath, &a->writable) : -1;
  if (a->sqi < 0 || !Refresh(a)) {
    CloseArea(a);
    return nullptr;
  }
  return a;
}

void CloseArea(Area* a) {
  if (a->sqd >= 0) close(a->sqd);
  if (a->sqi >= 0) close(a->sqi);
  delete a;
}

int32_t HighMsg(Area* a) {
  if (!Refresh(a)) return -1;
  return static_cast<int32_t>(a->index.size());
}

// Lookups answer from the index as of the last MsgGetHighMsg or MsgOpenMsg,
// which both check the base header; a lookup beyond that index checks too,
// so messages added since are found. This keeps a walk over the area at one
// base-header read per message.
uint32_t NumberToId(Area* a, uint32_t number) {
  if (!a->cached || number > a->index.size()) {
    if (!Refresh(a)) return 0;
  }
  if (number == 0 || number > a->index.size()) return 0;
  return a->index[number - 1].umsgid;
}

namespace {

uint32_t LookUpId(const Area* a, uint32_t id, int mode) {
  const auto& idx = a->index;
  auto less = [](const IndexRecord& r, uint32_t v) { return r.umsgid < v; };
  auto it = std::lower_bound(idx.begin(), idx.end(), id, less);
  size_t pos = static_cast<size_t>(it - idx.begin());  // first id >= id
  switch (mode) {
    case kUidExact:
      return it != idx.end() && it->umsgid == id ? static_cast<uint32_t>(pos + 1) : 0;
    case kUidNext:
      return it != idx.end() ? static_cast<uint32_t>(pos + 1) : 0;
    case kUidPrev:
      if (it != idx.end() && it->umsgid == id) return static_cast<uint32_t>(pos + 1);
      return static_cast<uint32_t>(pos);  // the one before, 0 when none
    default:
      return 0;
  }
}

}  // namespace

uint32_t IdToNumber(Area* a, uint32_t id, int mode) {
  bool beyond = !a->cached || a->index.empty() || id > a->index.back().umsgid;
  if (beyond && !Refresh(a)) return 0;
  return LookUpId(a, id, mode);
}

namespace {

// Reads and checks the frame and message header of message `number` of the
// cached index. With `sameId`, the header must also carry the index's id,
// which proves the cached index still right for this message.
bool ReadFrame(Area* a, uint32_t number, bool sameId, Message* m) {
  if (number == 0 || number > a->index.size()) return false;
  const IndexRecord& rec = a->index[number - 1];
  uint64_t limit = std::min<uint64_t>(a->base.endFrame, static_cast<uint64_t>(a->sqdSize));
  if (rec.ofs < a->base.len || uint64_t{rec.ofs} + kFrameSize + kHdrSize > limit) return false;
  uint8_t buf[kFrameSize + kHdrSize];
  if (!msgio::ReadAt(a->sqd, rec.ofs, buf, sizeof buf)) return false;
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
  m->area = a;
  m->number = number;
  m->umsgid = rec.umsgid;
  m->ofs = rec.ofs;
  m->msgLength = msgLength;
  m->clen = clen;
  std::memcpy(m->hdr, buf + kFrameSize, kHdrSize);
  return true;
}

}  // namespace

// A walk opens message after message: when the frame the cached index
// names still holds the message of that id, the base header need not be
// read again. Otherwise (deleted, moved, no id in the header) the index is
// brought up to date first.
bool OpenMessage(Area* a, uint32_t number, Message* m) {
  if (a->cached && ReadFrame(a, number, true, m)) return true;
  if (Refresh(a) && ReadFrame(a, number, false, m)) return true;
  // Before giving up, the index is read again even though the base header
  // is unchanged: a writer may fill in a reserved record (offset 0) after
  // its last base header write.
  a->cached = false;
  return Refresh(a) && ReadFrame(a, number, false, m);
}

namespace {

// Control block and text of an open message, each up to its first NUL.
bool LoadBody(Message* m) {
  if (m->bodyLoaded) return true;
  if (m->isNew) return false;
  std::string body(std::min<size_t>(m->msgLength - kHdrSize, kMaxBodyRead), '\0');
  if (!body.empty() &&
      !msgio::ReadAt(m->area->sqd, uint64_t{m->ofs} + kFrameSize + kHdrSize, body.data(),
                     body.size())) {
    return false;
  }
  std::string_view all(body);
  size_t clen = std::min<size_t>(m->clen, all.size());
  std::string_view ctrl = all.substr(0, clen);
  std::string_view text = all.substr(clen);
  m->ctrl.assign(ctrl.substr(0, ctrl.find('\0')));
  m->text.assign(text.substr(0, text.find('\0')));
  m->bodyLoaded = true;
  return true;
}

void GetAddress(const uint8_t* p, MsgAddress* a) {
  a->zone = GetU16(p);
  a->net = GetU16(p + 2);
  a->node = GetU16(p + 4);
  a->point = GetU16(p + 6);
}

}  // namespace

void DecodeHeader(const uint8_t* raw, MsgHeader* h) {
  *h = MsgHeader{};
  auto field = [raw](size_t ofs, size_t size) {
    return FieldText(reinterpret_cast<const char*>(raw + ofs), size);
  };
  h->attr = GetU32(raw + kHdrAttr);
  CopyField(h->from, sizeof h->from, field(kHdrFrom, kHdrNameSize));
  CopyField(h->to, sizeof h->to, field(kHdrTo, kHdrNameSize));
  CopyField(h->subject, sizeof h->subject, field(kHdrSubj, kHdrSubjSize));
  GetAddress(raw + kHdrOrig, &h->orig);
  GetAddress(raw + kHdrDest, &h->dest);
  h->dateWritten = {GetU16(raw + kHdrDateWritten), GetU16(raw + kHdrDateWritten + 2)};
  h->dateArrived = {GetU16(raw + kHdrDateArrived), GetU16(raw + kHdrDateArrived + 2)};
  h->utcOffset = GetS16(raw + kHdrUtcOfs);
  h->replyTo = GetU32(raw + kHdrReplyTo);
  for (size_t i = 0; i < kHdrReplyCount; ++i) h->replies[i] = GetU32(raw + kHdrReplies + 4 * i);
  h->umsgid = GetU32(raw + kHdrUmsgid);
  CopyField(h->ftsDate, sizeof h->ftsDate, field(kHdrFtsDate, kHdrFtsDateSize));
  if (h->ftsDate[0] == '\0' && (h->dateWritten.date != 0 || h->dateWritten.time != 0)) {
    CopyField(h->ftsDate, sizeof h->ftsDate,
              FormatFtsDate({h->dateWritten.date, h->dateWritten.time}));
  }
}

int32_t ReadMessage(Message* m, MsgHeader* hdr, uint32_t offset, uint32_t bytes, char* text,
                    uint32_t clen, char* ctrl) {
  if (m->isNew) return -1;
  if (hdr) DecodeHeader(m->hdr, hdr);
  if ((text && bytes > 0) || (ctrl && clen > 0)) {
    if (!LoadBody(m)) return -1;
  }
  return CopyBody(m->ctrl, m->text, offset, bytes, text, clen, ctrl);
}

int32_t TextLength(Message* m) {
  return LoadBody(m) ? static_cast<int32_t>(m->text.size()) : -1;
}

int32_t ControlLength(Message* m) {
  return LoadBody(m) ? static_cast<int32_t>(m->ctrl.size()) : -1;
}

}  // namespace kelto::squish
