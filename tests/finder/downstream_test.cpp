// What the tosser and a downstream node make of one run's replies: the
// export list names every echo area written into, once, and a Squish-style
// dupe check downstream (first word of From, first word of To, subject,
// date written; a header match alone is a dupe) files none of them away.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/dosdate.h"
#include "support/bbs_builder.h"
#include "support/crashmail.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

constexpr AreaType kMsgEcho{AreaFormat::kMsg, true};
const char* const kRequesters[] = {"John Smith", "John Doe", "John Smith", "Mary Major", "Mary Minor"};

class Downstream : public ::testing::Test {
 protected:
  void SetUp() override {
    bbs.AddArea(UtilArea());
    ASSERT_TRUE(bbs.Build());
  }

  void Configure(const std::string& top, const std::string& findDir) {
    bbs.WriteControl("origin Keltora BBS\r\n" + top + "findarea FILEFIND\r\nbasename " + findDir +
                     "\r\nmsgtype msg\r\naddress 2:280/100\r\nend\r\n");
  }

  void PostRequests(const std::string& area) {
    for (const char* from : kRequesters) {
      MessageHeader h;
      h.from = from;
      h.to = "AllFix";
      h.subject = "util";
      h.written = TimeToDos(Now() - 60);
      bbs.Post(area, kMsgEcho, h, "", "Find util\r");
    }
  }

  BbsBuilder bbs;
};

std::string FirstWord(const std::string& s) { return s.substr(0, s.find(' ')); }

// The stand-in for the downstream tosser's dupe check over the messages
// of one area; the number of messages it keeps.
size_t KeptByDupeCheck(const std::vector<PacketMessage>& messages) {
  std::set<std::tuple<std::string, std::string, std::string, std::string>> seen;
  size_t kept = 0;
  for (const PacketMessage& m : messages) {
    if (seen.insert({FirstWord(m.from), FirstWord(m.to), m.subject, m.date}).second) ++kept;
  }
  return kept;
}

std::string MsgIdOf(const std::string& text) {
  const size_t at = text.find("\x01MSGID: ");
  return at == std::string::npos ? "" : text.substr(at, text.find('\r', at) - at);
}

TEST_F(Downstream, RepliesOfOneRunSurviveASquishStyleDupeCheck) {
  if (!CrashmailInstalled()) GTEST_SKIP() << "crashmail is not installed";
  Crashmail cm = SetUpCrashmail(bbs.dir);
  Configure("msgid\r\n", cm.findDir);
  for (const char* from : kRequesters) {
    ASSERT_EQ(CrashWriteEcho(cm, from, "AllFix", "util", "Please find util\n").status, 0);
  }
  ASSERT_EQ(CrashmailToss(cm).status, 0);
  RunResult r = bbs.Run();
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(CrashmailScan(cm).status, 0);

  std::vector<PacketMessage> replies;
  for (const std::string& path : FilesEndingIn(cm.outbound, ".pkt")) {
    Packet pkt;
    std::string error;
    ASSERT_TRUE(ReadPacket(bbs.dir.Read(path.substr(bbs.dir.path().size() + 1)), &pkt, &error)) << error;
    for (const PacketMessage& m : pkt.messages) replies.push_back(m);
  }
  ASSERT_EQ(replies.size(), std::size(kRequesters));
  EXPECT_EQ(KeptByDupeCheck(replies), replies.size());
  std::set<std::string> msgids;
  for (const PacketMessage& m : replies) {
    EXPECT_EQ(m.subject, "Your query's results");  // the texts stay as they are
    EXPECT_EQ(m.from, "Keltora File Finder 0.98");
    msgids.insert(MsgIdOf(m.text));
  }
  EXPECT_EQ(msgids.size(), replies.size());
  EXPECT_EQ(msgids.count(""), 0u);
}

TEST_F(Downstream, TheExportListNamesTheEchoAreaOnceAndKeepsWhatOthersWrote) {
  bbs.dir.Write("echotoss.log", "LOCAL\r\n");
  Configure("echotosslog echotoss.log\r\n", "msg/find");
  PostRequests("msg/find");
  RunResult r = bbs.Run();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(bbs.dir.Read("echotoss.log"), "LOCAL\r\nFILEFIND\r\n");
  bool logged = false;
  for (const std::string& l : LogLines(bbs.dir.Read("KELTO.LOG"))) {
    logged |= IsLogLine(l, '-', "Listed for export in echotoss.log: FILEFIND");
  }
  EXPECT_TRUE(logged) << bbs.dir.Read("KELTO.LOG");

  // A run that writes nothing lists nothing.
  RunResult again = bbs.Run();
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(bbs.dir.Read("echotoss.log"), "LOCAL\r\nFILEFIND\r\n");
}

