// The classic calls over MessageArea: handles, argument checks and the
// conversion between the fixed-field header and MessageHeader.
#include "msgbase/msgapi.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "common/file.h"
#include "common/text.h"
#include "msgbase/squish_area.h"

namespace kelto {

// fs stands before area because members are destroyed in reverse order: the area may hold a
// reference to fs, as SdmArea does, and must go first.
struct AreaHandle {
  PosixFileSystem fs;
  std::unique_ptr<MessageArea> area;
  // Raised by MsgOpenMsg and lowered by MsgCloseMsg. Each MsgHandle keeps a bare pointer to this
  // struct, so MsgCloseArea refuses while the count is not 0.
  int openMessages = 0;
};

struct MsgHandle {
  AreaHandle* area = nullptr;
  bool isNew = false;
  uint32_t number = 0;
  // The id seen at opening. Numbers shift when an earlier message disappears, so LoadBody and
  // MsgWriteMsg rely on this to stay with the same message.
  uint32_t id = 0;
  MessageHeader header;
  bool bodyLoaded = false;
  std::string ctrl, text;
};

namespace {

// Text up to its given length or its first NUL; control up to its length
// or NUL, whichever comes first (the stored length then counts one NUL).
std::string_view Bounded(const char* p, uint32_t len) {
  // The view points into the caller's buffer, nothing is copied. With len 6 and the bytes "abc",
  // NUL, "xy" it covers 3 bytes.
  if (!p || len == 0) return {};
  const void* nul = std::memchr(p, '\0', len);
  return {p, nul ? static_cast<size_t>(static_cast<const char*>(nul) - p) : len};
}

// The casts keep the 16 bits: 65535 becomes -1 here, and ToMsg turns -1 back into 65535.
NetAddress ToNet(const MsgAddress& a) {
  return {static_cast<int16_t>(a.zone), static_cast<int16_t>(a.net), static_cast<int16_t>(a.node),
          static_cast<int16_t>(a.point)};
}

MsgAddress ToMsg(const NetAddress& a) {
  return {static_cast<uint16_t>(a.zone), static_cast<uint16_t>(a.net),
          static_cast<uint16_t>(a.node), static_cast<uint16_t>(a.point)};
}

MessageHeader FromFields(const MsgHeader& in) {
  MessageHeader h;
  h.attr = in.attr;
  h.from = FieldText(in.from, sizeof in.from);
  h.to = FieldText(in.to, sizeof in.to);
  h.subject = FieldText(in.subject, sizeof in.subject);
  h.orig = ToNet(in.orig);
  h.dest = ToNet(in.dest);
  h.written = {in.dateWritten.date, in.dateWritten.time};
  h.arrived = {in.dateArrived.date, in.dateArrived.time};
  h.utcOffset = in.utcOffset;
  h.replyTo = in.replyTo;
  std::copy(std::begin(in.replies), std::end(in.replies), h.replies.begin());
  h.umsgid = in.umsgid;
  h.ftsDate = FieldText(in.ftsDate, sizeof in.ftsDate);
  return h;
}

void ToFields(const MessageHeader& in, MsgHeader* h) {
  *h = MsgHeader{};
  h->attr = in.attr;
  CopyField(h->from, sizeof h->from, in.from);
  CopyField(h->to, sizeof h->to, in.to);
  CopyField(h->subject, sizeof h->subject, in.subject);
  h->orig = ToMsg(in.orig);
  h->dest = ToMsg(in.dest);
  h->dateWritten = {in.written.date, in.written.time};
  h->dateArrived = {in.arrived.date, in.arrived.time};
  h->utcOffset = in.utcOffset;
  h->replyTo = in.replyTo;
  std::copy(in.replies.begin(), in.replies.end(), std::begin(h->replies));
  h->umsgid = in.umsgid;
  CopyField(h->ftsDate, sizeof h->ftsDate, in.ftsDate);
}

// Fetches control and text on first need and keeps them in the handle. A new message has nothing
// stored yet, so it fails until MsgWriteMsg has written it.
bool LoadBody(MsgHandle* m) {
  if (m->bodyLoaded) return true;
  if (m->isNew) return false;
  MsgResult<StoredMessage> r = m->area->area->ReadMessage(m->number);
  // The number may mean another message by now. With ids 3, 5 and 8, a handle on number 2 holds id
  // 5; once 5 is deleted, number 2 is id 8 and the load is refused.
  if (!r.ok() || r.value.id != m->id) return false;
  m->ctrl = std::move(r.value.control);
  m->text = std::move(r.value.text);
  m->bodyLoaded = true;
  return true;
}

// Copies up to clen bytes of the control information into ctrl and up to
// `bytes` bytes of the text from `offset` into text, NUL-terminating a copy
// shorter than its buffer. The number of text bytes.
int32_t CopyBody(const MsgHandle& m, uint32_t offset, uint32_t bytes, char* text, uint32_t clen,
                 char* ctrl) {
  // Control is copied before the early returns below, so a call that wants no text still gets it.
  if (ctrl && clen > 0) {
    size_t n = std::min<size_t>(clen, m.ctrl.size());
    std::memcpy(ctrl, m.ctrl.data(), n);
    if (n < clen) ctrl[n] = '\0';
  }
  if (!text || bytes == 0) return 0;
  // Also keeps the subtraction below from wrapping round.
  if (offset >= m.text.size()) {
    text[0] = '\0';
    return 0;
  }
  // With 100 bytes of text, offset 90 and bytes 20, n is 10: ten bytes are copied, text[10]
  // becomes NUL and 10 is returned.
  size_t n = std::min<size_t>(bytes, m.text.size() - offset);
  std::memcpy(text, m.text.data() + offset, n);
  if (n < bytes) text[n] = '\0';
  return static_cast<int32_t>(n);
}

}  // namespace

int MsgInitLibrary(LibrarySetup* setup) {
  if (!setup) return -1;
  setup->hasShare = 1;  // byte-range locks are always there on this system
  return 0;
}

int MsgCloseLibrary() { return 0; }

AreaHandle* MsgOpenArea(const char* path, int mode, int type) {
  // type has to fit the uint8_t cast below.
  if (!path || (mode != kOpenExisting && mode != kOpenCreate) || type < 0 || type > 0xFF) {
    return nullptr;
  }
  // The handle is on the heap before the area is opened, so the address of fs stays the same for
  // as long as the area uses it.
  auto h = std::make_unique<AreaHandle>();
  h->area = OpenMessageArea(h->fs, path, static_cast<uint8_t>(type),
                            mode == kOpenCreate ? OpenMode::kCreate : OpenMode::kExisting)
                .area;
  return h->area ? h.release() : nullptr;
}

int MsgCloseArea(AreaHandle* area) {
  if (!area || area->openMessages != 0) return -1;
  // From here on the handle is freed even if Close fails and -1 is returned; only the refusal
  // above leaves it usable.
  bool closed = area->area->Close();
  delete area;
  return closed ? 0 : -1;
}

int32_t MsgGetHighMsg(AreaHandle* area) {
  if (!area) return -1;
  std::optional<uint32_t> high = area->area->HighMessage();
  // An empty *.MSG area gives 0, which is distinct from the -1 of a failed listing.
  return high ? static_cast<int32_t>(*high) : -1;
}

uint32_t MsgNumberToId(AreaHandle* area, uint32_t number) {
  return area ? area->area->NumberToId(number) : 0;
}

uint32_t MsgIdToNumber(AreaHandle* area, uint32_t id, int mode) {
  if (!area || mode < kUidExact || mode > kUidPrev) return 0;
  IdMatch match = mode == kUidExact ? IdMatch::kExact
                                    : mode == kUidNext ? IdMatch::kNext : IdMatch::kPrev;
  return area->area->IdToNumber(id, match);
}

MsgHandle* MsgOpenMsg(AreaHandle* area, int mode, uint32_t number) {
  if (!area) return nullptr;
  auto m = std::make_unique<MsgHandle>();
  m->area = area;
  // kMsgCreate with any other number matches neither branch and gives null.
  if (mode == kMsgCreate && number == 0) {
    // A Squish base that could not take the message fails here already.
    if (area->area->format() == AreaFormat::kSquish &&
        !static_cast<squish::SquishArea&>(*area->area).CanAppend()) {
      return nullptr;
    }
    m->isNew = true;
  } else if (mode == kMsgRead || mode == kMsgReadWrite) {
    MsgResult<StoredHeader> r = area->area->ReadHeader(number);
    if (!r.ok()) return nullptr;
    m->number = number;
    m->id = r.value.id;
    m->header = std::move(r.value.header);
  } else {
    return nullptr;
  }
  // Counted only when nothing can fail any more, so a failed open never blocks MsgCloseArea.
  ++area->openMessages;
  return m.release();
}

int32_t MsgReadMsg(MsgHandle* msg, MsgHeader* hdr, uint32_t offset, uint32_t bytes, char* text,
                   uint32_t clen, char* ctrl) {
  if (!msg || msg->isNew) return -1;
  // Comes from the handle's own copy, not the file, and is filled in even when loading the body
  // then fails.
  if (hdr) ToFields(msg->header, hdr);
  // A call for the header alone never reads the body.
  if ((text && bytes > 0) || (ctrl && clen > 0)) {
    if (!LoadBody(msg)) return -1;
  }
  return CopyBody(*msg, offset, bytes, text, clen, ctrl);
}

int MsgWriteMsg(MsgHandle* msg, int append, const MsgHeader* hdr, const char* text,
                uint32_t textLen, uint32_t /*totalLen*/, uint32_t ctrlLen, const char* ctrl) {
  // Appending to a message and rewriting a stored text are not supported:
  // a message is written whole once, and afterwards only its header changes.
  if (!msg || !hdr || append != 0) return -1;
  std::string_view body = Bounded(text, textLen), control = Bounded(ctrl, ctrlLen);
  MessageArea& a = *msg->area->area;
  if (msg->isNew) {
    MsgResult<uint32_t> r = a.Append(FromFields(*hdr), control, body);
    if (!r.ok()) return -1;
    // The handle now stands for the written message.
    msg->isNew = false;
    msg->number = r.value;
    // LoadBody compares this id, so it must belong to the number just assigned.
    msg->id = a.NumberToId(r.value);
    msg->header = FromFields(*hdr);
    // The next body read fetches what the area stored, not the caller's buffers.
    msg->bodyLoaded = false;
    return 0;
  }
  if (!body.empty() || !control.empty()) return -1;
  if (!a.RewriteHeader(msg->id, FromFields(*hdr)).ok()) return -1;
  // Updated only after the area accepted the change, so MsgReadMsg keeps returning the old header
  // after a failure.
  msg->header = FromFields(*hdr);
  return 0;
}

int MsgCloseMsg(MsgHandle* msg) {
  if (!msg) return -1;
  // The count is reached through msg, so it has to drop before the delete.
  --msg->area->openMessages;
  delete msg;
  return 0;
}

int32_t MsgGetTextLen(MsgHandle* msg) {
  return msg && LoadBody(msg) ? static_cast<int32_t>(msg->text.size()) : -1;
}

int32_t MsgGetCtrlLen(MsgHandle* msg) {
  return msg && LoadBody(msg) ? static_cast<int32_t>(msg->ctrl.size()) : -1;
}

}  // namespace kelto
