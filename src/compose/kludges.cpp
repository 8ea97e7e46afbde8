/*
 * Writes the control lines of outgoing messages and reads them back from received ones.
 * ControlInfo strings the items together with no separator, since the 0x01 that opens each item
 * also ends the one before. Both finders go through FindItem, which relies on that same rule;
 * FindMsgId then checks the form strictly, while FindCharsetName takes whatever first word it
 * gets.
 */
#include "compose/kludges.h"

#include <cstdio>
#include <initializer_list>

#include "compose/message.h"

namespace kelto {
namespace {

constexpr char kControl = '\x01';
constexpr std::string_view kMsgIdTag = "MSGID:";
constexpr size_t kSerialDigits = 8;

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsPrintableAscii(char c) { return c > ' ' && c < '\x7F'; }

// "<address> <serial>": one blank between them, nothing else.
bool IsWellFormedMsgId(std::string_view text) {
  if (text.size() > kMaxMsgIdText) return false;
  size_t blank = text.find(' ');
  // A blank at position 0 means an empty address. A second blank would land in the serial and fail
  // its length or hex test.
  if (blank == 0 || blank == std::string_view::npos) return false;
  for (char c : text.substr(0, blank)) {
    if (!IsPrintableAscii(c)) return false;
  }
  std::string_view serial = text.substr(blank + 1);
  if (serial.size() != kSerialDigits) return false;
  for (char c : serial) {
    if (!IsHexDigit(c)) return false;
  }
  return true;
}

}  // namespace

std::string MsgIdLine(const NetAddress& a, uint32_t serial) {
  char buf[80];
  if (a.point == 0) {
    // The serial is padded with zeros to the eight digits IsWellFormedMsgId demands: 123456
    // becomes 0001e240.
    std::snprintf(buf, sizeof buf, "%cMSGID: %d:%d/%d %08x", kControl, a.zone, a.net, a.node, serial);
  } else {
    std::snprintf(buf, sizeof buf, "%cMSGID: %d:%d/%d.%d %08x", kControl, a.zone, a.net, a.node, a.point,
                  serial);
  }
  return buf;
}

std::string ReplyLine(std::string_view msgIdText) {
  return std::string(1, kControl).append("REPLY: ").append(msgIdText);
}

std::string CharsetLine(Charset charset) {
  return std::string(1, kControl).append(charset == Charset::kUtf8 ? "CHRS: UTF-8 4" : "CHRS: CP437 2");
}

std::string ControlInfo(const NetAddress& origin, std::optional<uint32_t> serial, std::string_view replyTo,
                        std::optional<Charset> chrs) {
  std::string control = PidControlLine();
  // Tests whether a serial was given, not its value, so serial 0 still gets a line.
  if (serial) control += MsgIdLine(origin, *serial);
  if (!replyTo.empty()) control += ReplyLine(replyTo);
  if (chrs) control += CharsetLine(*chrs);
  return control;
}

namespace {

// The text of the first control item that begins with one of the tags,
// behind its tag and the blanks after it; nothing when no item does.
std::optional<std::string_view> FindItem(std::string_view control, std::initializer_list<std::string_view> tags) {
  size_t pos = 0;
  while (pos < control.size()) {
    // The first item may lack its 0x01; text before the first marker is then treated as an item
    // too.
    size_t start = control[pos] == kControl ? pos + 1 : pos;
    size_t end = control.find(kControl, start);
    if (end == std::string_view::npos) end = control.size();
    std::string_view item = control.substr(start, end - start);
    // This stops on the next item's 0x01, which the next round steps over. Two markers in a row
    // make an empty item that matches no tag, and the loop still advances.
    pos = end;
    for (std::string_view tag : tags) {
      // The tag must match exactly, case and colon included.
      if (item.substr(0, tag.size()) != tag) continue;
      std::string_view text = item.substr(tag.size());
      while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
      return text;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> FindMsgId(std::string_view control) {
  std::optional<std::string_view> text = FindItem(control, {kMsgIdTag});
  // Only the first MSGID item counts: when it is malformed, a later well-formed one is not tried.
  if (!text || !IsWellFormedMsgId(*text)) return std::nullopt;
  return std::string(*text);
}

std::string FindCharsetName(std::string_view control) {
  std::optional<std::string_view> text = FindItem(control, {"CHRS:", "CHARSET:"});
  // "UTF-8 4" gives "UTF-8"; without a blank, find returns npos and substr keeps the whole text.
  return text ? std::string(text->substr(0, text->find(' '))) : std::string();
}

}  // namespace kelto
