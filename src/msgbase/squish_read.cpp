// Squish areas: opening, the cached index, id lookups and reading messages.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include "common/dospath.h"
#include "common/file_links.h"
#include "common/le.h"
#include "common/text.h"
#include "msgbase/fields.h"
#include "msgbase/ftsdate.h"
#include "msgbase/squish_area.h"
#include "msgbase/squish_create.h"
#include "msgbase/squish_lock.h"

namespace kelto::squish {
namespace {

// Read/write where permitted, else read-only (the area can then not be
// written, for the reason kept in *why). A write open that the link rule
// refuses is not read through either: what a link another user could have
// planted leads to is no file of this area's, and its messages would reach
// the console and the log. That refusal is *why, and no file is opened.
FileHandle OpenData(FileSystem& fs, const std::string& path, bool* writable, Status* why) {
  InputFile rw = OpenRegularFile(fs, path, O_RDWR);
  if (rw.file.valid()) return std::move(rw.file);
  const std::string name = path.substr(path.rfind('/') + 1);
  const std::string& reason = rw.failure.reason();
  if (rw.failure.refused()) {
    *writable = false;
    *why = Status::Refused("is not read, as " + name + " " + reason);
    return {};
  }
  if (*writable) {
    *why = Status::Failed("cannot be written: " + name + " " + (reason.empty() ? "cannot be opened" : reason));
  }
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
  // The message must fit its frame, and its control block the message.
  const uint32_t msgLength = GetU32(frame + kFrameMsgLength), clen = GetU32(frame + kFrameClen);
  if (msgLength < kHdrSize || msgLength > GetU32(frame + kFrameLength) || clen > msgLength - kHdrSize) {
    return false;
  }
  w->prev = ofs;
  w->expect = GetU32(frame + kFrameNext);
  ++w->count;
  return true;
}

// A record as it stands after `prev`, the id of the record before it.
IndexFault ClassifyRecord(const uint8_t* r, uint32_t prev) {
  const uint32_t ofs = GetU32(r + kIdxOfs), id = GetU32(r + kIdxUmsgid);
  if (id == 0 || id == 0xFFFFFFFF) return IndexFault::kBlank;
  if (id <= prev) return IndexFault::kOutOfOrder;
  // Reserved by a writer that has not yet written its message: offset 0,
  // the hash left blank, a good id.
  if (ofs == 0 && GetU32(r + kIdxHash) == 0xFFFFFFFF) return IndexFault::kReserved;
  return IndexFault::kNone;
}

std::string IndexDamage(const IndexCheck& c) {
  const std::string of = " of " + std::to_string(c.count);
  switch (c.fault) {
    case IndexFault::kNone:
    case IndexFault::kReserved: return {};
    case IndexFault::kBlank: return "index record " + std::to_string(c.record) + of + " is blank";
    case IndexFault::kOutOfOrder: return "index record " + std::to_string(c.record) + of + " is out of order";
    case IndexFault::kShort:
      return "its .sqi holds " + std::to_string(c.record) + " of the " + std::to_string(c.count) +
             " index records its base header counts";
  }
  return {};
}

// Reads the first `count` records into index_, overwriting it in place, and
// lowers *keep to the number of leading records found unchanged. The
// readable index ends at the first record that is not a message yet (one
// reserved by a writer), blank, out of order or past the end of the file;
// indexCheck_ says which. Past a reserved record the rest is still looked
// at, for damage.
bool SquishArea::ReadIndex(uint32_t count, uint32_t* keep) {
  constexpr size_t kChunk = 4096;  // records a read
  std::vector<uint8_t> chunk(std::min<size_t>(count, kChunk) * kIdxSize);
  // With room for the messages a run appends, so that its first append
  // does not move the whole index.
  constexpr size_t kAppendRoom = 1024;
  index_.reserve(count + kAppendRoom);
  indexCheck_ = IndexCheck{IndexFault::kNone, 0, count};
  size_t n = 0, at = 0;
  uint32_t prev = 0;
  bool readable = true;
  auto fault = [&](IndexFault f, size_t record) {
    if (indexCheck_.fault == IndexFault::kNone || indexCheck_.fault == IndexFault::kReserved) {
      indexCheck_.fault = f;
      indexCheck_.record = static_cast<uint32_t>(record);
    }
    readable = false;
  };
  for (bool more = count > 0; more && at < count;) {
    size_t want = std::min<size_t>(count - at, kChunk);
    ssize_t got = ReadAt(fs_, sqi_.fd(), at * kIdxSize, chunk.data(), want * kIdxSize);
    if (got < 0) return false;
    size_t records = static_cast<size_t>(got) / kIdxSize;
    more = records == want;
    for (size_t i = 0; i < records; ++i, ++at) {
      const uint8_t* r = chunk.data() + i * kIdxSize;
      const IndexFault f = ClassifyRecord(r, prev);
      if (f == IndexFault::kBlank || f == IndexFault::kOutOfOrder) {
        fault(f, at + 1);
        return Trimmed(n, keep);
      }
      prev = GetU32(r + kIdxUmsgid);
      if (f == IndexFault::kReserved) {
        if (indexCheck_.fault == IndexFault::kNone) fault(f, at + 1);
        readable = false;
      }
      if (!readable) continue;
      IndexRecord rec{GetU32(r + kIdxOfs), prev};
      if (n >= index_.size()) {
        index_.push_back(rec);
      } else {
        if (n < *keep && (rec.ofs != index_[n].ofs || rec.umsgid != index_[n].umsgid)) {
          *keep = static_cast<uint32_t>(n);
        }
        index_[n] = rec;
      }
      ++n;
    }
    if (!more) fault(IndexFault::kShort, at);
  }
  return Trimmed(n, keep);
}

bool SquishArea::Trimmed(size_t n, uint32_t* keep) {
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
  bool locked = writable_ && TryLockByte0(fs_, sqd_.fd()).ok();
  if (locked && !ReadExactAt(fs_, sqd_.fd(), 0, raw, kBaseSize)) {
    UnlockByte0(fs_, sqd_.fd());
    return false;
  }
  BaseHeader b;
  bool ok = ParseBase(raw, &b) && LoadIndex(raw, b);
  indexLocked_ = locked;
  if (locked) UnlockByte0(fs_, sqd_.fd());
  return ok;
}

// Header and index read afresh; the lock is held.
bool SquishArea::ReloadLocked() {
  uint8_t raw[kBaseSize];
  BaseHeader b;
  cached_ = false;
  bool ok = ReadExactAt(fs_, sqd_.fd(), 0, raw, kBaseSize) && ParseBase(raw, &b) && LoadIndex(raw, b);
  indexLocked_ = ok;
  return ok;
}

// A message another program is saving is in the index as a reserved
// record until its writer has written it: looked at again, as often as
// the lock would be tried, until it is filled in. True when none is left.
bool SquishArea::WaitForReserved() {
  for (int i = 1; i < lock_.tries && indexCheck_.fault == IndexFault::kReserved; ++i) {
    fs_.SleepMilliseconds(lock_.delayMs);
    cached_ = false;
    if (!Refresh()) return false;
  }
  return indexCheck_.fault != IndexFault::kReserved;
}

// An index with fewer readable records than the base header counts is
// judged under the lock only: without it, another program may be in the
// middle of a batch. Damage then refuses the area; a message being saved
// is waited for, and the area left alone when its writer is not done.
// A few rounds: what a wait finds is judged again.
OpenedArea SquishArea::JudgeIndex() {
  auto damaged = [](std::string why, int error = 0) { return OpenedArea{nullptr, Status::Corrupt(why, error)}; };
  for (int round = 0; round < 4; ++round) {
    if (indexCheck_.fault == IndexFault::kNone) return {};
    if (indexCheck_.fault == IndexFault::kReserved) {
      if (WaitForReserved()) continue;
      if (!cached_) return damaged("its index cannot be read");
      return {nullptr, Status::Busy("has a message that another program is still writing")};
    }
    if (indexLocked_) return damaged(IndexDamage(indexCheck_));
    // No lock to be had: what the index lacks cannot be looked at again,
    // and the area could take no reply anyway. Said, never read as short.
    if (!writable_) return damaged(IndexDamage(indexCheck_) + "; it " + notWritable_.reason());
    const Status got = LockByte0(fs_, sqd_.fd(), lock_);
    if (got.timedOut()) {
      return {nullptr,
              Status::TimedOut("is locked by another program (gave up after " + std::to_string(lock_.seconds()) +
                               " s)")};
    }
    if (!got.ok()) return damaged("cannot be locked", got.error());
    const bool read = ReloadLocked();
    UnlockByte0(fs_, sqd_.fd());
    if (!read) return damaged("its index cannot be read");
  }
  return {};
}

OpenedArea SquishArea::OpenFiles() {
  auto damaged = [](std::string why) { return OpenedArea{nullptr, Status::Corrupt(why)}; };
  writable_ = true;
  // An area behind a refused link is refused whole (status refused()).
  auto refused = [this] { return OpenedArea{nullptr, notWritable_}; };
  sqd_ = OpenData(fs_, sqdPath_, &writable_, &notWritable_);
  if (notWritable_.refused()) return refused();
  if (!sqd_.valid()) return damaged(Status::Failed("its .sqd file cannot be opened", errno).reason());
  sqi_ = OpenData(fs_, sqiPath_, &writable_, &notWritable_);
  if (notWritable_.refused()) return refused();
  if (!sqi_.valid()) return damaged(Status::Failed("its .sqi file cannot be opened", errno).reason());
  uint8_t raw[kBaseSize];
  BaseHeader b;
  const ssize_t got = ReadAt(fs_, sqd_.fd(), 0, raw, kBaseSize);
  if (got < 0) return damaged(Status::Failed("its base header cannot be read", errno).reason());
  if (got != static_cast<ssize_t>(kBaseSize)) return damaged("its base header cannot be read");
  if (!ParseBase(raw, &b)) return damaged("its base header is damaged");
  if (!Refresh()) return damaged("its index cannot be read");
  return JudgeIndex();
}

namespace {

// What stands at a path of the pair: nothing, a regular file (a link to
// one serves), or something else, which is named (also a path that cannot
// be looked at: what it holds is unknown, so it is not taken as missing).
struct Presence {
  bool there = false;
  bool regular = false;
  std::string other;  // "a directory", "a FIFO", ...
};

Presence LookAt(FileSystem& fs, const std::string& path) {
  struct stat st;
  if (Status link = fs.StatLink(path, &st); !link.ok()) {
    if (link.notFound()) return {};
    return {true, false, Status::Failed("not to be looked at", link.error()).reason()};
  }
  if (Status look = fs.StatPath(path, &st); !look.ok()) {
    if (look.error() == ELOOP) return {true, false, "a symbolic link loop"};
    return {true, false, Status::Failed("not to be looked at", look.error()).reason()};
  }
  if (S_ISREG(st.st_mode)) return {true, true, {}};
  if (S_ISDIR(st.st_mode)) return {true, false, "a directory"};
  if (S_ISFIFO(st.st_mode)) return {true, false, "a FIFO"};
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return {true, false, "a device"};
  return {true, false, "no regular file"};
}

}  // namespace

OpenedArea SquishArea::Open(FileSystem& fs, const std::string& dosPath, bool create,
                            LockRetry lock) {
  std::unique_ptr<SquishArea> a(new SquishArea(fs, lock));
  a->sqdPath_ = ResolveDosPath(fs, dosPath + ".sqd");
  a->sqiPath_ = ResolveDosPath(fs, dosPath + ".sqi");
  Presence sqd = LookAt(fs, a->sqdPath_), sqi = LookAt(fs, a->sqiPath_);
  int madeError = 0;  // why the area could not be made, when it could not
  if (!sqd.there && !sqi.there && create) {
    // New files get lower-case extensions; a lost race with another creator
    // finds the other program's area below.
    std::string base = ResolveDosPath(fs, dosPath);
    a->sqdPath_ = base + ".sqd";
    a->sqiPath_ = base + ".sqi";
    const size_t slash = base.rfind('/');
    a->directory_ = slash == std::string::npos ? "." : slash == 0 ? "/" : base.substr(0, slash);
    a->madeDirectories_ = MissingDirectories(fs, a->directory_);
    a->created_ = true;
    // Made only where no other user could have planted a link on the way.
    if (Result<std::string> place = ResolveWritePlace(fs, a->sqdPath_); !place) {
      return {nullptr, Status::Failed("Squish area " + dosPath + " cannot be made: " + place.status().reason())};
    }
    if (!CreateArea(fs, base, a->sqdPath_, a->sqiPath_)) madeError = errno;
    sqd = LookAt(fs, a->sqdPath_);
    sqi = LookAt(fs, a->sqiPath_);
  }
  if (sqd.regular && !sqi.there && IsLoneFreshData(fs, a->sqdPath_)) {
    // A creation cut short: no area yet, unless this one is to be made.
    if (!create) return {nullptr, Status::Failed("no Squish area " + dosPath)};
    a->sqiPath_ = a->sqdPath_.substr(0, a->sqdPath_.size() - 4) + ".sqi";
    if (!CompleteArea(fs, a->sqdPath_, a->sqiPath_)) madeError = errno;
    sqd = LookAt(fs, a->sqdPath_);
    sqi = LookAt(fs, a->sqiPath_);
  }
  if (!sqd.there && !sqi.there) {
    if (madeError != 0) return {nullptr, Status::Failed("Squish area " + dosPath + " cannot be made", madeError)};
    return {nullptr, Status::Failed("no Squish area " + dosPath)};
  }
  for (const auto& [file, look] : {std::pair{".sqd", &sqd}, std::pair{".sqi", &sqi}}) {
    if (look->there && !look->regular) {
      return {nullptr, Status::Corrupt(std::string("its ") + file + " file is " + look->other)};
    }
  }
  if (!sqd.there || !sqi.there) {
    return {nullptr, Status::Corrupt(std::string("its ") + (sqd.there ? ".sqi" : ".sqd") + " file is missing")};
  }
  OpenedArea opened = a->OpenFiles();
  if (Unusable(opened.status) || LeftForNow(opened.status)) return opened;
  return {std::move(a), Status::Ok()};
}

bool SquishArea::Close() {
  holding_ = false;  // closing the data file ends its lock and its lease
  leased_ = false;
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
bool SquishArea::ReadFrame(uint32_t number, bool sameId, Frame* f, bool inPlace) {
  if (number == 0 || number > index_.size()) return false;
  const IndexRecord& rec = index_[number - 1];
  uint64_t limit = std::min<uint64_t>(base_.endFrame, static_cast<uint64_t>(sqdSize_));
  if (rec.ofs < base_.len || uint64_t{rec.ofs} + kFrameSize + kHdrSize > limit) return false;
  f->bytes = nullptr;
  const uint8_t* buf = f->raw;
  if (inPlace) {
    buf = frames_.View(fs_, sqd_.fd(), rec.ofs, f->raw, sizeof f->raw, limit);
    if (!buf) return false;
    f->bytes = buf;
  } else if (!frames_.Read(fs_, sqd_.fd(), rec.ofs, f->raw, sizeof f->raw, limit)) {
    return false;
  }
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
bool SquishArea::OpenFrame(uint32_t number, Frame* f, bool inPlace) {
  if (cached_ && ReadFrame(number, true, f, inPlace)) return true;
  if (Refresh() && ReadFrame(number, false, f, inPlace)) return true;
  // Before giving up, the index is read again even though the base header
  // is unchanged: a writer may fill in a reserved record (offset 0) after
  // its last base header write.
  cached_ = false;
  return Refresh() && ReadFrame(number, false, f, inPlace);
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

// The frame's header bytes as read, no text decoded and none copied where
// the read-ahead block holds them: the to-field points into those bytes.
std::optional<MessageArea::Glimpse> SquishArea::GlimpseHeader(uint32_t number) {
  if (!OpenFrame(number, &glimpsed_, true)) return std::nullopt;
  const uint8_t* raw = glimpsed_.hdr();
  return Glimpse{GetU32(raw + kHdrAttr),
                 FieldText(reinterpret_cast<const char*>(raw + kHdrTo), kHdrNameSize)};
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
