// The message-base interface over both area kinds: what the finder and the
// announcer rely on, run once for Squish and once for *.MSG.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "msgbase/msgapi.h"
#include "msgtest_util.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

struct Kind {
  const char* name;
  int type;  // echo type
};

class MsgApiTest : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    UseTimeZone("UTC");
    LibrarySetup setup{0, 0, 0};
    ASSERT_EQ(MsgInitLibrary(&setup), 0);
  }
  std::string Base() const { return dir.path() + "/msg/find"; }
  AreaHandle* Create() { return MsgOpenArea(Base().c_str(), kOpenCreate, GetParam().type); }
  TempDir dir;
};

TEST_P(MsgApiTest, MissingAreaIsNotOpenedButCreatedOnRequest) {
  EXPECT_EQ(MsgOpenArea(Base().c_str(), kOpenExisting, GetParam().type), nullptr);
  AreaHandle* a = Create();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(MsgGetHighMsg(a), 0);
  EXPECT_EQ(MsgNumberToId(a, 1), 0u);
  EXPECT_EQ(MsgIdToNumber(a, 1, kUidNext), 0u);
  EXPECT_EQ(MsgCloseArea(a), 0);
  a = MsgOpenArea(Base().c_str(), kOpenExisting, GetParam().type);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(MsgCloseArea(a), 0);
}

TEST_P(MsgApiTest, CreateModeKeepsAnExistingArea) {
  AreaHandle* a = Create();
  ASSERT_TRUE(Post(a, MakeHeader("Joe", "AllFix", "modem"), "hello\r"));
  ASSERT_EQ(MsgCloseArea(a), 0);
  a = Create();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(MsgGetHighMsg(a), 1);
  EXPECT_EQ(MsgCloseArea(a), 0);
}

TEST_P(MsgApiTest, WrittenMessageReadsBack) {
  AreaHandle* a = Create();
  ASSERT_NE(a, nullptr);
  MsgHeader h = MakeHeader("Keltora File Finder 0.98", "Joe User", "Your query's results",
                           kAttrLocal | kAttrPrivate);
  h.orig = {2, 280, 100, 0};
  std::string text = "Line one\rLine two\r";
  ASSERT_TRUE(Post(a, h, text));
  EXPECT_EQ(MsgGetHighMsg(a), 1);
  ReadBack r = ReadMessage(a, 1);
  ASSERT_TRUE(r.ok);
  EXPECT_STREQ(r.hdr.from, "Keltora File Finder 0.98");
  EXPECT_STREQ(r.hdr.to, "Joe User");
  EXPECT_STREQ(r.hdr.subject, "Your query's results");
  EXPECT_EQ(r.hdr.attr & 0xFFFF, kAttrLocal | kAttrPrivate);
  EXPECT_EQ(r.hdr.dateWritten.date, 0x586F);
  EXPECT_EQ(r.hdr.dateWritten.time, 0x6DAF);
  EXPECT_STREQ(r.hdr.ftsDate, "15 Mar 24  13:45:30");
  EXPECT_EQ(r.hdr.orig.net, 280);
  EXPECT_EQ(r.hdr.orig.node, 100);
  EXPECT_EQ(r.text, text);
  EXPECT_EQ(r.ctrl, "\x01PID: KeltFind 0.98");
  EXPECT_EQ(r.hdr.umsgid, MsgNumberToId(a, 1));
  EXPECT_EQ(MsgCloseArea(a), 0);
}

TEST_P(MsgApiTest, TextIsReadFromAnOffsetInPieces) {
  AreaHandle* a = Create();
  ASSERT_TRUE(Post(a, MakeHeader("a", "b", "c"), "0123456789"));
  MsgHandle* m = MsgOpenMsg(a, kMsgRead, 1);
  ASSERT_NE(m, nullptr);
  char buf[8] = {};
  EXPECT_EQ(MsgReadMsg(m, nullptr, 4, 4, buf, 0, nullptr), 4);
  EXPECT_EQ(std::string(buf, 4), "4567");
  EXPECT_EQ(MsgReadMsg(m, nullptr, 8, 8, buf, 0, nullptr), 2);
  EXPECT_STREQ(buf, "89");
  EXPECT_EQ(MsgReadMsg(m, nullptr, 10, 8, buf, 0, nullptr), 0);
  char ctrl[6];
  EXPECT_EQ(MsgReadMsg(m, nullptr, 0, 0, nullptr, sizeof ctrl, ctrl), 0);
  EXPECT_EQ(std::string(ctrl, 6), "\x01PID: ");  // cut to the caller's size
  EXPECT_EQ(MsgCloseMsg(m), 0);
  EXPECT_EQ(MsgCloseArea(a), 0);
}

