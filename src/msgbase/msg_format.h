// The FTS-0001 *.MSG file: a 190-byte header, then the body (control lines,
// text, one NUL). All integers little-endian.
//
//   0 char[36] fromUserName    36 char[36] toUserName    72 char[72] subject
// 144 char[20] DateTime (ASCII date)
// 164 u16 timesRead   166 u16 destNode   168 u16 origNode   170 u16 cost
// 172 u16 origNet     174 u16 destNet    176 u8[8] fill (dual use)
// 184 u16 replyTo     186 u16 attribute  188 u16 nextReply
// 190 body
//
// The fill bytes hold either FTS-0001 zone/point or two DOS stamps (date
// written, date arrived); they are written as zeros and kept on a rewrite.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelto::sdm {

constexpr size_t kHdrSize = 190;
constexpr size_t kFrom = 0;
constexpr size_t kTo = 36;
constexpr size_t kNameSize = 36;
constexpr size_t kSubject = 72;
constexpr size_t kSubjectSize = 72;
constexpr size_t kDateTime = 144;
constexpr size_t kDateTimeSize = 20;
constexpr size_t kTimesRead = 164;
constexpr size_t kDestNode = 166;
constexpr size_t kOrigNode = 168;
constexpr size_t kCost = 170;
constexpr size_t kOrigNet = 172;
constexpr size_t kDestNet = 174;
constexpr size_t kFill = 176;
constexpr size_t kFillSize = 8;
constexpr size_t kFillDateWritten = 176;  // Squish-family use of the fill
constexpr size_t kFillDateArrived = 180;
constexpr size_t kReplyTo = 184;
constexpr size_t kAttribute = 186;
constexpr size_t kNextReply = 188;

// Tossers keep their scanner's high-water marker in 1.msg of every area
// (crashmail with MSG_HIGHWATER, subject as below, the number of the last
// message it scanned in replyTo): nothing is ever written there, a 1.msg
// with that subject is no message, and new messages go above its mark.
constexpr uint32_t kHighWaterFile = 1;
constexpr const char* kHighWaterSubject = "HighWater mark";

}  // namespace kelto::sdm
