// The message-base interface: handles, argument checks, and dispatch to the
// Squish and *.MSG code.
#include "msgbase/msgapi.h"

#include <cstring>
#include <memory>
#include <string_view>

#include "msgbase/sdm_area.h"
#include "msgbase/squish_area.h"

namespace kelto {

struct AreaHandle {
  bool squishType = false;
  std::unique_ptr<squish::Area, void (*)(squish::Area*)> sq{nullptr, squish::CloseArea};
  std::unique_ptr<sdm::Area, void (*)(sdm::Area*)> sd{nullptr, sdm::CloseArea};
  int openMessages = 0;
};

struct MsgHandle {
  AreaHandle* area = nullptr;
  squish::Message sq;
  sdm::Message sd;
};

namespace {

uint16_t defaultZone = 0;

// Text up to its given length or its first NUL; control up to its length
// or NUL, whichever comes first (the stored length then counts one NUL).
std::string_view Bounded(const char* p, uint32_t len) {
  if (!p || len == 0) return {};
  const void* nul = std::memchr(p, '\0', len);
  return {p, nul ? static_cast<size_t>(static_cast<const char*>(nul) - p) : len};
}

}  // namespace

int MsgInitLibrary(LibrarySetup* setup) {
  if (!setup) return -1;
  defaultZone = setup->defaultZone;
  setup->hasShare = 1;  // byte-range locks are always there on this system
  return 0;
}

int MsgCloseLibrary() { return 0; }

AreaHandle* MsgOpenArea(const char* path, int mode, int type) {
  if (!path || path[0] == '\0' || (mode != kOpenExisting && mode != kOpenCreate)) return nullptr;
  bool create = mode == kOpenCreate;
  bool echo = (type & kMsgTypeEcho) != 0;
  auto h = std::make_unique<AreaHandle>();
  switch (type & ~kMsgTypeEcho) {
    case kMsgTypeSquish:
      h->squishType = true;
      h->sq.reset(squish::OpenArea(path, create));
      if (!h->sq) return nullptr;
      break;
    case kMsgTypeSdm:
      h->sd.reset(sdm::OpenArea(path, create, echo, defaultZone));
      if (!h->sd) return nullptr;
      break;
    default:
      return nullptr;
  }
  return h.release();
}

int MsgCloseArea(AreaHandle* area) {
  if (!area || area->openMessages != 0) return -1;
  delete area;
  return 0;
}

int32_t MsgGetHighMsg(AreaHandle* area) {
  if (!area) return -1;
  return area->squishType ? squish::HighMsg(area->sq.get()) : sdm::HighMsg(area->sd.get());
}

uint32_t MsgNumberToId(AreaHandle* area, uint32_t number) {
  if (!area) return 0;
  return area->squishType ? squish::NumberToId(area->sq.get(), number)
                          : sdm::NumberToId(area->sd.get(), number);
}

uint32_t MsgIdToNumber(AreaHandle* area, uint32_t id, int mode) {
  if (!area) return 0;
  return area->squishType ? squish::IdToNumber(area->sq.get(), id, mode)
                          : sdm::IdToNumber(area->sd.get(), id, mode);
}

MsgHandle* MsgOpenMsg(AreaHandle* area, int mode, uint32_t number) {
  if (!area) return nullptr;
  auto m = std::make_unique<MsgHandle>();
  m->area = area;
  bool ok = false;
  if (mode == kMsgCreate && number == 0) {
    if (area->squishType) {
      ok = squish::PrepareNewMessage(area->sq.get(), &m->sq);
    } else {
      sdm::PrepareNewMessage(area->sd.get(), &m->sd);
      ok = true;
    }
  } else if (mode == kMsgRead || mode == kMsgReadWrite) {
    ok = area->squishType ? squish::OpenMessage(area->sq.get(), number, &m->sq)
                          : sdm::OpenMessage(area->sd.get(), number, &m->sd);
  }
  if (!ok) return nullptr;
  ++area->openMessages;
  return m.release();
}

int32_t MsgReadMsg(MsgHandle* msg, MsgHeader* hdr, uint32_t offset, uint32_t bytes, char* text,
                   uint32_t clen, char* ctrl) {
  if (!msg) return -1;
  return msg->area->squishType ? squish::ReadMessage(&msg->sq, hdr, offset, bytes, text, clen, ctrl)
                               : sdm::ReadMessage(&msg->sd, hdr, offset, bytes, text, clen, ctrl);
}

int MsgWriteMsg(MsgHandle* msg, int append, const MsgHeader* hdr, const char* text,
                uint32_t textLen, uint32_t /*totalLen*/, uint32_t ctrlLen, const char* ctrl) {
  // Appending to a message and rewriting a stored text are not supported:
  // a message is written whole once, and afterwards only its header changes.
  if (!msg || !hdr || append != 0) return -1;
  std::string_view body = Bounded(text, textLen), control = Bounded(ctrl, ctrlLen);
  bool isNew = msg->area->squishType ? msg->sq.isNew : msg->sd.isNew;
  if (isNew) {
    return msg->area->squishType ? squish::WriteNewMessage(&msg->sq, *hdr, body, control)
                                 : sdm::WriteNewMessage(&msg->sd, *hdr, body, control);
  }
  if (!body.empty() || !control.empty()) return -1;
  return msg->area->squishType ? squish::RewriteHeader(&msg->sq, *hdr)
                               : sdm::RewriteHeader(&msg->sd, *hdr);
}

int MsgCloseMsg(MsgHandle* msg) {
  if (!msg) return -1;
  --msg->area->openMessages;
  delete msg;
  return 0;
}

int32_t MsgGetTextLen(MsgHandle* msg) {
  if (!msg) return -1;
  if (msg->area->squishType) return squish::TextLength(&msg->sq);
  return msg->sd.isNew ? -1 : static_cast<int32_t>(msg->sd.text.size());
}

int32_t MsgGetCtrlLen(MsgHandle* msg) {
  if (!msg) return -1;
  if (msg->area->squishType) return squish::ControlLength(&msg->sq);
  return msg->sd.isNew ? -1 : static_cast<int32_t>(msg->sd.ctrl.size());
}

}  // namespace kelto