// A body beyond 4 MiB (control information counted) is cut on reading, in
// both kinds of area; the control line "\x01PID: KeltFind 0.98" takes 20
// bytes of it in either form.
TEST_P(MsgApiTest, HugeBodyIsCutOnReading) {
  AreaHandle* a = Create();
  std::string text(5 * 1024 * 1024, 'x');
  ASSERT_TRUE(Post(a, MakeHeader("a", "b", "c"), text));
  MsgCloseArea(a);
  a = Create();
  MsgHandle* m = MsgOpenMsg(a, kMsgRead, 1);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(MsgGetTextLen(m), 4 * 1024 * 1024 - 20);
  EXPECT_EQ(MsgGetCtrlLen(m), 19);
  EXPECT_EQ(MsgCloseMsg(m), 0);
  EXPECT_EQ(MsgCloseArea(a), 0);
}

TEST_P(MsgApiTest, LongFieldsAreCutAndTerminated) {
  AreaHandle* a = Create();
  MsgHeader h{};
  std::memset(h.from, 'F', sizeof h.from);  // no NUL anywhere
  std::memset(h.to, 'T', sizeof h.to);
  std::memset(h.subject, 'S', sizeof h.subject);
  h.attr = kAttrLocal;
  ASSERT_TRUE(Post(a, h, "x"));
  ReadBack r = ReadMessage(a, 1);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(std::string(r.hdr.from), std::string(35, 'F'));
  EXPECT_EQ(std::string(r.hdr.to), std::string(35, 'T'));
  EXPECT_EQ(std::string(r.hdr.subject), std::string(71, 'S'));
  EXPECT_EQ(MsgCloseArea(a), 0);
}

TEST_P(MsgApiTest, IdLookupsInAllThreeModes) {
  AreaHandle* a = Create();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Post(a, MakeHeader("a", "b", "c"), "t"));
  ASSERT_EQ(MsgGetHighMsg(a), 3);
  uint32_t id1 = MsgNumberToId(a, 1), id2 = MsgNumberToId(a, 2), id3 = MsgNumberToId(a, 3);
  ASSERT_LT(id1, id2);
  ASSERT_LT(id2, id3);
  EXPECT_EQ(MsgNumberToId(a, 0), 0u);
  EXPECT_EQ(MsgNumberToId(a, 4), 0u);
  struct Case {
    uint32_t id;
    int mode;
    uint32_t number;
  } cases[] = {
      {id2, kUidExact, 2}, {id3 + 1, kUidExact, 0}, {0, kUidNext, 1},
      {id2, kUidNext, 2},  {id3 + 1, kUidNext, 0},  {id3 + 5, kUidPrev, 3},
      {id1, kUidPrev, 1},  {id1 - 1, kUidPrev, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MsgIdToNumber(a, c.id, c.mode), c.number) << "id " << c.id << " mode " << c.mode;
  }
  EXPECT_EQ(MsgCloseArea(a), 0);
}

TEST_P(MsgApiTest, HeaderRewriteChangesOnlyTheHeader) {
  AreaHandle* a = Create();
  ASSERT_TRUE(Post(a, MakeHeader("Joe", "AllFix", "modem"), "body\r"));
  ASSERT_TRUE(Post(a, MakeHeader("Ann", "Sysop", "hi"), "other\r"));
  MsgHandle* m = MsgOpenMsg(a, kMsgReadWrite, 1);
  ASSERT_NE(m, nullptr);
  MsgHeader h;
  ASSERT_EQ(MsgReadMsg(m, &h, 0, 0, nullptr, 0, nullptr), 0);
  h.attr |= kAttrReceived;
  EXPECT_EQ(MsgWriteMsg(m, 0, &h, nullptr, 0, 0, 0, nullptr), 0);
  EXPECT_EQ(MsgCloseMsg(m), 0);
  ReadBack r1 = ReadMessage(a, 1), r2 = ReadMessage(a, 2);
  ASSERT_TRUE(r1.ok && r2.ok);
  EXPECT_TRUE(r1.hdr.attr & kAttrReceived);
  EXPECT_STREQ(r1.hdr.to, "AllFix");
  EXPECT_EQ(r1.text, "body\r");
  EXPECT_EQ(r1.ctrl, "\x01PID: KeltFind 0.98");
  EXPECT_FALSE(r2.hdr.attr & kAttrReceived);
  EXPECT_EQ(r2.text, "other\r");
  EXPECT_EQ(MsgCloseArea(a), 0);
}

