// The classic calls kept over MessageArea until their last callers move:
// handles, offsets and the cases only those calls can express.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/text.h"
#include "msgbase/msgapi.h"
#include "msgtest_util.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

// Exercises the handle-based calls on both area formats. A test opens an area, opens a message in
// it to read, change or create, and closes the message before the area. Lengths, offsets and
// buffer sizes are passed by the caller, so much of the checking concerns what is cut, what is
// terminated and what is returned at the edges. Calls that give a handle answer failure with null,
// the others with -1.
class MsgApiTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    UseTimeZone("UTC");
    LibrarySetup setup{0, 0, 0};
    // A fatal failure in SetUp keeps the test body from running.
    ASSERT_EQ(MsgInitLibrary(&setup), 0);
  }
  std::string Base() const { return dir.path() + "/msg/find"; }
  AreaHandle* Create() { return MsgOpenArea(Base().c_str(), kOpenCreate, GetParam()); }
  bool PostClassic(AreaHandle* a, const MsgHeader& h, const std::string& text) {
    static const char ctrl[] = "\x01PID: KeltFind 0.98";
    MsgHandle* m = MsgOpenMsg(a, kMsgCreate, 0);
    if (!m) return false;
    auto len = static_cast<uint32_t>(text.size());
    // The text goes in one piece, so its length and the total are the same. sizeof ctrl is 20, the
    // 19 characters and the closing NUL.
    int w = MsgWriteMsg(m, 0, &h, text.data(), len, len, sizeof ctrl, ctrl);
    // Closes the message even when the write failed, as a message left open would keep the area
    // from closing.
    return MsgCloseMsg(m) == 0 && w == 0;
  }
  MsgHeader Header(const char* from, const char* to, const char* subject) {
    // Zeroes the addresses and leaves ftsDate empty. It still reads back as "15 Mar 24  13:45:30",
    // the value of dateWritten.
    MsgHeader h{};
    h.attr = kAttrLocal;
    CopyField(h.from, sizeof h.from, from);
    CopyField(h.to, sizeof h.to, to);
    CopyField(h.subject, sizeof h.subject, subject);
    h.dateWritten = {0x586F, 0x6DAF};
    return h;
  }
  TempDir dir;
};

TEST_P(MsgApiTest, WrittenMessageReadsBack) {
  AreaHandle* a = Create();
  ASSERT_NE(a, nullptr);
  MsgHeader h = Header("Keltora File Finder 0.98", "Joe User", "Your query's results");
  h.orig = {2, 280, 100, 0};
  ASSERT_TRUE(PostClassic(a, h, "Line one\r"));
  EXPECT_EQ(MsgGetHighMsg(a), 1);
  MsgHandle* m = MsgOpenMsg(a, kMsgRead, 1);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(MsgGetTextLen(m), 9);
  // The NUL that was passed in when writing is not counted here.
  EXPECT_EQ(MsgGetCtrlLen(m), 19);
  MsgHeader r;
  char text[16], ctrl[32];
  // The return value counts text bytes only. The buffers start out unset, so the string
  // comparisons below rely on the call to add the NUL.
  EXPECT_EQ(MsgReadMsg(m, &r, 0, sizeof text, text, sizeof ctrl, ctrl), 9);
  EXPECT_STREQ(text, "Line one\r");
  EXPECT_STREQ(ctrl, "\x01PID: KeltFind 0.98");
  EXPECT_STREQ(r.from, "Keltora File Finder 0.98");
  EXPECT_STREQ(r.ftsDate, "15 Mar 24  13:45:30");
  EXPECT_EQ(r.orig.net, 280);
  EXPECT_EQ(r.umsgid, MsgNumberToId(a, 1));
  EXPECT_EQ(MsgCloseMsg(m), 0);
  EXPECT_EQ(MsgCloseArea(a), 0);
}

TEST_P(MsgApiTest, TextIsReadFromAnOffsetInPieces) {
  AreaHandle* a = Create();
  ASSERT_TRUE(PostClassic(a, Header("a", "b", "c"), "0123456789"));
  MsgHandle* m = MsgOpenMsg(a, kMsgRead, 1);
  ASSERT_NE(m, nullptr);
  char buf[8] = {};
  EXPECT_EQ(MsgReadMsg(m, nullptr, 4, 4, buf, 0, nullptr), 4);
  EXPECT_EQ(std::string(buf, 4), "4567");
  EXPECT_EQ(MsgReadMsg(m, nullptr, 8, 8, buf, 0, nullptr), 2);
  // The first read left "4567" in buf. Two bytes replace "45", and the comparison holds only
  // because the call also writes a NUL over the 6.
  EXPECT_STREQ(buf, "89");
  // Reading from the very end gives 0, which is the end of the text and not an error.
  EXPECT_EQ(MsgReadMsg(m, nullptr, 10, 8, buf, 0, nullptr), 0);
  char ctrl[6];
  // Control information can be read without text. Six bytes fill the buffer, so there is no room
  // for a NUL and the comparison goes by length.
  EXPECT_EQ(MsgReadMsg(m, nullptr, 0, 0, nullptr, sizeof ctrl, ctrl), 0);
  EXPECT_EQ(std::string(ctrl, 6), "\x01PID: ");  // cut to the caller's size
  EXPECT_EQ(MsgCloseMsg(m), 0);
  EXPECT_EQ(MsgCloseArea(a), 0);
}

