// The MSGID, REPLY and CHRS control lines, and the MSGID of a request taken
// from its control information, malformed ones passed over.
#include "compose/kludges.h"

#include <gtest/gtest.h>

namespace kelto {
namespace {

// The serial is written as eight lower-case hex digits with leading zeros, 0x1e240 as 0001e240,
// and a point of 0 is left out. "CHRS" sits in a literal of its own because C is a hex digit and
// would otherwise be read into the \x01 escape.
TEST(Kludges, LinesAsWritten) {
  EXPECT_EQ(MsgIdLine({2, 280, 5555, 0}, 0x1e240), "\x01MSGID: 2:280/5555 0001e240");
  EXPECT_EQ(MsgIdLine({2, 280, 5555, 7}, 0xFFFFFFFF), "\x01MSGID: 2:280/5555.7 ffffffff");
  EXPECT_EQ(ReplyLine("2:280/5 5a3c9e10"), "\x01REPLY: 2:280/5 5a3c9e10");
  EXPECT_EQ(CharsetLine(Charset::kCp437), "\x01" "CHRS: CP437 2");
  EXPECT_EQ(CharsetLine(Charset::kUtf8), "\x01" "CHRS: UTF-8 4");
}

// The order is PID, MSGID, REPLY, CHRS, with no separator but the \x01 that starts each. An empty
// optional or an empty request MSGID leaves its line out; the PID stands in every case.
TEST(Kludges, ControlInformationInItsOrder) {
  const NetAddress a{2, 280, 100, 0};
  EXPECT_EQ(ControlInfo(a, std::nullopt, "", std::nullopt), "\x01PID: KeltFind 0.98");
  EXPECT_EQ(ControlInfo(a, 0x10, "2:280/5 12345678", Charset::kUtf8),
            "\x01PID: KeltFind 0.98\x01MSGID: 2:280/100 00000010\x01REPLY: 2:280/5 12345678\x01" "CHRS: UTF-8 4");
  EXPECT_EQ(ControlInfo(a, std::nullopt, "", Charset::kCp437), "\x01PID: KeltFind 0.98\x01" "CHRS: CP437 2");
}

TEST(Kludges, MsgIdOfARequest) {
  // The 9 are the blank and the eight serial digits, so this address makes a MSGID of exactly the
  // longest length; one more a is too much.
  const std::string longAddress(kMaxMsgIdText - 9, 'a');
  // An accepted MSGID is an address without control or high bytes, one blank and exactly eight hex
  // digits of either case, returned as it stands.
  struct Case {
    const char* what;
    std::string control;
    std::optional<std::string> msgid;
  } cases[] = {
      {"alone", "\x01MSGID: 2:280/5 5a3c9e10", "2:280/5 5a3c9e10"},
      {"among other items", "\x01PID: X 1\x01MSGID: 2:280/5.1@fidonet 5A3C9E10\x01TZUTC: 0100",
       "2:280/5.1@fidonet 5A3C9E10"},
      {"the first of two", "\x01MSGID: 1:1/1 00000001\x01MSGID: 1:1/1 00000002", "1:1/1 00000001"},
      {"longest kept", "\x01MSGID: " + longAddress + " 00000001", longAddress + " 00000001"},
      {"none", "\x01PID: X 1", std::nullopt},
      {"no control information", "", std::nullopt},
      {"no serial", "\x01MSGID: 2:280/5", std::nullopt},
      {"empty", "\x01MSGID:", std::nullopt},
      {"blank serial", "\x01MSGID: 2:280/5 ", std::nullopt},
      {"short serial", "\x01MSGID: 2:280/5 5a3c9e1", std::nullopt},
      {"long serial", "\x01MSGID: 2:280/5 5a3c9e100", std::nullopt},
      {"not hex", "\x01MSGID: 2:280/5 5a3c9g10", std::nullopt},
      {"something after the serial", "\x01MSGID: 2:280/5 5a3c9e10 x", std::nullopt},
      {"two blanks", "\x01MSGID: 2:280/5  5a3c9e10", std::nullopt},
      {"control byte in the address", "\x01MSGID: 2:280\r/5 5a3c9e10", std::nullopt},
      {"high byte in the address", "\x01MSGID: 2:280\x82/5 5a3c9e10", std::nullopt},
      {"overlong", "\x01MSGID: " + longAddress + "a 00000001", std::nullopt},
      {"lower-case tag is no MSGID", "\x01msgid: 2:280/5 5a3c9e10", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FindMsgId(c.control), c.msgid) << c.what;
}

}  // namespace
}  // namespace kelto
