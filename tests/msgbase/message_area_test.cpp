// The message-area interface over both formats: what the finder and the
// announcer rely on, run once for Squish and once for *.MSG.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "common/file.h"
#include "msgbase/message_area.h"
#include "msgtest_util.h"
#include "support/recording_reporter.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

// Runs one set of tests on the MessageArea interface for Squish and for *.MSG, taking the format
// from a Kind value. A TEST_P starts with an empty temporary directory, opens or makes the area
// through the fixture and works on it mostly with the helpers of msgtest_util.h. Messages are
// addressed by number, their place counted from 1, or by id, which rewriting takes and which in
// *.MSG is the file's number; 0 means no message. The error-line test needs no area and runs once.
struct Kind {
  const char* name;
  AreaType type;  // an echo area
};

// The tests hold their areas in local variables, so these are destroyed before fs and dir.
class MessageAreaTest : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override { UseTimeZone("UTC"); }
  // The msg directory does not exist at first either, so creating an area has to make its parent
  // too.
  std::string Base() const { return dir.path() + "/msg/find"; }
  // Gives only the area, null on failure; tests that check the reason call OpenMessageArea
  // themselves.
  std::unique_ptr<MessageArea> Open(OpenMode mode, const std::string& path) {
    return OpenMessageArea(fs, path, GetParam().type, mode).area;
  }
  std::unique_ptr<MessageArea> Open(OpenMode mode = OpenMode::kExisting) { return Open(mode, Base()); }
  std::unique_ptr<MessageArea> Create() { return Open(OpenMode::kCreate); }
  PosixFileSystem fs;
  TempDir dir;
};

TEST_P(MessageAreaTest, MissingAreaIsNotOpenedButCreatedOnRequest) {
  OpenedArea missing = OpenMessageArea(fs, Base(), GetParam().type, OpenMode::kExisting);
  EXPECT_EQ(missing.area, nullptr);
  EXPECT_FALSE(missing.status.reason().empty());
  auto a = Create();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->format(), GetParam().type.format);
  // An empty area gives 0, while High gives -1 for one that cannot be read.
  EXPECT_EQ(High(*a), 0);
  EXPECT_EQ(a->NumberToId(1), 0u);
  EXPECT_EQ(a->IdToNumber(1, IdMatch::kNext), 0u);
  EXPECT_TRUE(a->Close());
  EXPECT_TRUE(a->Close());  // closing twice does no harm
  a = Open();
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->Close());
}

TEST_P(MessageAreaTest, CreateModeKeepsAnExistingArea) {
  auto a = Create();
  ASSERT_TRUE(Post(*a, MakeHeader("Joe", "AllFix", "modem"), "hello\r"));
  ASSERT_TRUE(a->Close());
  a = Create();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(High(*a), 1);
  EXPECT_TRUE(a->Close());
}

TEST_P(MessageAreaTest, WrittenMessageReadsBack) {
  auto a = Create();
  ASSERT_NE(a, nullptr);
  MessageHeader h = MakeHeader("Keltora File Finder 0.98", "Joe User", "Your query's results",
                               kAttrLocal | kAttrPrivate);
  // Zone 2, net 280, node 100, point 0. Only net and node are checked below, since a *.MSG echo
  // message gets no INTL line to carry the zone.
  h.orig = {2, 280, 100, 0};
  std::string text = "Line one\rLine two\r";
  MsgResult<uint32_t> appended = a->Append(h, "\x01PID: KeltFind 0.98", text);
  ASSERT_TRUE(appended.ok());
  // Append gives the number, not the id: the first message of a new *.MSG area has id 2, yet the
  // value is 1.
  EXPECT_EQ(appended.value, 1u);
  EXPECT_EQ(High(*a), 1);
  ReadBack r = ReadMessage(*a, 1);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.hdr.from, "Keltora File Finder 0.98");
  EXPECT_EQ(r.hdr.to, "Joe User");
  EXPECT_EQ(r.hdr.subject, "Your query's results");
  // The mask drops the bits above the low 16, where Squish adds 0x20000, listed as Uid.
  EXPECT_EQ(r.hdr.attr & 0xFFFF, kAttrLocal | kAttrPrivate);
  // Packed DOS date and time: 0x586F is year 44 from 1980, month 3, day 15; 0x6DAF is 13 hours, 45
  // minutes and 15 two-second steps. MakeHeader sets only these, so the ftsDate text is derived
  // from them.
  EXPECT_EQ(r.hdr.written.date, 0x586F);
  EXPECT_EQ(r.hdr.written.time, 0x6DAF);
  EXPECT_EQ(r.hdr.ftsDate, "15 Mar 24  13:45:30");
  EXPECT_EQ(r.hdr.orig.net, 280);
  EXPECT_EQ(r.hdr.orig.node, 100);
  EXPECT_EQ(r.text, text);
  EXPECT_EQ(r.ctrl, "\x01PID: KeltFind 0.98");
  EXPECT_EQ(r.hdr.umsgid, a->NumberToId(1));
  // The header alone says the same.
  MsgResult<StoredHeader> hr = a->ReadHeader(1);
  ASSERT_TRUE(hr.ok());
  EXPECT_EQ(hr.value.id, a->NumberToId(1));
  EXPECT_EQ(hr.value.header.subject, "Your query's results");
  EXPECT_EQ(hr.value.header.ftsDate, "15 Mar 24  13:45:30");
  EXPECT_TRUE(a->Close());
}

