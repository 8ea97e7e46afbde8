// Netmail replies to requests that a tosser stored in an echo find area:
// the header holds no origin address there, so kelto takes the requester's
// from the MSGID or the Origin line; a request without any address is
// passed over with a '!' line, never answered to 0:0/0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/dosdate.h"
#include "common/file.h"
#include "support/bbs_builder.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

constexpr AreaType kMsgEcho{AreaFormat::kMsg, true};
constexpr AreaType kMsgNetmail{AreaFormat::kMsg, false};
constexpr AreaType kSquishNetmail{AreaFormat::kSquish, false};

struct AddressCase {
  const char* from;  // names the case's reply
  std::string control;
  std::string text;
  NetAddress header;           // the request's header origin
  std::optional<NetAddress> reply;  // where the reply goes; none: passed over
  std::string addressLines;    // the *.MSG reply's address control lines
};

class ReplyAddress : public ::testing::Test {
 protected:
  void SetUp() override {
    bbs.AddArea(UtilArea());
    ASSERT_TRUE(bbs.Build());
  }

  void Configure(const char* netmailType, AreaType netmail) {
    PosixFileSystem fs;
    OpenedArea made = OpenMessageArea(fs, bbs.dir / "msg/netmail", netmail, OpenMode::kCreate);
    ASSERT_NE(made.area, nullptr) << made.status.reason();
    bbs.WriteControl(std::string("origin Keltora BBS\r\nnetmail msg/netmail ") + netmailType +
                     "\r\nfindarea Files\r\nbasename msg/find\r\nmsgtype msg\r\nnetreply\r\n"
                     "address 2:280/100\r\nend\r\n");
  }

  void Post(const AddressCase& c) {
    MessageHeader h;
    h.from = c.from;
    h.to = "AllFix";
    h.subject = "util";
    h.orig = c.header;
    h.dest = {2, 280, 100, 0};
    h.written = TimeToDos(Now() - 60);
    bbs.Post("msg/find", kMsgEcho, h, c.control, c.text);
  }

  BbsBuilder bbs;
};

const std::string kTossed = "Find util\r--- Ed\r * Origin: Point's BBS (2:251/4.2)\r\x01PATH: 251/4\r";

std::vector<AddressCase> Cases() {
  return {
      {"Point User", "\x01MSGID: 2:251/4.2 1a2b3c4d", kTossed, {}, NetAddress{2, 251, 4, 2},
       "\x01INTL 2:251/4 2:280/100\x01TOPT 2"},
      {"Zone Three", "\x01MSGID: 3:633/280@fidonet 00000001", "Hi\r * Origin: Far (3:633/280)\r", {},
       NetAddress{3, 633, 280, 0}, "\x01INTL 3:633/280 2:280/100"},
      {"Origin Only", "\x01MSGID: <x@example.org> 00000002", "Hi\r * Origin: Mine (2:250/9 2:250/7)\r", {},
       NetAddress{2, 250, 7, 0}, "\x01INTL 2:250/7 2:280/100"},
      {"Header Only", "\x01INTL 2:280/100 3:280/5\x01" "FMPT 1", "Hi\r", NetAddress{0, 280, 5, 0},
       NetAddress{3, 280, 5, 1}, "\x01INTL 3:280/5 2:280/100\x01TOPT 1"},
      {"Nowhere Man", "\x01MSGID: 0:0/0 00000003", "Hi\r * Origin: Lost (0:0/0)\r", {}, std::nullopt, ""},
  };
}

const AddressCase* CaseFor(const std::vector<AddressCase>& cases, const std::string& to) {
  for (const AddressCase& c : cases) {
    if (to == c.from) return &c;
  }
  return nullptr;
}

// Each reply goes to its requester's zone:net/node.point; the one without
// an address gets none, and its request is marked with a '!' line.
void CheckReplies(BbsBuilder& bbs, AreaType netmailType) {
  const std::vector<AddressCase> cases = Cases();
  RunResult r = bbs.Run();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(Cp437("■ Processing request from Nowhere Man\n■ Request : util\n"
                             "■ Request has no address to reply to, passed over\n")),
            std::string::npos)
      << r.out;
  bool logged = false;
  for (const std::string& l : LogLines(bbs.dir.Read("KELTO.LOG"))) {
    logged |= IsLogLine(l, '!', "Request #6 in area msg/find has no address to reply to, passed over");
  }
  EXPECT_TRUE(logged) << bbs.dir.Read("KELTO.LOG");

  auto replies = bbs.Messages("msg/netmail", netmailType).value_or(std::vector<StoredMessage>{});
  ASSERT_EQ(replies.size(), cases.size() - 1);
  for (const StoredMessage& m : replies) {
    const AddressCase* c = CaseFor(cases, m.header.to);
    ASSERT_NE(c, nullptr) << m.header.to;
    ASSERT_TRUE(c->reply.has_value()) << c->from;
    const NetAddress& d = m.header.dest;
    EXPECT_EQ(d.zone, c->reply->zone) << c->from;
    EXPECT_EQ(d.net, c->reply->net) << c->from;
    EXPECT_EQ(d.node, c->reply->node) << c->from;
    EXPECT_EQ(d.point, c->reply->point) << c->from;
    if (netmailType.format == AreaFormat::kMsg) {
      EXPECT_EQ(m.control, c->addressLines + "\x01PID: KeltFind 0.98") << c->from;
    }
  }
  for (const StoredMessage& m : bbs.Messages("msg/find", kMsgEcho).value_or(std::vector<StoredMessage>{})) {
    EXPECT_TRUE(m.header.attr & kAttrReceived) << m.header.from << " is marked";
  }
}

TEST_F(ReplyAddress, NetmailRepliesGoToTheRequesterAsFidoNetCarriesIt) {
  Configure("msg", kMsgNetmail);
  for (const AddressCase& c : Cases()) Post(c);
  CheckReplies(bbs, kMsgNetmail);
}

TEST_F(ReplyAddress, SquishNetmailRepliesCarryZoneAndPointInTheHeader) {
  Configure("squish", kSquishNetmail);
  for (const AddressCase& c : Cases()) Post(c);
  CheckReplies(bbs, kSquishNetmail);
}

}  // namespace
}  // namespace kelto::test
