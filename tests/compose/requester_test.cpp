// The requester's address a netmail reply goes to, from the request's MSGID,
// its Origin line or its header, and the requests that give none.
#include "compose/requester.h"

#include <gtest/gtest.h>

#include <string>

namespace kelto {
namespace {

// Addresses are compared as text, so a failed expectation prints both sides readably and a missing
// address is simply "none". The point is printed even when it is 0: {2, 250, 2, 0} becomes
// "2:250/2.0".
std::string Shown(const std::optional<NetAddress>& a) {
  if (!a) return "none";
  return std::to_string(a->zone) + ":" + std::to_string(a->net) + "/" + std::to_string(a->node) + "." +
         std::to_string(a->point);
}

// A missing zone parses as 0 and a missing point as 0. Each end of the text has one permitted
// extra, a domain before "#" or after "@"; other leftovers, such as the "x" in "2:250/2x", refuse
// the whole address. 32767 is still taken as a net and 32768 is not.
TEST(RequesterAddress, ParsesFidoNetAddresses) {
  struct Case {
    const char* text;
    std::optional<NetAddress> address;
  } cases[] = {
      {"2:250/2", NetAddress{2, 250, 2, 0}},
      {"2:250/2.3", NetAddress{2, 250, 2, 3}},
      {"3:633/280.7@fidonet", NetAddress{3, 633, 280, 7}},
      {"2:250/2@fidonet.org", NetAddress{2, 250, 2, 0}},
      {"fidonet#2:250/2.3", NetAddress{2, 250, 2, 3}},
      {"250/2", NetAddress{0, 250, 2, 0}},
      {"0:0/0", NetAddress{0, 0, 0, 0}},
      {"2:32767/1", NetAddress{2, 32767, 1, 0}},
      {"2:32768/1", std::nullopt},
      {"2:250/123456", std::nullopt},
      {"2:250", std::nullopt},
      {"2:250/", std::nullopt},
      {"2:250/2.", std::nullopt},
      {"2:250/2x", std::nullopt},
      {"2:250/2.3.4", std::nullopt},
      {"-2:250/2", std::nullopt},
      {"kelto.example", std::nullopt},
      {"<1234@host>", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<NetAddress> got = ParseNetAddress(c.text);
    EXPECT_EQ(Shown(got), Shown(c.address)) << c.text;
  }
}

// A source that gives no address, or only 0:0/0, hands over to the next. The 2 passed to
// RequesterAddress stands in for a missing zone, so MSGID 250/2 gives 2:250/2. Node 0 alone does
// not make an address empty: 2:251/0 in the header is used.
TEST(RequesterAddress, TakesMsgIdThenOriginLineThenHeader) {
  // The PATH line after the Origin line shows that the Origin line is found without being the last
  // line of the text.
  const std::string kOrigin = "Hello\r--- Ed 1\r * Origin: Joe's point (2:250/2.3)\r\x01PATH: 250/2\r";
  struct Case {
    const char* what;
    std::string control;
    std::string text;
    NetAddress header;
    std::optional<NetAddress> address;
  } cases[] = {
      {"tossed echomail: MSGID", "\x01MSGID: 2:250/2.3 1a2b3c4d", kOrigin, {}, NetAddress{2, 250, 2, 3}},
      {"MSGID of another zone", "\x01PID: X\x01MSGID: 3:633/280 00000001", "", {}, NetAddress{3, 633, 280, 0}},
      {"MSGID with a domain", "\x01MSGID: 2:250/2.3@fidonet 1a2b3c4d", "", {}, NetAddress{2, 250, 2, 3}},
      {"MSGID without a zone", "\x01MSGID: 250/2 1a2b3c4d", "", {}, NetAddress{2, 250, 2, 0}},
      {"MSGID not an address: Origin line", "\x01MSGID: <abc@example.org> 1a2b3c4d", kOrigin, {},
       NetAddress{2, 250, 2, 3}},
      {"MSGID all zero: Origin line", "\x01MSGID: 0:0/0 1a2b3c4d", kOrigin, {}, NetAddress{2, 250, 2, 3}},
      {"empty MSGID: Origin line", "\x01MSGID:", kOrigin, {}, NetAddress{2, 250, 2, 3}},
      {"Origin line with two addresses: the last", "",
       "Hi\r * Origin: Moved from 1:1/1 (2:250/9 3:633/280.7@fidonet)\r", {}, NetAddress{3, 633, 280, 7}},
      {"the last Origin line", "", " * Origin: quoted (1:1/1)\rHi\r * Origin: real (2:250/4)\r", {},
       NetAddress{2, 250, 4, 0}},
      {"Origin text not at a line start", "", "say * Origin: (1:1/1) here\r", NetAddress{2, 250, 7, 0},
       NetAddress{2, 250, 7, 0}},
      {"Origin line without an address: header", "", "Hi\r * Origin: nowhere\r", NetAddress{2, 251, 4, 2},
       NetAddress{2, 251, 4, 2}},
      {"header only, zone missing", "", "Hi\r", NetAddress{0, 251, 4, 2}, NetAddress{2, 251, 4, 2}},
      {"header of node 0 of a net", "", "", NetAddress{2, 251, 0, 0}, NetAddress{2, 251, 0, 0}},
      {"every address zero", "\x01MSGID: 0:0/0 00000001", " * Origin: none (0:0/0)\r", NetAddress{},
       std::nullopt},
      {"no address anywhere", "\x01PID: X", "Hi\r", NetAddress{}, std::nullopt},
  };
  for (const Case& c : cases) {
    StoredMessage m;
    m.control = c.control;
    m.text = c.text;
    m.header.orig = c.header;
    EXPECT_EQ(Shown(RequesterAddress(m, 2)), Shown(c.address)) << c.what;
  }
}

// The digit runs are far too long for any integer type, so they must be refused without
// overflowing. The long runs of brackets and colons must end in "none" as well.
TEST(RequesterAddress, HostileTextsGiveNoAddressWithoutFault) {
  StoredMessage m;
  m.control = "\x01MSGID: " + std::string(100000, '9') + " 1";
  m.text = " * Origin: " + std::string(100000, '(') + std::string(5000, ':') + "\r";
  EXPECT_EQ(Shown(RequesterAddress(m, 2)), "none");
  // Here the Origin line has no closing line end, and the oversized number is the node. The MSGID
  // from above is still in place and still gives nothing.
  m.text = " * Origin: (2:250/" + std::string(50000, '7') + ")";
  EXPECT_EQ(Shown(RequesterAddress(m, 2)), "none");
}

}  // namespace
}  // namespace kelto
