// *.MSG areas on disk: the file we write, the numbering over a directory
// that holds other things too, the echo area's high-water marker, and
// files written by other programs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/file.h"
#include "msgbase/message_area.h"
#include "msgtest_util.h"
#include "support/crashmail.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

// Tests *.MSG areas against real files in a temporary directory, comparing bytes on disk with
// images built by hand. MsgFile lays out a 190-byte header plus body and Put16 pokes little-endian
// numbers into it; such an image is either planted as input or held up as the expected result. The
// fixture opens an area over the directory, and the tests post, read or rewrite through it and
// look at the files again. Message numbers are positions in the ascending listing while ids are
// the file numbers, so 10.MSG can be message 2. Whole-file comparisons come after the area is
// closed.
void Put16(std::string& s, size_t ofs, uint16_t v) {
  s[ofs] = static_cast<char>(v & 0xFF);
  s[ofs + 1] = static_cast<char>(v >> 8);
}

// A message file as another program writes it.
std::string MsgFile(const std::string& from, const std::string& to, const std::string& subj,
                    const std::string& date, uint16_t attr, const std::string& body) {
  // Fields start at 0 (from), 36 (to), 72 (subject) and 144 (date), NUL-padded by the initial
  // fill. Arguments may fill their fields of 36, 36, 72 and 20 bytes completely, which leaves no
  // NUL, but must not be longer or they run into the next field. The body is appended as given,
  // with no terminator added.
  std::string s(190, '\0');
  s.replace(0, from.size(), from);
  s.replace(36, to.size(), to);
  s.replace(72, subj.size(), subj);
  s.replace(144, date.size(), date);
  Put16(s, 186, attr);
  return s + body;
}

// The second member is the echo flag. It decides where numbering starts in an empty area, 1 for
// netmail and 2 for echo, and whether address lines are written.
constexpr AreaType kNetmail{AreaFormat::kMsg, false};
constexpr AreaType kEcho{AreaFormat::kMsg, true};

class SdmTest : public ::testing::Test {
 protected:
  // Fixes the zone so that dates and times do not depend on the machine running the tests.
  void SetUp() override { UseTimeZone("UTC"); }
  // Gives a null pointer when the area cannot be opened. The default mode creates the directory,
  // so tests that plant files and want no creation pass kExisting.
  std::unique_ptr<MessageArea> Open(const std::string& rel, AreaType type,
                                    OpenMode mode = OpenMode::kCreate) {
    return OpenMessageArea(fs, dir / rel, type, mode).area;
  }
  PosixFileSystem fs;
  TempDir dir;
};

TEST_F(SdmTest, NetmailFileHasTheDocumentedBytes) {
  auto a = Open("net", kNetmail);
  ASSERT_NE(a, nullptr);
  MessageHeader h = MakeHeader("Keltora File Finder 0.98", "Joe User", "Your query's results",
                           kAttrLocal | kAttrPrivate | kAttrKillSent | kAttrScanned);
  h.orig = {2, 280, 100, 0};
  h.dest = {2, 281, 5, 7};  // nets differ, so a swap of the two shows
  h.replyTo = 70000;  // does not fit the 16-bit field
  ASSERT_TRUE(Post(*a, h, "Hello\r"));
  a.reset();
  std::string expect = MsgFile("Keltora File Finder 0.98", "Joe User", "Your query's results",
                               "15 Mar 24  13:45:30", 0x0181,
                               std::string("\x01INTL 2:281/5 2:280/100\r\x01TOPT 7\r"
                                           "\x01PID: KeltFind 0.98\rHello\r\0", 59));
  Put16(expect, 166, 5);    // destNode
  Put16(expect, 168, 100);  // origNode
  Put16(expect, 172, 280);  // origNet
  Put16(expect, 174, 281);  // destNet
  EXPECT_EQ(dir.Read("net/2.msg"), expect);  // netmail starts at 2, as echo areas do
  EXPECT_EQ(FilesEndingIn(dir / "net", ".tmp").size(), 0u);

  a = Open("net", kNetmail);
  ReadBack r = ReadMessage(*a, 1);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.hdr.orig.zone, 2);
  EXPECT_EQ(r.hdr.dest.zone, 2);
  EXPECT_EQ(r.hdr.dest.point, 7);
  EXPECT_EQ(r.hdr.orig.point, 0);
  EXPECT_EQ(r.hdr.umsgid, 2u);
  EXPECT_EQ(r.text, "Hello\r");
  a.reset();
}

