// Squish areas: appending a message and rewriting a header, each as one
// short update under the byte-0 lock, in an order that leaves the base
// readable and every existing message intact if the process dies midway.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/le.h"
#include "common/text.h"
#include "msgbase/fileio.h"
#include "msgbase/ftsdate.h"
#include "msgbase/namehash.h"
#include "msgbase/squish_area.h"

namespace kelto::squish {
namespace {

bool SameFile(int fd, const std::string& path) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// After the packer replaced the files: open them afresh.
bool Reopen(Area* a) {
  int sqd = open(a->sqdPath.c_str(), O_RDWR | O_CLOEXEC);
  int sqi = open(a->sqiPath.c_str(), O_RDWR | O_CLOEXEC);
  if (sqd < 0 || sqi < 0) {
    if (sqd >= 0) close(sqd);
    if (sqi >= 0) close(sqi);
    return false;
  }
  close(a->sqd);
  close(a->sqi);
  a->sqd = sqd;
  a->sqi = sqi;
  a->cached = false;
  a->verified = false;
  return true;
}

// Walks the message chain and checks it frame by frame against the index:
// offsets, ids, types, back links and both ends. Bounded by num_msg steps.
bool ChainMatchesIndex(Area* a) {
  const BaseHeader& b = a->base;
  if (b.numMsg == 0) return b.beginFrame == 0 && b.lastFrame == 0;
  uint32_t expect = b.beginFrame, prev = 0;
  for (uint32_t k = 0; k < b.numMsg; ++k) {
    uint32_t ofs = a->index[k].ofs;
    if (ofs != expect || ofs < b.len || uint64_t{ofs} + kFrameSize > b.endFrame) return false;
    uint8_t f[kFrameSize];
    if (!msgio::ReadAt(a->sqd, ofs, f, kFrameSize)) return false;
    uint32_t next = GetU32(f + kFrameNext);
    if (GetU32(f + kFrameIdOfs) != kFrameId || GetU16(f + kFrameType) != kFrameNormal ||
        GetU32(f + kFramePrev) != prev ||
        uint64_t{ofs} + kFrameSize + GetU32(f + kFrameLength) > b.endFrame) {
      return false;
    }
    prev = ofs;
    expect = next;
  }
  // The last frame may point at end_frame or beyond, left so by an append
  // that died before its base header write; the next append relinks it.
  return prev == b.lastFrame && (expect == 0 || expect >= b.endFrame);
}

// Locks the area and makes sure the base, as it is now on disk, is fully
// understood: sane header, complete index, chain in step with the index.
// True with the lock held.
bool LockForUpdate(Area* a) {
  if (!a->writable) return false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!msgio::LockByte0(a->sqd)) return false;
    if (SameFile(a->sqd, a->sqdPath) && SameFile(a->sqi, a->sqiPath)) break;
    msgio::UnlockByte0(a->sqd);
    if (attempt == 2 || !Reopen(a)) return false;
  }
  uint8_t raw[kBaseSize];
  BaseHeader b;
  bool ok = msgio::ReadAt(a->sqd, 0, raw, kBaseSize) && ParseBase(raw, &b);
  bool verify = !a->verified || std::memcmp(raw, a->verifiedRaw, kBaseSize) != 0;
  // Before a check the index is read afresh: another program may have
  // filled in index records after its last base header write.
  if (ok && (verify || !a->cached || std::memcmp(raw, a->raw, kBaseSize) != 0)) {
    ok = LoadIndex(a, raw, b);
  }
  // The next message takes uid as its id, so uid must be above every id in
  // the index (and 0 is never an id).
  ok = ok && a->indexComplete && a->sqdSize >= static_cast<int64_t>(b.endFrame) && b.uid != 0 &&
       (a->index.empty() || b.uid > a->index.back().umsgid);
  if (ok && verify) {
    a->verified = false;
    ok = ChainMatchesIndex(a);
    if (ok) {
      std::memcpy(a->verifiedRaw, raw, kBaseSize);
      a->verified = true;
    }
  }
  if (!ok) msgio::UnlockByte0(a->sqd);
  return ok;
}

void PutAddress(uint8_t* p, const MsgAddress& a) {
  PutU16(p, a.zone);
  PutU16(p + 2, a.net);
  PutU16(p + 4, a.node);
  PutU16(p + 6, a.point);
}

