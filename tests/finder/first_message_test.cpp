// 1.msg of a *.MSG area: crashmail (MSG_HIGHWATER) keeps its high-water
// marker there and never exports a message written as 1.msg, so kelto
// writes none there, in netmail areas too; a request another tosser wrote
// as 1.msg is read like any other, and the marker is never taken for one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/dosdate.h"
#include "common/file.h"
#include "support/bbs_builder.h"
#include "support/crashmail.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

constexpr AreaType kMsgEcho{AreaFormat::kMsg, true};

class FirstMessage : public ::testing::Test {
 protected:
  void SetUp() override {
    bbs.AddArea(UtilArea());
    ASSERT_TRUE(bbs.Build());
  }

  void Configure(const std::string& findDir, const std::string& block) {
    bbs.WriteControl("origin Keltora BBS\r\nnetmail " + bbs.dir / "msg/NETMAIL" +
                     " msg\r\nfindarea Files\r\nbasename " + findDir + "\r\nmsgtype msg\r\n" + block +
                     "address 2:280/100\r\nend\r\n");
  }

  BbsBuilder bbs;
};

// A *.MSG file as the formats sheet lays it out: 190-byte header, body, NUL.
std::string MsgFile(const std::string& from, const std::string& to, const std::string& subject, uint16_t attr,
                    const std::string& body) {
  std::string f(190, '\0');
  f.replace(0, from.size(), from);
  f.replace(36, to.size(), to);
  f.replace(72, subject.size(), subject);
  const std::string date = "05 Jan 27  03:00:00";  // the ASCII date at 144
  f.replace(144, date.size(), date);
  f[186] = static_cast<char>(attr & 0xFF);
  f[187] = static_cast<char>(attr >> 8);
  return f + body + '\0';
}

TEST_F(FirstMessage, ARequestIn1MsgIsAnsweredAndAHighWaterMarkerIsNoRequest) {
  const std::string marker = MsgFile("CrashMail II", "AllFix", "HighWater mark", 0x0009, "");
  const std::string request = MsgFile("Joe User", "AllFix", "util", 0, "\x01MSGID: 2:250/2 00000001\rFind\r");
  struct Case {
    const char* name;
    std::string oneMsg;
    bool answered;
  } cases[] = {
      {"request", request, true},
      {"marker, even one to AllFix", marker, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string area = std::string("msg/") + (c.answered ? "req" : "mark");
    bbs.dir.Mkdir(area);
    bbs.dir.Write(area + "/1.msg", c.oneMsg);
    Configure(area, "");
    RunResult r = bbs.Run();
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string out = StripBanner(r.out);
    if (c.answered) {
      EXPECT_NE(out.find(Cp437("■ Number of messages : 1 [1-1]\n■ Msg 1 [#1]\r\n■ Processing request from Joe User\n")),
                std::string::npos)
          << out;
      auto all = bbs.Messages(area, kMsgEcho).value_or(std::vector<StoredMessage>{});
      ASSERT_EQ(all.size(), 2u);
      EXPECT_TRUE(all[0].header.attr & kAttrReceived);
      EXPECT_EQ(all[1].id, 2u);
      EXPECT_EQ(all[1].header.to, "Joe User");
    } else {
      EXPECT_NE(out.find(Cp437("■ Number of messages : 0 [0-0]\n■ Area completed\n")), std::string::npos) << out;
      EXPECT_EQ(bbs.dir.Read(area + "/1.msg"), c.oneMsg) << "the marker is left as it was";
    }
  }
}

// Every netmail message in the packets crashmail wrote.
std::vector<PacketMessage> ExportedNetmail(const Crashmail& cm, const TempDir& dir) {
  std::vector<PacketMessage> out;
  for (const char* suffix : {".out", ".pkt"}) {
    for (const std::string& path : FilesEndingIn(cm.outbound, suffix)) {
      Packet pkt;
      std::string error;
      EXPECT_TRUE(ReadPacket(dir.Read(path.substr(dir.path().size() + 1)), &pkt, &error)) << error;
      for (PacketMessage& m : pkt.messages) {
        if (m.text.rfind("AREA:", 0) != 0) out.push_back(std::move(m));
      }
    }
  }
  return out;
}

// Two requests tossed one after the other into the find area, each
// answered by netmail into the netmail area (empty at first), each scanned
// out by crashmail before the next: both replies leave the node.
TEST_F(FirstMessage, NetmailRepliesInAnEmptyNetmailAreaAreAllExported) {
  if (!CrashmailInstalled()) GTEST_SKIP() << "crashmail is not installed";
  Crashmail cm = SetUpCrashmail(bbs.dir);
  Configure(cm.findDir, "netreply\r\n");
  for (const char* who : {"John Smith", "John Doe"}) {
    SCOPED_TRACE(who);
    ASSERT_EQ(CrashWriteEcho(cm, who, "AllFix", "util", "Please find util\n").status, 0);
    ASSERT_EQ(CrashmailToss(cm).status, 0);
    RunResult r = bbs.Run();
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(Cp437("■ Reply written\n")), std::string::npos) << r.out;
    EXPECT_FALSE(bbs.dir.Exists("msg/NETMAIL/1.msg") && bbs.dir.Read("msg/NETMAIL/1.msg").find("Keltora") == 0)
        << "no reply as 1.msg";
    RunResult scan = CrashmailScan(cm);
    ASSERT_EQ(scan.status, 0) << scan.out;
  }
  std::vector<PacketMessage> sent = ExportedNetmail(cm, bbs.dir);
  ASSERT_EQ(sent.size(), 2u) << bbs.dir.Read("crashmail.log");
  EXPECT_EQ(sent[0].to, "John Smith");
  EXPECT_EQ(sent[1].to, "John Doe");
  for (const PacketMessage& m : sent) {
    EXPECT_EQ(m.destNet, 280);
    EXPECT_EQ(m.destNode, 5);
    EXPECT_EQ(m.from, "Keltora File Finder 0.98");
  }
}

}  // namespace
}  // namespace kelto::test
