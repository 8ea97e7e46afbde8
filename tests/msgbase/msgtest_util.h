// Small helpers for the message-base tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "common/text.h"
#include "msgbase/msgapi.h"

namespace kelto::test {

inline void UseTimeZone(const char* tz) {
  setenv("TZ", tz, 1);
  tzset();
}

inline MsgHeader MakeHeader(const char* from, const char* to, const char* subject,
                            uint32_t attr = kAttrLocal) {
  MsgHeader h{};
  h.attr = attr;
  CopyField(h.from, sizeof h.from, from);
  CopyField(h.to, sizeof h.to, to);
  CopyField(h.subject, sizeof h.subject, subject);
  h.dateWritten = {0x586F, 0x6DAF};  // 15 Mar 2024 13:45:30
  return h;
}

// Posts a new message; true on success.
inline bool Post(AreaHandle* area, const MsgHeader& h, const std::string& text,
                 const std::string& ctrl = "\x01PID: KeltFind 0.98") {
  MsgHandle* m = MsgOpenMsg(area, kMsgCreate, 0);
  if (!m) return false;
  int w = MsgWriteMsg(m, 0, &h, text.data(), static_cast<uint32_t>(text.size()),
                      static_cast<uint32_t>(text.size()),
                      ctrl.empty() ? 0 : static_cast<uint32_t>(ctrl.size() + 1),
                      ctrl.empty() ? nullptr : ctrl.c_str());
  return MsgCloseMsg(m) == 0 && w == 0;
}

struct ReadBack {
  bool ok = false;
  MsgHeader hdr{};
  std::string text, ctrl;
};

// Header, text and control information of message `number`.
inline ReadBack ReadMessage(AreaHandle* area, uint32_t number) {
  ReadBack r;
  MsgHandle* m = MsgOpenMsg(area, kMsgRead, number);
  if (!m) return r;
  int32_t tl = MsgGetTextLen(m), cl = MsgGetCtrlLen(m);
  if (tl >= 0 && cl >= 0) {
    std::string text(static_cast<size_t>(tl) + 1, '\0'), ctrl(static_cast<size_t>(cl) + 1, '\0');
    int32_t n = MsgReadMsg(m, &r.hdr, 0, static_cast<uint32_t>(text.size()), text.data(),
                           static_cast<uint32_t>(ctrl.size()), ctrl.data());
    if (n == tl) {
      r.ok = true;
      r.text = text.substr(0, static_cast<size_t>(n));
      r.ctrl = ctrl.substr(0, static_cast<size_t>(cl));
    }
  }
  MsgCloseMsg(m);
  return r;
}

}  // namespace kelto::test