// Address lines: netmail only, each once, ahead of the caller's control lines.
TEST_F(SdmTest, AddressLinesOnlyInNetmailAndNeverTwice) {
  struct Case {
    const char* name;
    AreaType type;
    std::string ctrl, body;
  } cases[] = {
      {"echo area", kEcho, "\x01PID: X", "\x01PID: X\rHi\r"},
      {"netmail", kNetmail, "\x01PID: X",
       "\x01INTL 2:281/5 1:280/100\r\x01" "FMPT 4\r\x01TOPT 7\r\x01PID: X\rHi\r"},
      {"netmail, caller's INTL and TOPT", kNetmail, "\x01INTL 9:9/9 9:9/9\x01TOPT 8",
       "\x01" "FMPT 4\r\x01INTL 9:9/9 9:9/9\r\x01TOPT 8\rHi\r"},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string rel = "area" + std::to_string(i++);
    auto a = Open(rel, c.type);
    ASSERT_NE(a, nullptr);
    MessageHeader h = MakeHeader("a", "b", "c");
    h.orig = {1, 280, 100, 4};
    h.dest = {2, 281, 5, 7};
    ASSERT_TRUE(Post(*a, h, "Hi\r", c.ctrl));
    a.reset();
    std::string file = dir.Read(rel + "/2.msg");
    ASSERT_GE(file.size(), 190u);
    EXPECT_EQ(file.substr(190), c.body + '\0');
  }
}

// 1.msg is where tossers keep their high-water marker: nothing is written
// there in any area, the marker is no message, a new message goes above its
// mark (the scanner exports none at or below it, and a message deleted
// after its export leaves a gap), and any other 1.msg (the first message
// of an empty area as another tosser writes it) is one.
TEST_F(SdmTest, AreasNumberAroundTheHighWaterMarker) {
  const std::string kMarker = MsgFile("CrashMail II", "All", "HighWater mark", "", 0x0009, std::string(1, '\0'));
  const std::string kRequest =
      MsgFile("Joe User", "AllFix", "util", "15 Mar 24  13:45:30", 0, std::string("\x01MSGID: 2:250/2 00000001\rFind\r\0", 31));
  std::string markedAt7 = kMarker;
  Put16(markedAt7, 184, 7);  // replyTo: the last message scanned
  struct Case {
    const char* name;
    AreaType type;
    std::string oneMsg;  // empty: no 1.msg
    uint32_t high;       // messages before the post
    uint32_t posted;     // the posted message's file number
  } cases[] = {
      {"empty echo area", kEcho, "", 0, 2},
      {"empty netmail area", kNetmail, "", 0, 2},
      {"echo area with a marker", kEcho, kMarker, 0, 2},
      {"netmail area with a marker", kNetmail, kMarker, 0, 2},
      {"marker in other letter case", kEcho,
       MsgFile("Scanner", "All", "HIGHWATER MARK", "", 0x0009, std::string(1, '\0')), 0, 2},
      {"netmail area marked at 7, its messages gone", kNetmail, markedAt7, 0, 8},
      {"request in 1.msg of an echo area", kEcho, kRequest, 1, 2},
      {"message in 1.msg of a netmail area", kNetmail, kRequest, 1, 2},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string rel = "area" + std::to_string(i++);
    if (!c.oneMsg.empty()) dir.Write(rel + "/1.msg", c.oneMsg);
    auto a = Open(rel, c.type);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(High(*a), static_cast<int>(c.high));
    if (c.high == 1) {
      EXPECT_EQ(a->NumberToId(1), 1u);
      ReadBack r = ReadMessage(*a, 1);
      ASSERT_TRUE(r.ok);
      EXPECT_EQ(r.hdr.to, "AllFix");
      EXPECT_EQ(r.text, "Find\r");
    }
    ASSERT_TRUE(Post(*a, MakeHeader("a", "b", "c"), "x"));
    EXPECT_TRUE(dir.Exists(rel + "/" + std::to_string(c.posted) + ".msg"));
    EXPECT_EQ(High(*a), static_cast<int>(c.high + 1));
    EXPECT_EQ(a->NumberToId(c.high + 1), c.posted);
    a.reset();
    EXPECT_EQ(dir.Read(rel + "/1.msg"), c.oneMsg) << "1.msg is left as it was";
  }
}

