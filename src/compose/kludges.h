// The optional control lines of the messages Kelto writes: MSGID and REPLY
// (FTS-0009), so that readers thread a reply under its request, and CHRS,
// which names the character set of the text. Each line is a control item:
// byte 0x01 and its text, no line end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/cp437_text.h"
#include "msgbase/area_type.h"

namespace kelto {

// The longest MSGID text taken from a request; a longer one is passed over.
constexpr size_t kMaxMsgIdText = 127;

// "\x01MSGID: 2:280/5555.7 0001e240": the origin address as the origin line
// gives it (no ".0" for point 0) and the serial as 8 lower-case hex digits.
std::string MsgIdLine(const NetAddress& origin, uint32_t serial);
// "\x01REPLY: " and the MSGID text of the message replied to.
std::string ReplyLine(std::string_view msgIdText);
// "\x01CHRS: CP437 2" or "\x01CHRS: UTF-8 4".
std::string CharsetLine(Charset charset);

// The control information of a message Kelto writes: the PID line, then a
// MSGID line when there is a serial, a REPLY line when there is the text of
// the request's MSGID, and a CHRS line when there is a character set.
std::string ControlInfo(const NetAddress& origin, std::optional<uint32_t> serial, std::string_view replyTo,
                        std::optional<Charset> chrs);

// The text of the first MSGID item of a message's control information
// (0x01-led items), "<address> <serial>": nothing when there is none, or
// when it is malformed: an address of anything but printable ASCII, a
// serial of anything but 8 hex digits, anything after the serial, or a text
// longer than kMaxMsgIdText.
std::optional<std::string> FindMsgId(std::string_view control);

// The character set a message's CHRS (or CHARSET) item names, its first
// word ("UTF-8", "LATIN-1", "CP437" ...); empty when there is none.
std::string FindCharsetName(std::string_view control);

}  // namespace kelto