// Text and control information end at a NUL the caller leaves in them.
TEST_P(MessageAreaTest, TextAndControlEndAtANul) {
  auto a = Create();
  // The lengths are given because a string_view made from the bare literal would end at the NUL.
  // The 12 bytes are 7 of control line, the NUL and "junk".
  ASSERT_TRUE(a->Append(MakeHeader("a", "b", "c"), std::string_view("\x01PID: X\0junk", 12),
                        std::string_view("Hi\r\0rest", 8))
                  .ok());
  ReadBack r = ReadMessage(*a, 1);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.text, "Hi\r");
  EXPECT_EQ(r.ctrl, "\x01PID: X");
}

// A body beyond 4 MiB (control information counted) is cut on reading, in
// both kinds of area; the control line "\x01PID: KeltFind 0.98" takes 20
// bytes of it in either form.
TEST_P(MessageAreaTest, HugeBodyIsCutOnReading) {
  auto a = Create();
  std::string text(5 * 1024 * 1024, 'x');
  ASSERT_TRUE(Post(*a, MakeHeader("a", "b", "c"), text));
  // The right side runs first, so the second handle opens while the first still exists; the
  // assignment then destroys the first.
  a = Create();
  ReadBack r = ReadMessage(*a, 1);
  ASSERT_TRUE(r.ok);
  // 4194304 less 20 leaves 4194284 bytes of text. The control line is 19 characters, the twentieth
  // byte being its terminator.
  EXPECT_EQ(r.text.size(), 4u * 1024 * 1024 - 20);
  EXPECT_EQ(r.ctrl.size(), 19u);
  EXPECT_TRUE(a->Close());
}

TEST_P(MessageAreaTest, LongFieldsAreCutAndTerminated) {
  auto a = Create();
  MessageHeader h;
  // Each value is one character too long: the fields have 36, 36 and 72 bytes, the last one for
  // the NUL.
  h.from = std::string(36, 'F');
  h.to = std::string(36, 'T');
  h.subject = std::string(72, 'S');
  h.attr = kAttrLocal;
  ASSERT_TRUE(Post(*a, h, "x"));
  ReadBack r = ReadMessage(*a, 1);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.hdr.from, std::string(35, 'F'));
  EXPECT_EQ(r.hdr.to, std::string(35, 'T'));
  EXPECT_EQ(r.hdr.subject, std::string(71, 'S'));
  EXPECT_TRUE(a->Close());
}

TEST_P(MessageAreaTest, IdLookupsInAllThreeModes) {
  auto a = Create();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Post(*a, MakeHeader("a", "b", "c"), "t"));
  ASSERT_EQ(High(*a), 3);
  uint32_t id1 = a->NumberToId(1), id2 = a->NumberToId(2), id3 = a->NumberToId(3);
  ASSERT_LT(id1, id2);
  ASSERT_LT(id2, id3);
  EXPECT_EQ(a->NumberToId(0), 0u);
  EXPECT_EQ(a->NumberToId(4), 0u);
  // kExact wants the very id, kNext the first at or above it, kPrev the last at or below it. With
  // the *.MSG ids 2, 3 and 4, kNext turns 0 into number 1, kPrev turns 9 into number 3, and kPrev
  // finds nothing for 1.
  struct Case {
    uint32_t id;
    IdMatch match;
    uint32_t number;
  } cases[] = {
      {id2, IdMatch::kExact, 2}, {id3 + 1, IdMatch::kExact, 0}, {0, IdMatch::kNext, 1},
      {id2, IdMatch::kNext, 2},  {id3 + 1, IdMatch::kNext, 0},  {id3 + 5, IdMatch::kPrev, 3},
      {id1, IdMatch::kPrev, 1},  {id1 - 1, IdMatch::kPrev, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(a->IdToNumber(c.id, c.match), c.number)
        << "id " << c.id << " match " << static_cast<int>(c.match);
  }
  EXPECT_TRUE(a->Close());
}