TEST_F(Downstream, AnExportListThatCannotBeWrittenFailsTheRunButNotTheReplies) {
  bbs.dir.Mkdir("echotoss.log");
  Configure("echotosslog echotoss.log\r\n", "msg/find");
  PostRequests("msg/find");
  RunResult r = bbs.Run();
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find(Cp437("■ Error : Can't list FILEFIND for export in echotoss.log\n")), std::string::npos)
      << r.out;
  const std::string log = bbs.dir.Read("KELTO.LOG");
  bool failed = false, cause = false;
  for (const std::string& l : LogLines(log)) {
    failed |= IsLogLine(l, '!', "Could not list FILEFIND for export in echotoss.log");
    cause |= IsLogLine(l, '!', "echotoss.log cannot be opened (Is a directory)");
  }
  EXPECT_TRUE(failed) << log;
  EXPECT_TRUE(cause) << log;
  auto all = bbs.Messages("msg/find", kMsgEcho).value_or(std::vector<StoredMessage>{});
  EXPECT_EQ(all.size(), 2 * std::size(kRequesters)) << "the replies stay written";
  for (size_t k = 0; k < std::size(kRequesters); ++k) EXPECT_TRUE(all[k].header.attr & kAttrReceived);
}

// Announcements list their echo areas too: by `echotag`, else by the last
// name of the area's path; an area that gets no announcement is not listed.
TEST(ExportList, AnnouncementsListTheirEchoAreas) {
  BbsBuilder bbs;
  bbs.AddArea("UTIL", "Utilities");
  bbs.AddFile({"UTIL.ZIP", 1234, time(nullptr) - 86400, "Disk tools"});
  ASSERT_TRUE(bbs.Build());
  bbs.WriteControl("echotosslog echotoss.log\r\ndefaultage 7\r\n"
                   "newfilesarea\r\n  basename msg/new\r\n  echotag NEWFILES\r\n  address 2:280/100\r\nend\r\n"
                   "newfilesarea\r\n  basename msg/ads\r\n  address 2:280/100\r\nend\r\n"
                   "newfilesarea\r\n  basename msg/few\r\n  minfiles 5\r\n  address 2:280/100\r\nend\r\n");
  RunResult r = bbs.Run({"/NFA"});
  EXPECT_EQ(r.status, 0) << r.out;
  // The blocks are walked in the reverse of their order in the file.
  EXPECT_EQ(bbs.dir.Read("echotoss.log"), "ads\nNEWFILES\n");
}

// Replies that go into a reply area list that area, by its block's
// `echotag` or else its path's last name, once however many find areas
// answer there; netmail replies list nothing.
TEST(ExportList, ReplyAreasOnceAndNoNetmail) {
  BbsBuilder bbs;
  bbs.AddArea(UtilArea());
  ASSERT_TRUE(bbs.Build());
  bbs.WriteControl("origin Keltora BBS\r\nechotosslog echotoss.log\r\nnetmail msg/netmail\r\n"
                   "findarea ASK\r\nbasename msg/ask\r\nmsgtype msg\r\naddress 2:280/100\r\n"
                   "replyarea msg/answers\r\nend\r\n"
                   "findarea ASKTOO\r\nbasename msg/asktoo\r\nmsgtype msg\r\naddress 2:280/100\r\n"
                   "replyarea msg/answers\r\nend\r\n"
                   "findarea TAGGED\r\nbasename msg/tagged\r\nmsgtype msg\r\naddress 2:280/100\r\n"
                   "replyarea msg/other\r\nechotag OTHER_ECHO\r\nend\r\n"
                   "findarea BYNET\r\nbasename msg/bynet\r\nmsgtype msg\r\naddress 2:280/100\r\nnetreply\r\nend\r\n");
  for (const char* area : {"msg/answers", "msg/other", "msg/netmail"}) bbs.dir.Mkdir(area);
  for (const char* area : {"msg/ask", "msg/asktoo", "msg/tagged", "msg/bynet"}) {
    MessageHeader h = EchoRequestHeader("Joe User", "util");
    bbs.Post(area, kMsgEcho, h, "\x01MSGID: 2:280/5 12345678", "Find util\r");
  }
  RunResult r = bbs.Run();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(bbs.Messages("msg/answers", kMsgEcho).value_or(std::vector<StoredMessage>{}).size(), 2u) << r.out;
  // The blocks are walked in the reverse of their order in the file.
  EXPECT_EQ(bbs.dir.Read("echotoss.log"), "OTHER_ECHO\nanswers\n");
}

}  // namespace
}  // namespace kelto::test