TEST_P(MsgApiTest, ReplyWrittenWhileRequestIsOpen) {
  // The scanner answers into the area it walks, with the request still open.
  AreaHandle* a = Create();
  ASSERT_TRUE(Post(a, MakeHeader("Joe", "AllFix", "modem"), "q\r"));
  MsgHandle* req = MsgOpenMsg(a, kMsgReadWrite, 1);
  ASSERT_NE(req, nullptr);
  MsgHeader h;
  ASSERT_EQ(MsgReadMsg(req, &h, 0, 0, nullptr, 0, nullptr), 0);
  ASSERT_TRUE(Post(a, MakeHeader("Keltora File Finder 0.98", "Joe", "Your query's results"), "r\r"));
  h.attr |= kAttrReceived;
  EXPECT_EQ(MsgWriteMsg(req, 0, &h, nullptr, 0, 0, 0, nullptr), 0);
  EXPECT_EQ(MsgCloseArea(a), -1);  // a message is still open
  EXPECT_EQ(MsgCloseMsg(req), 0);
  EXPECT_EQ(MsgGetHighMsg(a), 2);
  EXPECT_TRUE(ReadMessage(a, 1).hdr.attr & kAttrReceived);
  EXPECT_STREQ(ReadMessage(a, 2).hdr.to, "Joe");
  EXPECT_EQ(MsgCloseArea(a), 0);
}

TEST_P(MsgApiTest, WritesOnlyWhatIsSupported) {
  AreaHandle* a = Create();
  ASSERT_TRUE(Post(a, MakeHeader("a", "b", "c"), "t"));
  MsgHandle* m = MsgOpenMsg(a, kMsgReadWrite, 1);
  ASSERT_NE(m, nullptr);
  MsgHeader h = MakeHeader("a", "b", "c");
  EXPECT_EQ(MsgWriteMsg(m, 0, &h, "new", 3, 3, 0, nullptr), -1);  // no text rewrite
  EXPECT_EQ(MsgWriteMsg(m, 1, &h, nullptr, 0, 0, 0, nullptr), -1);  // no append
  EXPECT_EQ(MsgCloseMsg(m), 0);
  EXPECT_EQ(ReadMessage(a, 1).text, "t");
  EXPECT_EQ(MsgOpenMsg(a, kMsgReadWrite, 2), nullptr);
  EXPECT_EQ(MsgOpenMsg(a, kMsgReadWrite, 0), nullptr);
  EXPECT_EQ(MsgOpenMsg(a, kMsgCreate, 1), nullptr);
  EXPECT_EQ(MsgCloseArea(a), 0);
}

TEST_P(MsgApiTest, SecondHandleSeesMessagesOfTheFirst) {
  AreaHandle* a = Create();
  AreaHandle* b = MsgOpenArea(Base().c_str(), kOpenExisting, GetParam().type);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(MsgGetHighMsg(b), 0);
  ASSERT_TRUE(Post(a, MakeHeader("a", "b", "c"), "t"));
  EXPECT_EQ(MsgGetHighMsg(b), 1);
  EXPECT_EQ(ReadMessage(b, 1).text, "t");
  EXPECT_EQ(MsgCloseArea(a), 0);
  EXPECT_EQ(MsgCloseArea(b), 0);
}

TEST_P(MsgApiTest, DosStylePathFindsTheArea) {
  AreaHandle* a = Create();
  ASSERT_TRUE(Post(a, MakeHeader("a", "b", "c"), "t"));
  ASSERT_EQ(MsgCloseArea(a), 0);
  std::string dos = dir.path() + "\\MSG\\FIND";
  a = MsgOpenArea(dos.c_str(), kOpenExisting, GetParam().type);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(MsgGetHighMsg(a), 1);
  EXPECT_EQ(MsgCloseArea(a), 0);
}

TEST_P(MsgApiTest, BadArgumentsFailCleanly) {
  EXPECT_EQ(MsgOpenArea(nullptr, kOpenExisting, GetParam().type), nullptr);
  EXPECT_EQ(MsgOpenArea("", kOpenCreate, GetParam().type), nullptr);
  EXPECT_EQ(MsgOpenArea(Base().c_str(), kOpenCreate, 0), nullptr);
  EXPECT_EQ(MsgCloseArea(nullptr), -1);
  EXPECT_EQ(MsgGetHighMsg(nullptr), -1);
  EXPECT_EQ(MsgOpenMsg(nullptr, kMsgRead, 1), nullptr);
  EXPECT_EQ(MsgReadMsg(nullptr, nullptr, 0, 0, nullptr, 0, nullptr), -1);
  EXPECT_EQ(MsgCloseMsg(nullptr), -1);
  AreaHandle* a = Create();
  MsgHandle* m = MsgOpenMsg(a, kMsgCreate, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(MsgReadMsg(m, nullptr, 0, 0, nullptr, 0, nullptr), -1);  // nothing written yet
  EXPECT_EQ(MsgCloseMsg(m), 0);
  EXPECT_EQ(MsgGetHighMsg(a), 0);
  EXPECT_EQ(MsgCloseArea(a), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MsgApiTest,
                         ::testing::Values(Kind{"Squish", kMsgTypeSquish | kMsgTypeEcho},
                                           Kind{"Msg", kMsgTypeSdm | kMsgTypeEcho}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelto::test