TEST_P(MessageAreaTest, HeaderRewriteChangesOnlyTheHeader) {
  auto a = Create();
  ASSERT_TRUE(Post(*a, MakeHeader("Joe", "AllFix", "modem"), "body\r"));
  ASSERT_TRUE(Post(*a, MakeHeader("Ann", "Sysop", "hi"), "other\r"));
  EXPECT_EQ(ChangeHeader(*a, 1, [](MessageHeader& h) { h.attr |= kAttrReceived; }),
            MsgStep::kNone);
  ReadBack r1 = ReadMessage(*a, 1), r2 = ReadMessage(*a, 2);
  ASSERT_TRUE(r1.ok && r2.ok);
  EXPECT_TRUE(r1.hdr.attr & kAttrReceived);
  EXPECT_EQ(r1.hdr.to, "AllFix");
  EXPECT_EQ(r1.text, "body\r");
  EXPECT_EQ(r1.ctrl, "\x01PID: KeltFind 0.98");
  // Shows up a mix of number and id: in *.MSG message 1 has id 2, and a rewrite that took 2 as a
  // number would mark this message.
  EXPECT_FALSE(r2.hdr.attr & kAttrReceived);
  EXPECT_EQ(r2.text, "other\r");
  EXPECT_TRUE(a->Close());
}

TEST_P(MessageAreaTest, ReplyWrittenBetweenReadingAndMarkingTheRequest) {
  // The scanner answers into the area it walks, then marks the request.
  auto a = Create();
  ASSERT_TRUE(Post(*a, MakeHeader("Joe", "AllFix", "modem"), "q\r"));
  MsgResult<StoredHeader> req = a->ReadHeader(1);
  ASSERT_TRUE(req.ok());
  // The header and id read above are held across this append; the id must still name the request
  // afterwards.
  ASSERT_TRUE(Post(*a, MakeHeader("Keltora File Finder 0.98", "Joe", "Your query's results"), "r\r"));
  req.value.header.attr |= kAttrReceived;
  EXPECT_TRUE(a->RewriteHeader(req.value.id, req.value.header).ok());
  EXPECT_EQ(High(*a), 2);
  EXPECT_TRUE(ReadMessage(*a, 1).hdr.attr & kAttrReceived);
  EXPECT_EQ(ReadMessage(*a, 2).hdr.to, "Joe");
  EXPECT_TRUE(a->Close());
}

TEST_P(MessageAreaTest, MissingMessagesFailInTheOpenStep) {
  auto a = Create();
  ASSERT_TRUE(Post(*a, MakeHeader("a", "b", "c"), "t"));
  for (uint32_t n : {0u, 2u}) {
    EXPECT_EQ(a->ReadHeader(n).failed, MsgStep::kOpenMsg) << n;
    EXPECT_EQ(a->ReadMessage(n).failed, MsgStep::kOpenMsg) << n;
  }
  // One above the only id, so no message has it. The rewrite must fail without adding or changing
  // a message.
  uint32_t unknown = a->NumberToId(1) + 1;
  EXPECT_EQ(a->RewriteHeader(unknown, MakeHeader("a", "b", "c")).failed, MsgStep::kWriteMsg);
  EXPECT_EQ(ReadMessage(*a, 1).text, "t");
  EXPECT_EQ(High(*a), 1);
  EXPECT_TRUE(a->Close());
}

TEST_P(MessageAreaTest, SecondHandleSeesMessagesOfTheFirst) {
  auto a = Create();
  auto b = Open();
  ASSERT_NE(b, nullptr);
  // Asked before the post too, so a count that b kept from its opening would still be 0 below.
  EXPECT_EQ(High(*b), 0);
  ASSERT_TRUE(Post(*a, MakeHeader("a", "b", "c"), "t"));
  EXPECT_EQ(High(*b), 1);
  EXPECT_EQ(ReadMessage(*b, 1).text, "t");
  EXPECT_TRUE(a->Close());
  EXPECT_TRUE(b->Close());
}

TEST_P(MessageAreaTest, DosStylePathFindsTheArea) {
  auto a = Create();
  ASSERT_TRUE(Post(*a, MakeHeader("a", "b", "c"), "t"));
  ASSERT_TRUE(a->Close());
  // kExisting matters: with kCreate, a new area under the literal name could open as well.
  a = Open(OpenMode::kExisting, dir.path() + "\\MSG\\FIND");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(High(*a), 1);
  EXPECT_TRUE(a->Close());
}