void PutField(uint8_t* raw, size_t ofs, size_t size, const char* field, size_t fieldSize) {
  CopyField(reinterpret_cast<char*>(raw + ofs), size, FieldText(field, fieldSize));
}

// From the encoded header: the hash must cover the name as stored, which
// is cut to 35 bytes when the caller's field has no NUL.
uint32_t IndexHash(const uint8_t* raw) {
  return SquishNameHash(FieldText(reinterpret_cast<const char*>(raw + kHdrTo), kHdrNameSize)) |
         ((GetU32(raw + kHdrAttr) & kAttrReceived) ? kIdxReceivedBit : 0);
}

}  // namespace

void EncodeHeader(const MsgHeader& h, uint8_t* raw) {
  std::memset(raw, 0, kHdrSize);
  PutU32(raw + kHdrAttr, h.attr);
  PutField(raw, kHdrFrom, kHdrNameSize, h.from, sizeof h.from);
  PutField(raw, kHdrTo, kHdrNameSize, h.to, sizeof h.to);
  PutField(raw, kHdrSubj, kHdrSubjSize, h.subject, sizeof h.subject);
  PutAddress(raw + kHdrOrig, h.orig);
  PutAddress(raw + kHdrDest, h.dest);
  PutU16(raw + kHdrDateWritten, h.dateWritten.date);
  PutU16(raw + kHdrDateWritten + 2, h.dateWritten.time);
  PutU16(raw + kHdrDateArrived, h.dateArrived.date);
  PutU16(raw + kHdrDateArrived + 2, h.dateArrived.time);
  PutU16(raw + kHdrUtcOfs, static_cast<uint16_t>(h.utcOffset));
  PutU32(raw + kHdrReplyTo, h.replyTo);
  for (size_t i = 0; i < kHdrReplyCount; ++i) PutU32(raw + kHdrReplies + 4 * i, h.replies[i]);
  PutU32(raw + kHdrUmsgid, h.umsgid);
  PutField(raw, kHdrFtsDate, kHdrFtsDateSize, h.ftsDate, sizeof h.ftsDate);
}

bool PrepareNewMessage(Area* a, Message* m) {
  // Fail early on a base that could not be written anyway.
  if (!LockForUpdate(a)) return false;
  msgio::UnlockByte0(a->sqd);
  m->area = a;
  m->isNew = true;
  return true;
}