TEST_F(SdmTest, ListingSkipsWhatIsNotAMessage) {
  std::string good = MsgFile("a", "b", "c", "15 Mar 24  13:45:30", 0, std::string("t\0", 2));
  dir.Write("area/3.msg", good);
  dir.Write("area/10.MSG", good);  // upper case is found too
  dir.Write("area/7.msg", good.substr(0, 189));  // shorter than a header
  dir.Write("area/0.msg", good);
  dir.Write("area/05.msg", good);
  dir.Write("area/abc.msg", good);
  dir.Write("area/4x.msg", good);
  dir.Write("area/99999999999.msg", good);  // beyond 32 bits
  dir.Write("area/lastread", good);
  dir.Mkdir("area/20.msg");  // a directory: a message that cannot be read
  auto a = Open("area", kEcho);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(High(*a), 3);
  EXPECT_EQ(a->NumberToId(1), 3u);
  EXPECT_EQ(a->NumberToId(2), 10u);
  EXPECT_EQ(a->NumberToId(3), 20u);
  EXPECT_EQ(a->IdToNumber(4, IdMatch::kNext), 2u);
  EXPECT_EQ(a->IdToNumber(9, IdMatch::kPrev), 1u);
  EXPECT_EQ(ReadMessage(*a, 2).hdr.from, "a");
  // A new message goes above every number taken, whatever the file is.
  ASSERT_TRUE(Post(*a, MakeHeader("a", "b", "c"), "x"));
  EXPECT_TRUE(dir.Exists("area/21.msg"));
  EXPECT_EQ(High(*a), 4);
  // A file growing to full size later becomes a message.
  dir.Write("area/7.msg", good);
  EXPECT_EQ(High(*a), 5);
  EXPECT_EQ(a->NumberToId(2), 7u);
  a.reset();
}

// A message name that is no regular file (a directory, a FIFO, a link to a
// device) is a message that cannot be read: never opened, so nothing waits,
// and its reading names it, so that it does not pass in silence.
TEST_F(SdmTest, AMessageThatIsNoRegularFileIsNamedWhenRead) {
  std::string good = MsgFile("a", "b", "c", "15 Mar 24  13:45:30", 0, std::string("t\0", 2));
  dir.Write("area/2.msg", good);
  dir.Mkdir("area/3.msg");
  ASSERT_EQ(mkfifo((dir / "area/4.msg").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir / "area/5.msg").c_str()), 0);
  auto a = Open("area", kEcho);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(High(*a), 4);
  EXPECT_TRUE(a->ReadHeader(1).ok());
  for (uint32_t number = 2; number <= 4; ++number) {
    MsgResult<StoredHeader> head = a->ReadHeader(number);
    EXPECT_FALSE(head.ok()) << number;
    EXPECT_EQ(head.failed, MsgStep::kOpenMsg) << number;
    const std::string file = "/" + std::to_string(number + 1) + ".msg is not a regular file";
    EXPECT_NE(head.status.reason().find(file), std::string::npos) << head.status.reason();
  }
  a.reset();
}

