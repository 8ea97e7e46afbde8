// Squish areas: appending a message and rewriting a header, each as one
// short update under the byte-0 lock (or a run of appends under one lock
// held over them), in an order that leaves the base readable and every
// existing message intact if the process dies midway.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/le.h"
#include "msgbase/fields.h"
#include "msgbase/namehash.h"
#include "msgbase/squish_area.h"
#include "msgbase/squish_lock.h"

namespace kelto::squish {
namespace {

bool SameFile(FileSystem& fs, const FileHandle& f, const std::string& path) {
  struct stat a, b;
  return fs.Stat(f.fd(), &a).ok() && fs.StatPath(path, &b).ok() && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

void PutAddress(uint8_t* p, const NetAddress& a) {
  PutU16(p, Stored16(a.zone));
  PutU16(p + 2, Stored16(a.net));
  PutU16(p + 4, Stored16(a.node));
  PutU16(p + 6, Stored16(a.point));
}

// From the encoded header: the hash must cover the name as stored, which
// is cut to 35 bytes.
uint32_t IndexHash(const uint8_t* raw) {
  return SquishNameHash(FieldText(reinterpret_cast<const char*>(raw + kHdrTo), kHdrNameSize)) |
         ((GetU32(raw + kHdrAttr) & kAttrReceived) ? kIdxReceivedBit : 0);
}

// The fields of a message header, in order.
struct HeaderField {
  size_t ofs, size;
};
constexpr HeaderField kHeaderFields[] = {
    {kHdrAttr, 4},
    {kHdrFrom, kHdrNameSize},
    {kHdrTo, kHdrNameSize},
    {kHdrSubj, kHdrSubjSize},
    {kHdrOrig, 8},
    {kHdrDest, 8},
    {kHdrDateWritten, 4},
    {kHdrDateArrived, 4},
    {kHdrUtcOfs, 2},
    {kHdrReplyTo, 4},
    {kHdrReplies, 4 * kHdrReplyCount},
    {kHdrUmsgid, 4},
    {kHdrFtsDate, kHdrFtsDateSize},
};

// The fields tile the header: the end of the last, or 0 at a gap.
constexpr size_t HeaderFieldsEnd() {
  size_t end = 0;
  for (const HeaderField& f : kHeaderFields) {
    if (f.ofs != end) return 0;
    end += f.size;
  }
  return end;
}
static_assert(HeaderFieldsEnd() == kHdrSize);

std::string_view UpToNul(std::string_view s) { return s.substr(0, s.find('\0')); }

// Bytes of frame body a message needs: header, control block with its NUL
// (none when empty), text with its NUL.
uint64_t BodyNeed(std::string_view ctrl, std::string_view text) {
  return kHdrSize + (ctrl.empty() ? 0 : ctrl.size() + 1) + text.size() + 1;
}

// The complete frame of a new message that follows `prevFrame`.
std::vector<uint8_t> BuildFrame(const MessageHeader& in, std::string_view ctrl,
                                std::string_view text, uint32_t prevFrame, uint32_t umsgid, int32_t now) {
  uint32_t clen = ctrl.empty() ? 0 : static_cast<uint32_t>(ctrl.size() + 1);
  auto need = static_cast<uint32_t>(BodyNeed(ctrl, text));
  MessageHeader h = in;
  CompleteHeaderDates(&h, now);
  if (h.arrived.date == 0 && h.arrived.time == 0) h.arrived = TimeToDos(now);  // stored now
  h.attr |= kAttrUid;
  h.umsgid = umsgid;

  std::vector<uint8_t> frame(kFrameSize + need, 0);
  PutU32(frame.data() + kFrameIdOfs, kFrameId);
  PutU32(frame.data() + kFramePrev, prevFrame);
  PutU32(frame.data() + kFrameLength, need);
  PutU32(frame.data() + kFrameMsgLength, need);
  PutU32(frame.data() + kFrameClen, clen);
  EncodeHeader(h, frame.data() + kFrameSize);
  uint8_t* body = frame.data() + kFrameSize + kHdrSize;
  if (!ctrl.empty()) std::memcpy(body, ctrl.data(), ctrl.size());
  if (!text.empty()) std::memcpy(body + clen, text.data(), text.size());
  return frame;
}

}  // namespace

void EncodeHeader(const MessageHeader& h, uint8_t* raw) {
  std::memset(raw, 0, kHdrSize);
  PutU32(raw + kHdrAttr, h.attr);
  PutText(raw, kHdrFrom, kHdrNameSize, h.from);
  PutText(raw, kHdrTo, kHdrNameSize, h.to);
  PutText(raw, kHdrSubj, kHdrSubjSize, h.subject);
  PutAddress(raw + kHdrOrig, h.orig);
  PutAddress(raw + kHdrDest, h.dest);
  PutU16(raw + kHdrDateWritten, h.written.date);
  PutU16(raw + kHdrDateWritten + 2, h.written.time);
  PutU16(raw + kHdrDateArrived, h.arrived.date);
  PutU16(raw + kHdrDateArrived + 2, h.arrived.time);
  PutU16(raw + kHdrUtcOfs, static_cast<uint16_t>(h.utcOffset));
  PutU32(raw + kHdrReplyTo, h.replyTo);
  for (size_t i = 0; i < kHdrReplyCount; ++i) PutU32(raw + kHdrReplies + 4 * i, h.replies[i]);
  PutU32(raw + kHdrUmsgid, h.umsgid);
  PutText(raw, kHdrFtsDate, kHdrFtsDateSize, h.ftsDate);
}

// After the packer replaced the files: open them afresh.
bool SquishArea::Reopen() {
  FileHandle sqd = OpenRegularFile(fs_, sqdPath_, O_RDWR).file;
  FileHandle sqi = OpenRegularFile(fs_, sqiPath_, O_RDWR).file;
  if (!sqd.valid() || !sqi.valid()) return false;
  sqd_ = std::move(sqd);
  sqi_ = std::move(sqi);
  leased_ = false;  // the lease went with the old descriptor
  cached_ = false;
  verified_ = false;
  return true;
}

// Checks the message chain frame by frame against the index: offsets, ids,
// types, back links and both ends. It goes on from where a walk over the
// messages left it for this base header and index (frames read afresh
// under the lock from there on). Bounded by num_msg steps.
bool SquishArea::ChainMatchesIndex() {
  const BaseHeader& b = base_;
  if (b.numMsg == 0) return b.beginFrame == 0 && b.lastFrame == 0;
  frames_.Drop();
  while (chain_.count < b.numMsg) {
    uint32_t ofs = index_[chain_.count].ofs;
    uint8_t f[kFrameSize];
    if (!frames_.Read(fs_, sqd_.fd(), ofs, f, kFrameSize, b.endFrame) ||
        !ChainStep(b, ofs, f, &chain_)) {
      return false;
    }
  }
  // The last frame may point at end_frame or beyond, left so by an append
  // that died before its base header write; the next append relinks it.
  return chain_.prev == b.lastFrame && (chain_.expect == 0 || chain_.expect >= b.endFrame);
}

// The free chain, whose frames other programs reuse, must hold free frames
// only, each linked back to the one before, within the base and none of
// them a live message's frame: else another program's next message would
// overwrite a live one, and the base is taken as damaged.
bool SquishArea::FreeChainSound() {
  const BaseHeader& b = base_;
  if (b.freeFrame == 0) return true;  // no chain: nothing to hold against the index
  std::vector<uint32_t> live;
  live.reserve(index_.size());
  for (const IndexRecord& r : index_) live.push_back(r.ofs);
  std::sort(live.begin(), live.end());
  const uint64_t most = (uint64_t{b.endFrame} - b.len) / kFrameSize + 1;  // frames the base can hold
  uint32_t prev = 0;
  for (uint32_t ofs = b.freeFrame, walked = 0; ofs != 0; ++walked) {
    uint8_t f[kFrameSize];
    if (walked > most || ofs < b.len || uint64_t{ofs} + kFrameSize > b.endFrame ||
        std::binary_search(live.begin(), live.end(), ofs) || !ReadExactAt(fs_, sqd_.fd(), ofs, f, kFrameSize) ||
        GetU32(f + kFrameIdOfs) != kFrameId || GetU16(f + kFrameType) != kFrameFree ||
        GetU32(f + kFramePrev) != prev || GetU32(f + kFrameNext) == ofs) {
      return false;
    }
    prev = ofs;
    ofs = GetU32(f + kFrameNext);
  }
  return true;
}

// Takes the lock on the files the area's paths name now, reopening them
// when the packer has replaced them.
bool SquishArea::LockSameFiles() {
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Once a whole wait was in vain, later updates of this run try once:
    // all of them together wait no longer than the one wait.
    const Status got = LockByte0(fs_, sqd_.fd(), waitedOut_ ? LockRetry{1, 0} : lock_);
    if (!got.ok() && !got.timedOut()) failure_ = got;
    if (got.timedOut()) {
      waitedOut_ = true;
      failure_ = Status::Failed("is locked by another program (gave up after " + std::to_string(lock_.seconds()) +
                                " s)");
    }
    if (!got.ok()) return false;
    if (SameFile(fs_, sqd_, sqdPath_) && SameFile(fs_, sqi_, sqiPath_)) return true;
    Unlock();
    if (attempt == 2 || !Reopen()) return false;
  }
  return false;
}

// Why the index, read under the lock, keeps the area from being written.
Status IndexRefusal(const IndexCheck& c) {
  if (c.fault == IndexFault::kReserved) {
    return Status::Failed("has a message that another program is still writing; not written to");
  }
  return Status::Failed("is damaged: " + IndexDamage(c) + "; not written to");
}

// Locks the area and makes sure the base, as it is now on disk, is fully
// understood: sane header, complete index, chain in step with the index.
// True with the lock held.
bool SquishArea::LockForUpdate() {
  failure_ = Status::Ok();
  if (!writable_) {
    failure_ = notWritable_;
    return false;
  }
  if (!LockSameFiles()) return false;
  uint8_t raw[kBaseSize];
  BaseHeader b;
  bool ok = ReadExactAt(fs_, sqd_.fd(), 0, raw, kBaseSize) && ParseBase(raw, &b);
  bool verify = !verified_ || std::memcmp(raw, verifiedRaw_, kBaseSize) != 0;
  // Before a check the index is read afresh: another program may have
  // filled in index records after its last base header write.
  if (ok && (verify || !cached_ || std::memcmp(raw, raw_, kBaseSize) != 0)) {
    ok = LoadIndex(raw, b);
    indexLocked_ = ok;
  }
  if (ok && !indexComplete_) {
    ok = false;
    failure_ = IndexRefusal(indexCheck_);
  }
  if (ok && sqdSize_ < static_cast<int64_t>(b.endFrame)) {
    ok = false;
    failure_ = Status::Failed("is damaged: its .sqd ends before the end its base header names; not written to");
  }
  // The next message takes uid as its id, so uid must be above every id in
  // the index (and 0 is never an id).
  if (ok && (b.uid == 0 || (!index_.empty() && b.uid <= index_.back().umsgid))) {
    ok = false;
    failure_ = Status::Failed("is damaged: its id counter is not above the last message's id; not written to");
  }
  if (ok && verify) {
    verified_ = false;
    ok = ChainMatchesIndex();
    if (!ok) failure_ = Status::Failed("is damaged: a message frame cannot be read or does not match the index; not written to");
    if (ok && !FreeChainSound()) {
      ok = false;
      failure_ = Status::Failed("is damaged: its free chain is broken or holds a live message; not written to");
    }
    if (ok) {
      std::memcpy(verifiedRaw_, raw, kBaseSize);
      verified_ = true;
    }
  }
  if (!ok) Unlock();
  return ok;
}

void SquishArea::Unlock() { UnlockByte0(fs_, sqd_.fd()); }

// The other programs' library reads the base header when it opens an area
// and locks it only later, then writes with what it read: an append made
// in between would be written over. An append therefore takes the data
// file's write lease first: refused while another program has the file
// open (it may be between its open and its lock), the lease is waited for
// as the lock is; once held, another program's open waits until the
// append is done (a millisecond or so), and reads the base header with the
// append in it. Where the system gives no lease, the append goes on as
// without. False, with failure_ set, when the file stayed open elsewhere
// through the whole wait.
bool SquishArea::TakeLease() {
  const Status got = LeaseData(fs_, sqd_.fd(), waitedOut_ ? LockRetry{1, 0} : lock_);
  leased_ = got.ok();
  if (!got.timedOut()) return true;
  waitedOut_ = true;
  // A program that holds the lock has the file open too: the lock is named.
  const Status lock = TryLockByte0(fs_, sqd_.fd());
  if (lock.ok()) Unlock();
  failure_ = Status::Failed(std::string(lock.timedOut() ? "is locked by" : "is open in") +
                            " another program (gave up after " + std::to_string(lock_.seconds()) + " s)");
  return false;
}

void SquishArea::DropLease() {
  if (leased_) EndLease(fs_, sqd_.fd());
  leased_ = false;
}

// While the lock is held over appends nobody else writes, and the cache
// follows every append of ours: no base header to read again.
bool SquishArea::Acquire(bool append) {
  if (holding_) return true;
  failure_ = Status::Ok();
  if (append && writable_ && !TakeLease()) return false;
  if (LockForUpdate()) return true;
  DropLease();
  return false;
}

// After a failed update the cache is not known to match the disk: a hold
// ends, so that the next update checks the base afresh.
void SquishArea::Release(bool ok) {
  if (!ok) holding_ = false;
  if (holding_) return;
  Unlock();
  DropLease();
}

bool SquishArea::BeginAppends() {
  if (!holding_) holding_ = Acquire(true);
  return holding_;
}

void SquishArea::EndAppends() {
  if (!holding_) return;
  holding_ = false;
  Unlock();
  DropLease();
}

// The four writes of an append, under the lock: 1. the frame, complete, at
// end_frame, beyond anything referenced yet; 2. the index record just past
// num_msg; 3. the old last frame's link; 4. the base header, which makes
// the message part of the area.
bool SquishArea::WriteNew(const BaseHeader& b, const std::vector<uint8_t>& frame,
                          uint32_t umsgid) {
  uint32_t ofs = b.endFrame;
  uint8_t rec[kIdxSize];
  PutU32(rec + kIdxOfs, ofs);
  PutU32(rec + kIdxUmsgid, umsgid);
  PutU32(rec + kIdxHash, IndexHash(frame.data() + kFrameSize));
  uint8_t link[4];
  PutU32(link, ofs);
  uint8_t raw[kBaseSize];
  std::memcpy(raw, raw_, kBaseSize);
  PutU32(raw + kBaseNumMsg, b.numMsg + 1);
  PutU32(raw + kBaseHighMsg, b.numMsg + 1);
  PutU32(raw + kBaseUid, umsgid + 1);
  PutU32(raw + kBaseLastFrame, ofs);
  if (b.beginFrame == 0) PutU32(raw + kBaseBeginFrame, ofs);
  PutU32(raw + kBaseEndFrame, static_cast<uint32_t>(ofs + frame.size()));

  bool ok = WriteAt(fs_, sqd_.fd(), ofs, frame.data(), frame.size()) &&
            WriteAt(fs_, sqi_.fd(), uint64_t{b.numMsg} * kIdxSize, rec, kIdxSize) &&
            (b.lastFrame == 0 || WriteAt(fs_, sqd_.fd(), b.lastFrame + kFrameNext, link, 4)) &&
            WriteAt(fs_, sqd_.fd(), 0, raw, kBaseSize);
  frames_.Drop();
  unsynced_ = true;  // even a failed append may have written a part
  if (ok) {
    Adopt(raw, ofs, umsgid, frame.size());
  } else {
    cached_ = false;
    verified_ = false;
    RestartChain();
  }
  return ok;
}

// The index first: a power cut between the two syncs leaves at most an
// index record past the count, which no reader takes, as after a kill.
Status SquishArea::MakeDurable() {
  if (!unsynced_) return Status::Ok();
  Status synced = fs_.Sync(sqi_.fd());
  if (synced.ok()) synced = fs_.Sync(sqd_.fd());
  if (!synced.ok()) return Status::Failed("cannot be put on disk", synced.error());
  if (created_) {
    Status named = SyncDirectories(fs_, directory_, madeDirectories_);
    if (!named.ok()) return named;
    created_ = false;
  }
  unsynced_ = false;
  return Status::Ok();
}

// Our own append: the cache and the chain check follow it.
void SquishArea::Adopt(const uint8_t* raw, uint32_t ofs, uint32_t umsgid, size_t frameSize) {
  std::memcpy(raw_, raw, kBaseSize);
  ParseBase(raw, &base_);
  index_.push_back({ofs, umsgid});
  sqdSize_ = std::max<int64_t>(sqdSize_, int64_t{ofs} + static_cast<int64_t>(frameSize));
  std::memcpy(verifiedRaw_, raw, kBaseSize);
  RestartChain();
}

MsgResult<uint32_t> SquishArea::Append(const MessageHeader& header, std::string_view control,
                                       std::string_view text) {
  MsgResult<uint32_t> r;
  control = UpToNul(control);
  text = UpToNul(text);
  if (!Acquire(true)) {
    r.Fail(MsgStep::kOpenMsg, failure_);
    return r;
  }
  failure_ = Status::Ok();
  const BaseHeader b = base_;
  // The id counter must stay below 0xFFFFFFFF, which the other programs
  // refuse as a counter; the count and the file size within what they read.
  if (b.uid >= 0xFFFFFFFE) {
    failure_ = Status::Failed("has no message id left (its id counter is at " + std::to_string(b.uid) +
                              "); not written to");
  } else if (b.numMsg >= kMaxMessages) {
    failure_ = Status::Failed("holds the most messages a Squish area can (" + std::to_string(kMaxMessages) +
                              "); not written to");
  } else if (uint64_t{b.endFrame} + kFrameSize + BodyNeed(control, text) > 0x7FFFFFFF) {
    failure_ = Status::Failed("would grow past 2 GiB; not written to");
  }
  const bool room = failure_.ok();
  errno = 0;
  bool ok = room && WriteNew(b, BuildFrame(header, control, text, b.lastFrame, b.uid, fs_.Now()), b.uid);
  const int error = errno;
  Release(ok);
  if (!ok && room && error != 0) failure_ = Status::Failed("cannot be written", error);
  if (!ok) r.Fail(MsgStep::kWriteMsg, failure_);
  r.value = ok ? static_cast<uint32_t>(index_.size()) : 0;
  return r;
}

// Writes what the caller changed of the stored header `stored` of index
// record k, frame `ofs`: a field whose value is as read keeps its bytes, so
// a status change touches the attribute bytes alone. The index hash follows
// the recipient and the received bit. The id fields belong to the base.
bool SquishArea::WriteChangedFields(size_t k, uint32_t ofs, const uint8_t* stored,
                                    const MessageHeader& header) {
  MessageHeader h = header;
  FillFtsDate(&h, false);
  h.attr = (h.attr & ~kAttrUid) | (GetU32(stored + kHdrAttr) & kAttrUid);
  h.umsgid = GetU32(stored + kHdrUmsgid);
  uint8_t wanted[kHdrSize], asRead[kHdrSize], raw[kHdrSize];
  EncodeHeader(h, wanted);
  MessageHeader old;
  DecodeHeader(stored, &old);
  EncodeHeader(old, asRead);
  std::memcpy(raw, stored, kHdrSize);
  size_t first = kHdrSize, end = 0;
  for (const HeaderField& field : kHeaderFields) {
    if (std::memcmp(wanted + field.ofs, asRead + field.ofs, field.size) == 0) continue;
    std::memcpy(raw + field.ofs, wanted + field.ofs, field.size);
    first = std::min(first, field.ofs);
    end = std::max(end, field.ofs + field.size);
  }
  if (first >= end) return true;
  bool ok = WriteAt(fs_, sqd_.fd(), uint64_t{ofs} + kFrameSize + first, raw + first, end - first);
  frames_.Drop();
  bool toChanged = std::memcmp(raw + kHdrTo, stored + kHdrTo, kHdrNameSize) != 0;
  bool receivedChanged =
      ((GetU32(raw + kHdrAttr) ^ GetU32(stored + kHdrAttr)) & kAttrReceived) != 0;
  if (!ok || (!toChanged && !receivedChanged)) return ok;
  uint8_t hash[4];
  uint64_t at = uint64_t{k} * kIdxSize + kIdxHash;
  if (toChanged) {
    PutU32(hash, IndexHash(raw));
  } else {
    // Only the received bit: the rest of the hash stays as its writer made it.
    if (!ReadExactAt(fs_, sqi_.fd(), at, hash, 4)) return false;
    PutU32(hash, (GetU32(hash) & ~kIdxReceivedBit) |
                     ((GetU32(raw + kHdrAttr) & kAttrReceived) ? kIdxReceivedBit : 0));
  }
  return WriteAt(fs_, sqi_.fd(), at, hash, 4);
}

MsgResult<> SquishArea::RewriteHeader(uint32_t id, const MessageHeader& header) {
  if (!Acquire(false)) return {MsgStep::kWriteMsg, failure_.ok() ? Status::Failed() : failure_};
  // The message may have moved or been renumbered meanwhile: find it by id.
  auto it = std::lower_bound(index_.begin(), index_.end(), id,
                             [](const IndexRecord& r, uint32_t v) { return r.umsgid < v; });
  bool ok = it != index_.end() && it->umsgid == id;
  uint8_t f[kFrameSize + kHdrSize];
  uint32_t ofs = ok ? it->ofs : 0;
  ok = ok && ReadExactAt(fs_, sqd_.fd(), ofs, f, sizeof f) &&
       GetU32(f + kFrameIdOfs) == kFrameId && GetU16(f + kFrameType) == kFrameNormal &&
       GetU32(f + kFrameMsgLength) >= kHdrSize &&
       WriteChangedFields(static_cast<size_t>(it - index_.begin()), ofs, f + kFrameSize, header);
  Release(ok);
  return {ok ? MsgStep::kNone : MsgStep::kWriteMsg, ok ? Status::Ok() : Status::Failed()};
}

}  // namespace kelto::squish