int WriteNewMessage(Message* m, const MsgHeader& hdrIn, std::string_view text,
                    std::string_view ctrl) {
  Area* a = m->area;
  uint32_t clen = ctrl.empty() ? 0 : static_cast<uint32_t>(ctrl.size() + 1);
  uint64_t need = kHdrSize + uint64_t{clen} + text.size() + 1;
  if (!LockForUpdate(a)) return -1;
  const BaseHeader& b = a->base;
  uint32_t ofs = b.endFrame;
  if (b.uid == 0xFFFFFFFF || b.numMsg >= kMaxMessages ||
      uint64_t{ofs} + kFrameSize + need > 0x7FFFFFFF) {
    msgio::UnlockByte0(a->sqd);
    return -1;
  }
  uint32_t umsgid = b.uid;
  MsgHeader h = hdrIn;
  CompleteHeaderDates(&h);
  if (h.dateArrived.date == 0 && h.dateArrived.time == 0) {
    DosStamp now = TimeToDos(Now());  // stored on this system now
    h.dateArrived = {now.date, now.time};
  }
  h.attr |= kAttrUid;
  h.umsgid = umsgid;

  // 1. The frame, complete, at end_frame: beyond anything referenced yet.
  std::vector<uint8_t> frame(kFrameSize + need, 0);
  PutU32(frame.data() + kFrameIdOfs, kFrameId);
  PutU32(frame.data() + kFramePrev, b.lastFrame);
  PutU32(frame.data() + kFrameLength, static_cast<uint32_t>(need));
  PutU32(frame.data() + kFrameMsgLength, static_cast<uint32_t>(need));
  PutU32(frame.data() + kFrameClen, clen);
  EncodeHeader(h, frame.data() + kFrameSize);
  uint8_t* body = frame.data() + kFrameSize + kHdrSize;
  if (!ctrl.empty()) std::memcpy(body, ctrl.data(), ctrl.size());
  if (!text.empty()) std::memcpy(body + clen, text.data(), text.size());
  // 2. The index record just past num_msg; 3. the old last frame's link;
  // 4. the base header, which makes the message part of the area.
  uint8_t rec[kIdxSize];
  PutU32(rec + kIdxOfs, ofs);
  PutU32(rec + kIdxUmsgid, umsgid);
  PutU32(rec + kIdxHash, IndexHash(frame.data() + kFrameSize));
  uint8_t link[4];
  PutU32(link, ofs);
  uint8_t raw[kBaseSize];
  std::memcpy(raw, a->raw, kBaseSize);
  PutU32(raw + kBaseNumMsg, b.numMsg + 1);
  PutU32(raw + kBaseHighMsg, b.numMsg + 1);
  PutU32(raw + kBaseUid, umsgid + 1);
  PutU32(raw + kBaseLastFrame, ofs);
  if (b.beginFrame == 0) PutU32(raw + kBaseBeginFrame, ofs);
  PutU32(raw + kBaseEndFrame, static_cast<uint32_t>(ofs + kFrameSize + need));

  bool ok = msgio::WriteAt(a->sqd, ofs, frame.data(), frame.size()) &&
            msgio::WriteAt(a->sqi, uint64_t{b.numMsg} * kIdxSize, rec, kIdxSize) &&
            (b.lastFrame == 0 || msgio::WriteAt(a->sqd, b.lastFrame + kFrameNext, link, 4)) &&
            msgio::WriteAt(a->sqd, 0, raw, kBaseSize);
  if (ok) {
    // Our own update: the cache and the chain check follow it.
    std::memcpy(a->raw, raw, kBaseSize);
    ParseBase(raw, &a->base);
    a->index.push_back({ofs, umsgid});
    a->sqdSize = std::max<int64_t>(a->sqdSize, int64_t{ofs} + static_cast<int64_t>(frame.size()));
    std::memcpy(a->verifiedRaw, raw, kBaseSize);
    m->isNew = false;
    m->number = static_cast<uint32_t>(a->index.size());
    m->umsgid = umsgid;
    m->ofs = ofs;
    m->msgLength = static_cast<uint32_t>(need);
    m->clen = clen;
    std::memcpy(m->hdr, frame.data() + kFrameSize, kHdrSize);
    m->bodyLoaded = false;
  } else {
    a->cached = false;
    a->verified = false;
  }
  msgio::UnlockByte0(a->sqd);
  return ok ? 0 : -1;
}

int RewriteHeader(Message* m, const MsgHeader& hdrIn) {
  Area* a = m->area;
  if (!LockForUpdate(a)) return -1;
  // The message may have moved or been renumbered meanwhile: find it by id.
  auto it = std::lower_bound(
      a->index.begin(), a->index.end(), m->umsgid,
      [](const IndexRecord& r, uint32_t v) { return r.umsgid < v; });
  bool ok = it != a->index.end() && it->umsgid == m->umsgid;
  uint8_t f[kFrameSize + kHdrSize];
  uint32_t ofs = ok ? it->ofs : 0;
  ok = ok && msgio::ReadAt(a->sqd, ofs, f, sizeof f) && GetU32(f + kFrameIdOfs) == kFrameId &&
       GetU16(f + kFrameType) == kFrameNormal && GetU32(f + kFrameMsgLength) >= kHdrSize;
  if (ok) {
    MsgHeader h = hdrIn;
    if (h.ftsDate[0] == '\0' && (h.dateWritten.date != 0 || h.dateWritten.time != 0)) {
      CopyField(h.ftsDate, sizeof h.ftsDate, FormatFtsDate({h.dateWritten.date, h.dateWritten.time}));
    }
    // The id fields belong to the base, not to the caller.
    uint32_t oldAttr = GetU32(f + kFrameSize + kHdrAttr);
    h.attr = (h.attr & ~kAttrUid) | (oldAttr & kAttrUid);
    h.umsgid = GetU32(f + kFrameSize + kHdrUmsgid);
    uint8_t raw[kHdrSize];
    EncodeHeader(h, raw);
    uint8_t hash[4];
    PutU32(hash, IndexHash(raw));
    size_t k = static_cast<size_t>(it - a->index.begin());
    ok = msgio::WriteAt(a->sqd, uint64_t{ofs} + kFrameSize, raw, kHdrSize) &&
         msgio::WriteAt(a->sqi, k * kIdxSize + kIdxHash, hash, 4);
    if (ok) std::memcpy(m->hdr, raw, kHdrSize);
  }
  msgio::UnlockByte0(a->sqd);
  return ok ? 0 : -1;
}

}  // namespace kelto::squish
