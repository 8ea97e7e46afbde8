// Small helpers for the message-base tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

#include "msgbase/message_area.h"

namespace kelto::test {

inline void UseTimeZone(const char* tz) {
  setenv("TZ", tz, 1);
  tzset();
}

inline MessageHeader MakeHeader(const std::string& from, const std::string& to,
                                const std::string& subject, uint32_t attr = kAttrLocal) {
  MessageHeader h;
  h.attr = attr;
  h.from = from;
  h.to = to;
  h.subject = subject;
  h.written = {0x586F, 0x6DAF};  // 15 Mar 2024 13:45:30
  return h;
}

// Appends a new message; true on success.
inline bool Post(MessageArea& area, const MessageHeader& h, const std::string& text,
                 const std::string& ctrl = "\x01PID: KeltFind 0.98") {
  return area.Append(h, ctrl, text).ok();
}

struct ReadBack {
  bool ok = false;
  MessageHeader hdr;
  std::string text, ctrl;
};

// Header, text and control information of message `number`.
inline ReadBack ReadMessage(MessageArea& area, uint32_t number) {
  MsgResult<StoredMessage> r = area.ReadMessage(number);
  if (!r.ok()) return {};
  return {true, std::move(r.value.header), std::move(r.value.text), std::move(r.value.control)};
}

// The highest message number, -1 when the area cannot be read.
inline int64_t High(MessageArea& area) {
  std::optional<uint32_t> high = area.HighMessage();
  return high ? static_cast<int64_t>(*high) : -1;
}

// Reads the header of message `number`, lets `change` edit it and rewrites
// it by the message's id. The step that failed, kNone on success.
template <typename Change>
MsgStep ChangeHeader(MessageArea& area, uint32_t number, Change change) {
  MsgResult<StoredHeader> r = area.ReadHeader(number);
  if (!r.ok()) return r.failed;
  change(r.value.header);
  return area.RewriteHeader(r.value.id, r.value.header).failed;
}

}  // namespace kelto::test
