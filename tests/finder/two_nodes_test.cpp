// Two FidoNet nodes on loopback, each with its own crashmail and binkd: a
// user on node B posts requests (one from a point, one from another zone),
// crashmail on B exports them, binkd carries them to A, crashmail on A
// tosses them into Kelto's *.MSG find areas, kelto answers in the area, in
// a reply area and by netmail (one reply in several parts), crashmail on A
// exports, binkd carries the replies back, and node B has every reply,
// once, at the right zone:net/node.point, its REPLY linking the request.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/file.h"
#include "support/bbs_builder.h"
#include "support/binkd.h"
#include "support/crashmail.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

constexpr AreaType kEcho{AreaFormat::kMsg, true};
constexpr AreaType kNetmail{AreaFormat::kMsg, false};

// Every message of a *.MSG area.
std::vector<StoredMessage> ReadArea(const std::string& path, AreaType type) {
  PosixFileSystem fs;
  std::vector<StoredMessage> all;
  OpenedArea opened = OpenMessageArea(fs, path, type, OpenMode::kExisting);
  if (!opened.area) return all;
  const uint32_t high = opened.area->HighMessage().value_or(0);
  for (uint32_t n = 1; n <= high; ++n) {
    MsgResult<StoredMessage> m = opened.area->ReadMessage(n);
    if (m) all.push_back(std::move(m.value));
  }
  return all;
}

std::string Item(const std::string& control, const std::string& tag) {
  const size_t at = control.find("\x01" + tag + ": ");
  if (at == std::string::npos) return "";
  const size_t start = at + tag.size() + 3;
  return control.substr(start, control.find('\x01', start) - start);
}

// One request of the user on B: who, from where, into which echo area.
struct Request {
  const char* from;
  const char* address;
  const char* area;
  const char* subject;
};

const Request kRequests[] = {
    {"John Smith", "2:250/2", "FILEFIND", "util"},
    {"Long List", "2:250/2", "FILEFIND", "part"},  // answered in several parts
    {"Point User", "2:250/2.3", "FINDNET", "util"},
    {"Zone Three", "3:633/2", "FINDNET", "util"},
    {"Node User", "2:250/2", "FINDNET", "util"},
    {"Joe Ask", "2:250/2", "FINDASK", "util"},
};

class TwoNodes : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CrashmailInstalled() || !BinkdInstalled()) GTEST_SKIP() << "crashmail or binkd is not installed";
    bbs.AddArea("UTIL", "Utilities");
    bbs.AddFile({"UTIL.ZIP", 1234, 0, "Disk tools"});
    bbs.AddArea("BIG", "A big set");
    for (int k = 0; k < 260; ++k) {
      bbs.AddFile({"PART" + std::to_string(100 + k) + ".ZIP", 1000 + k, 0,
                   "Part " + std::to_string(k) + " of the big set, with a description long enough"});
    }
    ASSERT_TRUE(bbs.Build());
  }

  BbsBuilder bbs;
};