TEST_P(MsgApiTest, HeaderRewriteWhileAReplyIsWritten) {
  AreaHandle* a = Create();
  ASSERT_TRUE(PostClassic(a, Header("Joe", "AllFix", "modem"), "q\r"));
  MsgHandle* req = MsgOpenMsg(a, kMsgReadWrite, 1);
  ASSERT_NE(req, nullptr);
  MsgHeader h;
  ASSERT_EQ(MsgReadMsg(req, &h, 0, 0, nullptr, 0, nullptr), 0);
  ASSERT_TRUE(PostClassic(a, Header("Keltora File Finder 0.98", "Joe", "Your query's results"), "r\r"));
  h.attr |= kAttrReceived;
  // With no text and no control information only the header is written, even though another
  // message was added while this one was open.
  EXPECT_EQ(MsgWriteMsg(req, 0, &h, nullptr, 0, 0, 0, nullptr), 0);
  // The refused close leaves the area usable, as the calls after it show, and it succeeds once the
  // messages are closed.
  EXPECT_EQ(MsgCloseArea(a), -1);  // a message is still open
  EXPECT_EQ(MsgCloseMsg(req), 0);
  EXPECT_EQ(MsgGetHighMsg(a), 2);
  MsgHandle* m = MsgOpenMsg(a, kMsgRead, 1);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(MsgReadMsg(m, &h, 0, 0, nullptr, 0, nullptr), 0);
  EXPECT_TRUE(h.attr & kAttrReceived);
  EXPECT_EQ(MsgCloseMsg(m), 0);
  EXPECT_EQ(MsgCloseArea(a), 0);
}

TEST_P(MsgApiTest, WritesOnlyWhatIsSupported) {
  AreaHandle* a = Create();
  ASSERT_TRUE(PostClassic(a, Header("a", "b", "c"), "t"));
  MsgHandle* m = MsgOpenMsg(a, kMsgReadWrite, 1);
  ASSERT_NE(m, nullptr);
  MsgHeader h = Header("a", "b", "c");
  EXPECT_EQ(MsgWriteMsg(m, 0, &h, "new", 3, 3, 0, nullptr), -1);  // no text rewrite
  EXPECT_EQ(MsgWriteMsg(m, 1, &h, nullptr, 0, 0, 0, nullptr), -1);  // no append
  EXPECT_EQ(MsgCloseMsg(m), 0);
  EXPECT_EQ(MsgOpenMsg(a, kMsgReadWrite, 2), nullptr);
  EXPECT_EQ(MsgOpenMsg(a, kMsgReadWrite, 0), nullptr);
  // New messages go at the end only, asked for with number 0; creating in the place of message 1
  // is refused.
  EXPECT_EQ(MsgOpenMsg(a, kMsgCreate, 1), nullptr);
  EXPECT_EQ(MsgCloseArea(a), 0);
}

TEST_P(MsgApiTest, BadArgumentsFailCleanly) {
  EXPECT_EQ(MsgOpenArea(nullptr, kOpenExisting, GetParam()), nullptr);
  EXPECT_EQ(MsgOpenArea("", kOpenCreate, GetParam()), nullptr);
  // Type 0 names no format, so nothing can be created.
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
  // A message that was opened for creation but never written leaves nothing in the area.
  EXPECT_EQ(MsgGetHighMsg(a), 0);
  EXPECT_EQ(MsgCloseArea(a), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MsgApiTest,
                         ::testing::Values(kMsgTypeSquish | kMsgTypeEcho, kMsgTypeSdm | kMsgTypeEcho),
                         [](const auto& info) {
                           // The parameter is a sum of flags, so the Squish bit is tested on its
                           // own, apart from the echo flag.
                           return std::string(info.param & kMsgTypeSquish ? "Squish" : "Msg");
                         });

}  // namespace
}  // namespace kelto::test
