// Round trips through crashmail, a real *.MSG tosser: what it tosses into
// an echo area reads back field by field, and what we post there it exports.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "msgbase/ftsdate.h"

#include "common/file.h"
#include "msgbase/message_area.h"
#include "msgtest_util.h"
#include "support/crashmail.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

class CrashmailInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CrashmailInstalled()) GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail)";
    UseTimeZone("UTC");
    cm = SetUpCrashmail(dir);
  }
  std::unique_ptr<MessageArea> OpenFind() {
    return OpenMessageArea(fs, cm.findDir, AreaType{AreaFormat::kMsg, true}, OpenMode::kExisting).area;
  }
  PosixFileSystem fs;
  TempDir dir;
  Crashmail cm;
};

TEST_F(CrashmailInterop, TossedRequestReadsBackAsWritten) {
  RunResult w = CrashWriteEcho(cm, "Joe User", "AllFix", "util modem", "Please find\nthis file\n");
  ASSERT_EQ(w.status, 0) << w.out << w.err;
  RunResult t = CrashmailToss(cm);
  ASSERT_EQ(t.status, 0) << t.out << t.err;
  ASSERT_TRUE(dir.Exists("msg/FIND/2.msg"));  // crashmail starts at 2

  auto a = OpenFind();
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(High(*a), 1);
  EXPECT_EQ(a->NumberToId(1), 2u);
  EXPECT_EQ(a->IdToNumber(1, IdMatch::kNext), 1u);
  ReadBack r = ReadMessage(*a, 1);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.hdr.from, "Joe User");  // crashmail leaves garbage after the NULs
  EXPECT_EQ(r.hdr.to, "AllFix");
  EXPECT_EQ(r.hdr.subject, "util modem");
  EXPECT_EQ(r.hdr.attr, kAttrSent);
  EXPECT_EQ(r.hdr.orig.net, 0);  // crashmail zeroes echomail addresses
  // The binary date is the ASCII date crashwrite wrote (to two seconds).
  EXPECT_EQ(r.hdr.ftsDate.size(), 19u);
  DosStamp parsed;
  ASSERT_TRUE(ParseFtsDate(r.hdr.ftsDate, &parsed));
  EXPECT_EQ(r.hdr.written.date, parsed.date);
  EXPECT_EQ(r.hdr.written.time, parsed.time);
  EXPECT_EQ(r.ctrl.substr(0, 17), "\x01MSGID: 2:280/5.0");
  EXPECT_EQ(r.ctrl.find('\r'), std::string::npos);
  EXPECT_EQ(r.text.substr(0, 23), "Please find\rthis file\r-");
  EXPECT_NE(r.text.find(" * Origin: Joe's point (2:280/5.0)\r"), std::string::npos);
  EXPECT_NE(r.text.find("\x01PATH: 280/100\r"), std::string::npos);  // trailing kludge stays text

  // Marking it received rewrites only the header, as the scanner does.
  std::string before = dir.Read("msg/FIND/2.msg");
  ASSERT_EQ(ChangeHeader(*a, 1, [](MessageHeader& h) { h.attr |= kAttrReceived; }), MsgStep::kNone);
  std::string after = dir.Read("msg/FIND/2.msg");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(190), before.substr(190));
  EXPECT_EQ(after.substr(164, 12), before.substr(164, 12));  // times read ... net
  EXPECT_EQ(after.substr(176, 8), before.substr(176, 8));    // fill bytes kept
  EXPECT_EQ(static_cast<unsigned char>(after[186]), kAttrSent | kAttrReceived);
  EXPECT_TRUE(a->Close());
}

TEST_F(CrashmailInterop, PostedMessageIsExported) {
  // A high-water marker from an earlier scan and one tossed message first.
  ASSERT_EQ(CrashWriteEcho(cm, "Joe User", "AllFix", "util", "q\n").status, 0);
  ASSERT_EQ(CrashmailToss(cm).status, 0);
  ASSERT_EQ(CrashmailScan(cm).status, 0);
  for (const std::string& p : FilesEndingIn(cm.outbound, ".pkt")) std::remove(p.c_str());

  auto a = OpenFind();
  ASSERT_NE(a, nullptr);
  MessageHeader h = MakeHeader("Keltora File Finder 0.98", "Joe User", "Your query's results");
  h.orig = {2, 280, 100, 0};
  std::string text = "Found 1 file\rUTIL.ZIP  Modem utility\r";
  ASSERT_TRUE(Post(*a, h, text));
  EXPECT_EQ(High(*a), 2);
  EXPECT_EQ(a->NumberToId(2), 3u);
  EXPECT_TRUE(a->Close());
  ASSERT_TRUE(dir.Exists("msg/FIND/3.msg"));

  RunResult s = CrashmailScan(cm);
  ASSERT_EQ(s.status, 0) << s.out;
  EXPECT_NE(s.out.find("1 message"), std::string::npos) << s.out;
  std::vector<std::string> pkts = FilesEndingIn(cm.outbound, ".pkt");
  ASSERT_EQ(pkts.size(), 1u);
  Packet p;
  std::string err;
  ASSERT_TRUE(ReadPacket(dir.Read(pkts[0].substr(dir.path().size() + 1)), &p, &err)) << err;
  EXPECT_EQ(p.destNet, 280);
  EXPECT_EQ(p.destNode, 5);
  ASSERT_EQ(p.messages.size(), 1u);
  const PacketMessage& pm = p.messages[0];
  EXPECT_EQ(pm.from, "Keltora File Finder 0.98");
  EXPECT_EQ(pm.to, "Joe User");
  EXPECT_EQ(pm.subject, "Your query's results");
  EXPECT_EQ(pm.date, "15 Mar 24  13:45:30");
  EXPECT_EQ(pm.text.rfind("AREA:FILEFIND\r", 0), 0u) << pm.text;
  EXPECT_NE(pm.text.find("\x01PID: KeltFind 0.98\r"), std::string::npos);
  EXPECT_NE(pm.text.find(text), std::string::npos);
  EXPECT_NE(pm.text.find("SEEN-BY:"), std::string::npos);

  // crashmail marked it sent with a header rewrite; we still read it whole.
  a = OpenFind();
  ReadBack r = ReadMessage(*a, 2);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.hdr.attr & kAttrSent);
  EXPECT_EQ(r.text, text);
  EXPECT_TRUE(a->Close());
}

}  // namespace
}  // namespace kelto::test