TEST_P(MessageAreaTest, BadArgumentsFailCleanly) {
  EXPECT_EQ(Open(OpenMode::kCreate, ""), nullptr);
  for (uint8_t code : {0x00, 0x03, 0x80, 0x7F}) {
    OpenedArea o = OpenMessageArea(fs, Base(), code, OpenMode::kCreate);
    // int{code} prints as a number; a uint8_t would go to the stream as a character.
    EXPECT_EQ(o.area, nullptr) << int{code};
    EXPECT_FALSE(o.status.reason().empty());
  }
  EXPECT_FALSE(dir.Exists("msg"));
}

// The finder's and the announcer's open: the configured type, else an area
// of the other format already there, else a new area of the configured type.
TEST_P(MessageAreaTest, OpenOrCreateMakesAMissingAreaInItsOwnFormat) {
  const AreaFormat format = GetParam().type.format;
  const uint8_t code = format == AreaFormat::kSquish ? 0x82 : 0x81;
  OpenedOrCreated made = OpenOrCreateMessageArea(fs, Base(), code);
  ASSERT_NE(made.area, nullptr);
  EXPECT_EQ(made.found, AreaFound::kCreated);
  EXPECT_EQ(made.area->format(), format);
  // A Squish base is the file find.sqd, a *.MSG area the directory find, so exactly one of these
  // two lines expects true.
  EXPECT_EQ(dir.Exists("msg/find.sqd"), format == AreaFormat::kSquish);
  EXPECT_EQ(dir.Exists("msg/find/"), format == AreaFormat::kMsg);
  ASSERT_TRUE(Post(*made.area, MakeHeader("a", "b", "c"), "t"));
  ASSERT_TRUE(made.area->Close());

  OpenedOrCreated found = OpenOrCreateMessageArea(fs, Base(), code);
  ASSERT_NE(found.area, nullptr);
  EXPECT_EQ(found.found, AreaFound::kAsTyped);
  EXPECT_EQ(found.area->format(), format);
  EXPECT_EQ(High(*found.area), 1);
  ASSERT_TRUE(found.area->Close());

  // Configured as the other format: the area there is used as it is.
  const uint8_t otherCode = format == AreaFormat::kSquish ? 0x81 : 0x82;
  // The count of 1 shows that the message posted above is reached, and the Exists checks that no
  // second area was made beside it.
  OpenedOrCreated other = OpenOrCreateMessageArea(fs, Base(), otherCode);
  ASSERT_NE(other.area, nullptr);
  EXPECT_EQ(other.found, AreaFound::kOtherFormat);
  EXPECT_EQ(other.area->format(), format);
  EXPECT_EQ(High(*other.area), 1);
  ASSERT_TRUE(other.area->Close());
  EXPECT_EQ(dir.Exists("msg/find.sqd"), format == AreaFormat::kSquish);
  EXPECT_EQ(dir.Exists("msg/find/"), format == AreaFormat::kMsg);

  dir.Write("file", "x");  // neither opened nor created under a file
  OpenedOrCreated failed = OpenOrCreateMessageArea(fs, dir / "file/sub", code);
  EXPECT_EQ(failed.area, nullptr);
  EXPECT_EQ(failed.found, AreaFound::kNone);
  EXPECT_FALSE(failed.status.reason().empty());
  // An area is there at Base(), yet a code that names no format is refused and does not fall back
  // to it.
  EXPECT_EQ(OpenOrCreateMessageArea(fs, Base(), 0x83).area, nullptr);
}

// The error line the finder and the announcer give for a message step
// that failed names the classic call.
TEST(MsgStepName, NamesTheClassicCallsInTheErrorLine) {
  struct Case {
    MsgStep step;
    const char* console;
  } cases[] = {
      {MsgStep::kOpenMsg, "\xFE Internal error on MsgOpenMsg() in area msg/find\n"},
      {MsgStep::kReadMsg, "\xFE Internal error on MsgReadMsg() in area msg/find\n"},
      {MsgStep::kWriteMsg, "\xFE Internal error on MsgWriteMsg() in area msg/find\n"},
  };
  for (const Case& c : cases) {
    // A new recorder per case, so it holds just the line reported here.
    RecordingReporter reporter;
    ReportInternalError(reporter, c.step, "msg/find");
    EXPECT_EQ(reporter.console, c.console);
    ASSERT_EQ(reporter.kinds.size(), 1u);
    EXPECT_EQ(reporter.kinds[0], LineKind::kError);
  }
  EXPECT_EQ(MsgStepName(MsgStep::kNone), "");
}

// The last argument makes the Kind name the test's suffix, in place of an index. GoogleTest allows
// only letters, digits and underscores there, so "Msg" will do where "*.MSG" would not.
INSTANTIATE_TEST_SUITE_P(Kinds, MessageAreaTest,
                         ::testing::Values(Kind{"Squish", {AreaFormat::kSquish, true}},
                                           Kind{"Msg", {AreaFormat::kMsg, true}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelto::test