TEST_F(SdmTest, ForeignFilesReadSafely) {
  // Dates are packed as year since 1980, month and day: 0x586F is 44, 3, 15, that is 15 Mar 2024.
  // A date that cannot be parsed reads as 0x0021, 1 Jan 1980, and does not make the read fail.
  struct Case {
    const char* name;
    std::string file;
    const char* text;
    const char* ctrl;
    uint16_t dateWritten;
  } cases[] = {
      {"no final NUL", MsgFile("a", "b", "c", "15 Mar 24  13:45:30", 0, "\x01PID: X\rHi\r"), "Hi\r",
       "\x01PID: X", 0x586F},
      {"trailing EOF mark", MsgFile("a", "b", "c", "15 Mar 24  13:45:30", 0, "Hi\r\x1a"), "Hi\r", "",
       0x586F},
      {"NUL inside the text", MsgFile("a", "b", "c", "15 Mar 24  13:45:30", 0, std::string("Hi\0junk", 7)),
       "Hi", "", 0x586F},
      {"unparsable date", MsgFile("a", "b", "c", "yesterday", 0, ""), "", "", 0x0021},
      {"header only", MsgFile("a", "b", "c", "15 Mar 24  13:45:30", 0, ""), "", "", 0x586F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("area/2.msg", c.file);
    auto a = Open("area", kNetmail, OpenMode::kExisting);
    ASSERT_NE(a, nullptr);
    // The one file present is message 1 although its id is 2.
    ReadBack r = ReadMessage(*a, 1);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.ctrl, c.ctrl);
    EXPECT_EQ(r.hdr.written.date, c.dateWritten);
    a.reset();
  }
}

TEST_F(SdmTest, FieldsWithoutNulAreCut) {
  // With no NUL anywhere from offset 0 to 163, a reader searching for a terminator would run from
  // one field into the next. Each field is bounded by its width and gives up its last byte: 36
  // becomes 35, 72 becomes 71 and 20 becomes 19.
  std::string f = MsgFile(std::string(36, 'F'), std::string(36, 'T'), std::string(72, 'S'),
                          std::string(20, '9'), 0, "");
  dir.Write("area/2.msg", f);
  auto a = Open("area", kNetmail);
  ReadBack r = ReadMessage(*a, 1);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.hdr.from, std::string(35, 'F'));
  EXPECT_EQ(r.hdr.to, std::string(35, 'T'));
  EXPECT_EQ(r.hdr.subject, std::string(71, 'S'));
  EXPECT_EQ(r.hdr.ftsDate, std::string(19, '9'));
  a.reset();
}