TEST_F(TwoNodes, EveryReplyReachesTheRequesterOnce) {
  const std::string a = bbs.dir / "nodeA", b = bbs.dir / "nodeB";
  const std::vector<std::pair<std::string, std::string>> areas = {
      {"FILEFIND", "FIND"}, {"FINDNET", "NET"}, {"FINDASK", "ASK"}, {"FINDANS", "ANS"}};
  const std::string prefsA = WriteCrashmailNode(
      {a, {"2:250/1.0"}, "2:250/2.0",
       {"ROUTE \"2:250/2.*\" \"2:250/2.0\" 2:250/1.0", "ROUTE \"3:*/*.*\" \"2:250/2.0\" 2:250/1.0"}, areas});
  // B is the caller's node, its point and its AKA in zone 3.
  const std::string prefsB = WriteCrashmailNode(
      {b, {"2:250/2.0", "2:250/2.3", "3:633/2.0"}, "2:250/1.0", {"ROUTE \"*:*/*.*\" \"2:250/1.0\" 2:250/2.0"}, areas});
  const int portA = FreeLoopbackPort(), portB = FreeLoopbackPort();
  ASSERT_NE(portA, 0);
  const std::string binkdA = WriteBinkdConfig({a, "2:250/1@fidonet", portA, "2:250/2@fidonet", portB});
  const std::string binkdB =
      WriteBinkdConfig({b, "2:250/2@fidonet 2:250/2.3@fidonet 3:633/2@fidonet", portB, "2:250/1@fidonet", portA});
  bbs.WriteControl("origin Keltora BBS\r\nmsgid\r\nmaxfinds 400\r\nnetmail " + a + "/msg/NETMAIL msg\r\n" +
                   "findarea FILEFIND\r\nbasename " + a + "/msg/FIND\r\naddress 2:250/1\r\nend\r\n" +
                   "findarea FINDNET\r\nbasename " + a + "/msg/NET\r\naddress 2:250/1\r\nnetreply\r\nend\r\n" +
                   "findarea FINDASK\r\nbasename " + a + "/msg/ASK\r\naddress 2:250/1\r\nreplyarea " + a +
                   "/msg/ANS\r\nend\r\n");

  // The user on B writes; crashmail on B tosses and exports to A.
  for (const Request& r : kRequests) {
    ASSERT_EQ(CrashWrite(b + "/pkt", r.from, r.address, "2:250/1", r.subject, r.area, "Node B").status, 0);
  }
  ASSERT_EQ(RunCrashmail(b, prefsB, {"TOSSDIR", b + "/pkt", "NOSECURITY"}).status, 0);

  BinkdServer serverA;
  ASSERT_TRUE(serverA.Start(binkdA, portA)) << bbs.dir.Read("nodeA/binkd.log");
  ASSERT_EQ(BinkdPoll(b, binkdB, "2:250/1@fidonet").status, 0) << bbs.dir.Read("nodeB/binkd.log");

  // A: the tosser, Kelto, the tosser's scan.
  ASSERT_EQ(RunCrashmail(a, prefsA, {"TOSS", "NOSECURITY"}).status, 0);
  EXPECT_EQ(ReadArea(a + "/msg/FIND", kEcho).size(), 2u) << bbs.dir.Read("nodeA/crashmail.log");
  RunResult kelto = bbs.Run();
  ASSERT_EQ(kelto.status, 0) << kelto.out;
  ASSERT_EQ(RunCrashmail(a, prefsA, {"SCAN"}).status, 0);

  // Back to B.
  ASSERT_EQ(BinkdPoll(b, binkdB, "2:250/1@fidonet").status, 0) << bbs.dir.Read("nodeB/binkd.log");
  serverA.Stop();
  ASSERT_EQ(RunCrashmail(b, prefsB, {"TOSS", "NOSECURITY"}).status, 0);

  // The requests' MSGIDs as B has them.
  std::map<std::string, std::string> msgidOf;
  for (const auto& [tag, dir] : areas) {
    for (const StoredMessage& m : ReadArea(b + "/msg/" + dir, kEcho)) {
      if (m.header.to == "AllFix") msgidOf[m.header.from] = Item(m.control, "MSGID");
    }
  }
  ASSERT_EQ(msgidOf.size(), std::size(kRequests));

  // Every reply B got, by the requester it answers.
  struct Got {
    std::string area;
    std::vector<StoredMessage> parts;
  };
  std::map<std::string, Got> replies;
  for (const auto& [tag, dir] : areas) {
    for (StoredMessage& m : ReadArea(b + "/msg/" + dir, kEcho)) {
      if (m.header.from == "Keltora File Finder 0.98") replies[m.header.to].parts.push_back(std::move(m));
    }
  }
  for (auto& [to, got] : replies) got.area = "echo";
  for (StoredMessage& m : ReadArea(b + "/msg/NETMAIL", kNetmail)) {
    if (m.header.from != "Keltora File Finder 0.98") continue;
    replies[m.header.to].area = "netmail";
    replies[m.header.to].parts.push_back(std::move(m));
  }
  const std::map<std::string, std::string> where = {
      {"John Smith", "echo"}, {"Long List", "echo"}, {"Point User", "2:250/2.3"},
      {"Zone Three", "3:633/2.0"}, {"Node User", "2:250/2.0"}, {"Joe Ask", "echo"}};
  ASSERT_EQ(replies.size(), std::size(kRequests)) << bbs.dir.Read("nodeB/crashmail.log");
  for (const Request& r : kRequests) {
    SCOPED_TRACE(r.from);
    const Got& got = replies[r.from];
    const bool parts = std::string(r.from) == "Long List";
    ASSERT_EQ(got.parts.size() > 1, parts) << got.parts.size() << " messages";
    for (const StoredMessage& m : got.parts) {
      EXPECT_EQ(Item(m.control, "REPLY"), msgidOf[r.from]);
      if (where.at(r.from) == "echo") {
        EXPECT_EQ(got.area, "echo");
        continue;
      }
      const NetAddress& d = m.header.dest;
      EXPECT_EQ(std::to_string(d.zone) + ":" + std::to_string(d.net) + "/" + std::to_string(d.node) + "." +
                    std::to_string(d.point),
                where.at(r.from));
    }
    if (parts) {
      for (size_t k = 0; k < got.parts.size(); ++k) {
        EXPECT_EQ(got.parts[k].header.subject, "Your query's results (" + std::to_string(k + 1) + "/" +
                                                   std::to_string(got.parts.size()) + ")");
      }
    }
  }
  // The reply area's reply went to B's copy of that area.
  ASSERT_EQ(ReadArea(b + "/msg/ANS", kEcho).size(), 1u);
  EXPECT_EQ(ReadArea(b + "/msg/ANS", kEcho)[0].header.to, "Joe Ask");
}

}  // namespace
}  // namespace kelto::test