TEST_F(SdmTest, NetmailAddressesFromControlLines) {
  // INTL names the destination first, then the origin. It is used when its nets and nodes agree
  // with the header's, here 5/6 and 3/4; 1:50/60 does not, so both zones stay 0. In the last case
  // times read holds the origin point 12 and cost its complement, 0xFFF3, which marks the pair as
  // a point number.
  struct Case {
    const char* name;
    std::string body;
    uint16_t timesRead, cost;
    NetAddress orig, dest;
  } cases[] = {
      {"INTL, FMPT and TOPT", "\x01INTL 1:5/6 2:3/4\r\x01" "FMPT 8\r\x01TOPT 9\rx", 0, 0,
       {2, 3, 4, 8}, {1, 5, 6, 9}},
      {"INTL of another route is ignored", "\x01INTL 1:50/60 2:3/4\rx", 0, 0, {0, 3, 4, 0},
       {0, 5, 6, 0}},
      {"no control lines", "x", 0, 0, {0, 3, 4, 0}, {0, 5, 6, 0}},
      {"point in times read", "x", 12, static_cast<uint16_t>(~12), {0, 3, 4, 12}, {0, 5, 6, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string f = MsgFile("a", "b", "c", "15 Mar 24  13:45:30", 0, c.body);
    // Header words in file order: times read, destination node, origin node, cost, origin net,
    // destination net.
    Put16(f, 164, c.timesRead);
    Put16(f, 166, 6);
    Put16(f, 168, 4);
    Put16(f, 170, c.cost);
    Put16(f, 172, 3);
    Put16(f, 174, 5);
    dir.Write("net/1.msg", f);
    auto a = Open("net", kNetmail, OpenMode::kExisting);
    ReadBack r = ReadMessage(*a, 1);
    ASSERT_TRUE(r.ok);
    const NetAddress& o = r.hdr.orig;
    const NetAddress& d = r.hdr.dest;
    // Comparing whole vectors shows all four address parts when one is wrong.
    EXPECT_EQ((std::vector<int>{o.zone, o.net, o.node, o.point}),
              (std::vector<int>{c.orig.zone, c.orig.net, c.orig.node, c.orig.point}));
    EXPECT_EQ((std::vector<int>{d.zone, d.net, d.node, d.point}),
              (std::vector<int>{c.dest.zone, c.dest.net, c.dest.node, c.dest.point}));
    a.reset();
  }
}

TEST_F(SdmTest, HeaderRewriteKeepsFillTimesReadCostAndBody) {
  std::string f = MsgFile("Joe", "AllFix", "util", "15 Mar 24  13:45:30", 0x0008,
                          std::string("\x01MSGID: 1\rq\r\0", 14));
  // Distinct nonzero values, so a byte that is cleared or moved shows up in the comparison.
  for (size_t i = 164; i < 184; ++i) f[i] = static_cast<char>(i);  // times read .. fill
  dir.Write("area/2.msg", f);
  auto a = Open("area", kEcho);
  ASSERT_EQ(ChangeHeader(*a, 1, [](MessageHeader& h) { h.attr |= kAttrReceived; }), MsgStep::kNone);
  a.reset();
  std::string expect = f;
  // 0x0008 was set before; received adds 0x0004.
  Put16(expect, 186, 0x000C);
  EXPECT_EQ(dir.Read("area/2.msg"), expect);
}

// A rewrite writes only the fields whose value changed: marking a request
// changes its two attribute bytes and nothing else, even where from, to,
// subject and date fill their fields with no NUL (read cut by one byte).
TEST_F(SdmTest, HeaderRewriteWritesOnlyTheFieldsThatChanged) {
  // A read hands out 35 F's for the 36 stored, so writing that value back would put a NUL over the
  // last one. The expected images keep the full fields.
  const std::string full = MsgFile(std::string(36, 'F'), "AllFix" + std::string(30, 'T'), std::string(72, 'S'),
                                   std::string(20, '9'), 0x0100, "q\r" + std::string(1, '\0'));
  std::string junk = MsgFile("Joe", "AllFix", "util", "15 Mar 24  13:45:30", 0, "q");
  junk.replace(4, 10, "junk after");  // behind the NUL of from
  // The subject starts at 72 and "util" ends with its NUL at 76, so these bytes, 78 to 85, are
  // leftovers inside the subject field.
  junk.replace(78, 8, "old text");    // behind the NUL of to
  struct Case {
    const char* name;
    std::string file;
    void (*change)(MessageHeader&);
    std::string (*expect)(std::string);
  } cases[] = {
      {"full fields, marked", full, [](MessageHeader& h) { h.attr |= kAttrReceived; },
       [](std::string f) {
         Put16(f, 186, 0x0104);
         return f;
       }},
      {"junk after the NULs, marked", junk, [](MessageHeader& h) { h.attr |= kAttrReceived; },
       [](std::string f) {
         Put16(f, 186, 0x0004);
         return f;
       }},
      {"full fields, subject changed", full, [](MessageHeader& h) { h.subject = "new"; },
       [](std::string f) {
         // A changed field is written over its full width: 3 bytes plus 69 NULs make 72, so
         // nothing of the old subject remains.
         f.replace(72, 72, "new" + std::string(69, '\0'));
         return f;
       }},
      {"nothing changed", full, [](MessageHeader&) {}, [](std::string f) { return f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string f = c.file;
    for (size_t i = 164; i < 184; ++i) f[i] = static_cast<char>(i);  // times read .. fill
    dir.Write("area/2.msg", f);
    auto a = Open("area", kEcho);
    ASSERT_EQ(ChangeHeader(*a, 1, c.change), MsgStep::kNone);
    a.reset();
    // The expectation is built from the same filled copy that was planted, so the bytes from 164
    // to 183 are checked too.
    EXPECT_EQ(dir.Read("area/2.msg"), c.expect(f));
  }
}

TEST_F(SdmTest, ReadOnlyMessageIsNotRewritten) {
  dir.Write("area/2.msg", MsgFile("Joe", "AllFix", "util", "", 0, "q"));
  chmod((dir / "area/2.msg").c_str(), 0444);
  auto a = Open("area", kEcho);
  // Reading the header still works; it is the write step that reports the failure, and the file's
  // mode is left alone.
  EXPECT_EQ(ChangeHeader(*a, 1, [](MessageHeader& h) { h.attr |= kAttrReceived; }),
            MsgStep::kWriteMsg);
  a.reset();
  struct stat st;
  ASSERT_EQ(stat((dir / "area/2.msg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
}

// A header read takes only as much of the body as the control lines need,
// and gives the same header as reading the whole message.
TEST_F(SdmTest, HeaderReadStopsAfterTheControlLines) {
  class CountingFs : public PosixFileSystem {
   public:
    Result<size_t> ReadAt(int fd, void* buf, size_t n, uint64_t off) override {
      Result<size_t> got = PosixFileSystem::ReadAt(fd, buf, n, off);
      if (got.ok()) bytes += got.value();
      return got;
    }
    size_t bytes = 0;
  };
  const std::string addresses = "\x01INTL 1:5/6 2:3/4\r\x01" "FMPT 8\r\x01TOPT 9\r";
  const std::string longText(20000, 'x');
  struct Case {
    std::string name;
    std::string body;
    size_t maxRead;  // bytes a header read may take
  };
  std::vector<Case> cases = {
      {"short control lines, long text", addresses + longText, 190 + 1024},
      {"no control lines", longText, 190 + 1024},
      {"control lines beyond the first KiB", "\x01PAD " + std::string(3000, 'p') + "\r" + addresses + longText,
       190 + 16 * 1024},
      {"NUL in the control lines", "\x01" "FMPT 8" + std::string(1, '\0') + "\x01TOPT 9\r", 190 + 1024},
      {"EOF marks after the control lines", addresses + "\x1a\x1a", 190 + 1024},
      {"message shorter than the first KiB", addresses + "Hi\r", 190 + 1024},
  };
  // Control lines that end around the end of the first KiB read.
  for (size_t pad = 1000; pad < 1030; ++pad) {
    for (const char* next : {"\x01" "FMPT 8\rx", "AREA:X\r\x01" "FMPT 8\rx", "\r\n\x8dx", "\x01\rx"}) {
      cases.push_back({"pad " + std::to_string(pad), "\x01P " + std::string(pad, 'p') + "\r" + next + longText,
                       190 + 16 * 1024});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string f = MsgFile("a", "b", "c", "15 Mar 24  13:45:30", 0, c.body);
    Put16(f, 166, 6);
    Put16(f, 168, 4);
    Put16(f, 172, 3);
    Put16(f, 174, 5);
    dir.Write("net/1.msg", f);
    CountingFs counting;
    auto a = OpenMessageArea(counting, dir / "net", kNetmail, OpenMode::kExisting).area;
    ASSERT_NE(a, nullptr);
    MsgResult<StoredHeader> head = a->ReadHeader(1);
    ASSERT_TRUE(head.ok());
    EXPECT_LE(counting.bytes, c.maxRead);
    ReadBack whole = ReadMessage(*a, 1);
    ASSERT_TRUE(whole.ok);
    const MessageHeader& h = head.value.header;
    EXPECT_EQ((std::vector<int>{h.orig.zone, h.orig.net, h.orig.node, h.orig.point, h.dest.zone, h.dest.net,
                                h.dest.node, h.dest.point}),
              (std::vector<int>{whole.hdr.orig.zone, whole.hdr.orig.net, whole.hdr.orig.node, whole.hdr.orig.point,
                                whole.hdr.dest.zone, whole.hdr.dest.net, whole.hdr.dest.node, whole.hdr.dest.point}));
    EXPECT_EQ(h.from, whole.hdr.from);
    EXPECT_EQ(h.written.date, whole.hdr.written.date);
    a.reset();
  }
}

// The listing keeps a message's name as its number and the case of the
// letters of ".msg": every spelling is read back from the file it names,
// and of two spellings of one number the one in lower case.
TEST_F(SdmTest, EverySpellingOfAMessageNameIsRead) {
  const char* spellings[] = {"msg", "msG", "mSg", "mSG", "Msg", "MsG", "MSg", "MSG"};
  for (int k = 0; k < 8; ++k) {
    const std::string from = std::string("from ") + spellings[k];
    dir.Write("area/" + std::to_string(k + 2) + "." + spellings[k],
              MsgFile(from, "b", "c", "15 Mar 24  13:45:30", 0, "t"));
  }
  dir.Write("area/20.MSG", MsgFile("upper", "b", "c", "15 Mar 24  13:45:30", 0, "t"));
  dir.Write("area/20.msg", MsgFile("lower", "b", "c", "15 Mar 24  13:45:30", 0, "t"));
  auto a = Open("area", kEcho);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(High(*a), 9);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(a->NumberToId(static_cast<uint32_t>(k + 1)), static_cast<uint32_t>(k + 2));
    EXPECT_EQ(ReadMessage(*a, static_cast<uint32_t>(k + 1)).hdr.from, std::string("from ") + spellings[k]);
  }
  EXPECT_EQ(ReadMessage(*a, 9).hdr.from, "lower");
  a.reset();
}

// A new message goes above the numbers another program took since the area
// was listed, in any case of ".msg", and the listing shows them all.
TEST_F(SdmTest, NewMessageGoesAboveNumbersTakenMeanwhile) {
  auto a = Open("area", kEcho);
  // The first message of an empty echo area becomes 2.msg, so the two files planted next take the
  // numbers directly above it.
  ASSERT_TRUE(Post(*a, MakeHeader("a", "b", "c"), "x"));
  const std::string other = MsgFile("o", "p", "q", "15 Mar 24  13:45:30", 0, "y");
  dir.Write("area/3.msg", other);
  dir.Write("area/4.MSG", other);
  ASSERT_TRUE(Post(*a, MakeHeader("a", "b", "c"), "z"));
  EXPECT_TRUE(dir.Exists("area/5.msg"));
  EXPECT_EQ(High(*a), 4);
  EXPECT_EQ(a->NumberToId(3), 4u);
  EXPECT_EQ(ReadMessage(*a, 4).text, "z");
  a.reset();
}

// The read-back of an appended message: another program may have written
// over it (same size or not) or removed it.
TEST_F(SdmTest, AppendedMessageIsReadBack) {
  struct Case {
    const char* name;
    void (*meddle)(const TempDir& dir);
    bool holds;
  } cases[] = {
      {"untouched", [](const TempDir&) {}, true},
      {"other bytes of the same size", [](const TempDir& d) {
         std::string f = d.Read("area/2.msg");
         // Offset 200 is byte 10 of the body, the F of KeltFind in the control line; flipping its
         // lowest bit makes it G and leaves the size as it was.
         f[200] ^= 1;
         d.Write("area/2.msg", f);
       }, false},
      {"another program's message", [](const TempDir& d) {
         d.Write("area/2.msg", MsgFile("o", "p", "q", "15 Mar 24  13:45:30", 0, "theirs"));
       }, false},
      {"removed", [](const TempDir& d) { std::remove((d / "area/2.msg").c_str()); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from an empty area, so that the message posted has id 2 in each case.
    std::filesystem::remove_all(dir / "area");
    auto a = Open("area", kEcho);
    ASSERT_TRUE(Post(*a, MakeHeader("a", "b", "c"), "ours, long enough to be changed"));
    c.meddle(dir);
    EXPECT_EQ(a->HoldsAppended(2), c.holds);
    // Ids this area object did not append are never reported as lost.
    EXPECT_TRUE(a->HoldsAppended(3)) << "a message not appended here";
    a.reset();
  }
}

TEST_F(SdmTest, DeletedMessageShiftsNumbersButNotIds) {
  auto a = Open("area", kEcho);
  // Creates 2.msg, 3.msg and 4.msg with the texts 0, 1 and 2.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Post(*a, MakeHeader("a", "b", "c"), std::to_string(i)));
  std::remove((dir / "area/3.msg").c_str());
  EXPECT_EQ(High(*a), 2);
  // With 3.msg gone, 4.msg moves from number 3 to number 2 but keeps id 4 and its text.
  EXPECT_EQ(a->NumberToId(2), 4u);
  EXPECT_EQ(ReadMessage(*a, 2).text, "2");
  a.reset();
}

TEST_F(SdmTest, MissingDirectoryIsCreatedOnlyInCreateMode) {
  EXPECT_EQ(Open("a/b/c", kNetmail, OpenMode::kExisting), nullptr);
  // The failed open must not leave even the first directory of the path behind.
  EXPECT_FALSE(dir.Exists("a"));
  auto a = Open("a/b/c", kNetmail);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->Close());
  dir.Write("file", "x");
  // Create mode does not help where a plain file already has the name.
  EXPECT_EQ(Open("file", kNetmail), nullptr);
}

}  // namespace
}  // namespace kelto::test
