// Squish areas byte by byte: what we write against the format sheet's
// layout, areas written by other programs, damaged areas, interrupted
// writes and the shared lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/file.h"
#include "msgbase/message_area.h"
#include "msgbase/namehash.h"
#include "msgbase/squish_lock.h"
#include "msgtest_util.h"
#include "support/faulty_fs.h"
#include "support/scenario.h"
#include "support/squish_peer.h"

namespace kelto::test {
namespace {

// Little-endian pokes into a byte string at offsets written out from the
// format sheet, independent of the code's own constants.
void Put16(std::string& s, size_t ofs, uint16_t v) {
  if (s.size() < ofs + 2) s.resize(ofs + 2, '\0');
  s[ofs] = static_cast<char>(v & 0xFF);
  s[ofs + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& s, size_t ofs, uint32_t v) {
  Put16(s, ofs, static_cast<uint16_t>(v));
  Put16(s, ofs + 2, static_cast<uint16_t>(v >> 16));
}
uint32_t Get32(const std::string& s, size_t ofs) {
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(s[ofs + i])); };
  return b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
}
void PutStr(std::string& s, size_t ofs, const std::string& v) {
  if (s.size() < ofs + v.size()) s.resize(ofs + v.size(), '\0');
  s.replace(ofs, v.size(), v);
}

// The 28 bytes of a frame header as the format sheet lays them out.
std::string FrameHeader(uint32_t next, uint32_t prev, uint32_t need, uint32_t clen) {
  std::string f(28, '\0');
  Put32(f, 0, 0xAFAE4453);
  Put32(f, 4, next);
  Put32(f, 8, prev);
  Put32(f, 12, need);
  Put32(f, 16, need);
  Put32(f, 20, clen);
  return f;
}

// A message header as we write it for the byte checks: dates of 15 Mar 2024.
std::string ExpectedHeader(uint32_t attr, const char* from, const char* to, const char* subj,
                           uint32_t umsgid) {
  std::string m(238, '\0');
  Put32(m, 0, attr);
  PutStr(m, 4, from);
  PutStr(m, 40, to);
  PutStr(m, 76, subj);
  Put16(m, 164, 0x586F);
  Put16(m, 166, 0x6DAF);
  Put16(m, 168, 0x586F);
  Put16(m, 170, 0x6DB0);
  Put32(m, 214, umsgid);
  PutStr(m, 218, "15 Mar 24  13:45:30");
  return m;
}

// A frame of another program with its whole body: a normal one (type 0)
// holding a message to `to`, or a free one (type 1).
std::string ForeignFrame(uint32_t next, uint32_t prev, uint32_t len, uint16_t type, const char* to,
                         const char* text) {
  std::string f(28, '\0');
  Put32(f, 0, 0xAFAE4453);
  Put32(f, 4, next);
  Put32(f, 8, prev);
  Put32(f, 12, len);
  Put32(f, 16, type == 0 ? 238 + static_cast<uint32_t>(strlen(text)) + 1 : 0);
  Put16(f, 24, type);
  std::string body(len, '\0');
  Put32(body, 0, 0x100);
  PutStr(body, 4, "Other");
  PutStr(body, 40, to);
  PutStr(body, 218, "01 Feb 24  10:00:00");
  PutStr(body, 238, text);
  return f + body;
}

// An area as another program leaves it: messages 3 and 7 around a free
// frame, uid 9, an index longer than the count.
struct ForeignArea {
  static constexpr uint32_t len = 300, a1 = 256, fr = a1 + 28 + len, a2 = fr + 28 + len,
                            end = a2 + 28 + len;
  std::string sqd, sqi;
  ForeignArea() : sqd(256, '\0') {
    Put16(sqd, 0, 256);
    Put32(sqd, 4, 2);
    Put32(sqd, 8, 2);
    Put32(sqd, 20, 9);
    Put32(sqd, 104, a1);
    Put32(sqd, 108, a2);
    Put32(sqd, 112, fr);
    Put32(sqd, 116, fr);
    Put32(sqd, 120, end);
    Put16(sqd, 130, 28);
    sqd += ForeignFrame(a2, 0, len, 0, "AllFix", "first\r") + ForeignFrame(0, 0, len, 1, "gone", "") +
           ForeignFrame(0, a1, len, 0, "Sysop", "second\r");
    Put32(sqi, 0, a1);
    Put32(sqi, 4, 3);
    Put32(sqi, 12, a2);
    Put32(sqi, 16, 7);
    Put32(sqi, 24, 0);  // a blank record past num_msg
    Put32(sqi, 28, 0xFFFFFFFF);
    Put32(sqi, 32, 0xFFFFFFFF);
  }
};

constexpr AreaType kEcho{AreaFormat::kSquish, true};

// Leases as the system gives them, or none (as on a network file system):
// the tests of the byte lock play the other program in this process with
// a descriptor of its own, which a lease would see as the file open
// elsewhere.
class TestFileSystem : public FaultyFileSystem {
 public:
  bool leases = true;
  Status Lease(int fd, int type) override {
    if (!leases && type != F_UNLCK) return Status::Failed(EINVAL);
    return FaultyFileSystem::Lease(fd, type);
  }
  // A clock that stands still, and waits counted instead of sat out.
  std::optional<int32_t> now;
  bool skipWaits = false;
  long slept = 0;  // milliseconds
  int32_t Now() override { return now ? *now : FaultyFileSystem::Now(); }
  void SleepMilliseconds(int ms) override {
    slept += ms;
    if (!skipWaits) FaultyFileSystem::SleepMilliseconds(ms);
  }
};

class SquishTest : public ::testing::Test {
 protected:
  void SetUp() override { UseTimeZone("UTC"); }
  std::string Base() const { return dir / "sq/area"; }
  // Through the fault seam; a lock held by someone else is given up quickly.
  std::unique_ptr<MessageArea> Open(OpenMode mode = OpenMode::kExisting) {
    return OpenMessageArea(fs, Base(), kEcho, mode, LockRetry{2, 10}).area;
  }
  std::string Sqd() const { return dir.Read("sq/area.sqd"); }
  std::string Sqi() const { return dir.Read("sq/area.sqi"); }
  // An area of three messages, to "All", "Sysop", "John Smith".
  void MakeThree() {
    auto a = Open(OpenMode::kCreate);
    ASSERT_NE(a, nullptr);
    for (const char* to : {"All", "Sysop", "John Smith"}) {
      MessageHeader h = MakeHeader("Joe", to, "subject");
      h.arrived = h.written;
      ASSERT_TRUE(Post(*a, h, std::string("text to ") + to + "\r"));
    }
    ASSERT_TRUE(a->Close());
  }
  // MakeThree again, over what an earlier case left.
  void MakeThreeAfresh() {
    std::remove((dir / "sq/area.sqd").c_str());
    std::remove((dir / "sq/area.sqi").c_str());
    MakeThree();
  }
  void WriteBase(const std::string& sqd, const std::string& sqi) {
    dir.Write("sq/area.sqd", sqd);
    dir.Write("sq/area.sqi", sqi);
  }
  TestFileSystem fs;
  TempDir dir;
};

TEST_F(SquishTest, FreshAreaHasTheDocumentedHeader) {
  auto a = Open(OpenMode::kCreate);
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(a->Close());
  std::string expect(256, '\0');
  Put16(expect, 0, 256);
  Put32(expect, 20, 1);
  PutStr(expect, 24, Base().substr(0, 79));
  Put32(expect, 120, 256);
  Put16(expect, 130, 28);
  EXPECT_EQ(Sqd(), expect);
  EXPECT_EQ(Sqi(), "");
  EXPECT_FALSE(dir.Exists("sq/area.sql"));
}

TEST_F(SquishTest, TwoMessagesHaveTheDocumentedBytes) {
  auto a = Open(OpenMode::kCreate);
  MessageHeader h1 = MakeHeader("Joe", "Sysop", "Hi");
  h1.arrived = {0x586F, 0x6DB0};
  h1.orig = {1, 2, 3, 4};
  h1.dest = {5, 6, 7, 8};
  ASSERT_TRUE(Post(*a, h1, "Hello\r", "\x01PID: X"));
  MessageHeader h2 = MakeHeader("Ann", "John Smith", "Re: Hi", kAttrLocal | kAttrReceived);
  h2.arrived = h1.arrived;
  ASSERT_TRUE(Post(*a, h2, "Hi\r", ""));
  ASSERT_TRUE(a->Close());

  // Message 1: need = 238 + 8 (control, NUL counted) + 7 (text, NUL counted).
  const uint32_t f1 = 256, need1 = 253, f2 = f1 + 28 + need1, need2 = 238 + 0 + 4;
  std::string expect(256, '\0');
  Put16(expect, 0, 256);
  Put32(expect, 4, 2);            // num_msg
  Put32(expect, 8, 2);            // high_msg
  Put32(expect, 20, 3);           // uid
  PutStr(expect, 24, Base().substr(0, 79));
  Put32(expect, 104, f1);         // begin_frame
  Put32(expect, 108, f2);         // last_frame
  Put32(expect, 120, f2 + 28 + need2);  // end_frame
  Put16(expect, 130, 28);
  std::string header1 = ExpectedHeader(0x00020100, "Joe", "Sysop", "Hi", 1);
  for (uint16_t i = 0; i < 8; ++i) Put16(header1, 148 + 2 * i, i + 1);  // orig z:n/n.p, dest z:n/n.p
  expect += FrameHeader(f2, 0, need1, 8) + header1 +
            std::string("\x01PID: X\0Hello\r\0", 15);
  expect += FrameHeader(0, f1, need2, 0) + ExpectedHeader(0x00020104, "Ann", "John Smith", "Re: Hi", 2) +
            std::string("Hi\r\0", 4);
  EXPECT_EQ(Sqd(), expect);

  std::string idx;
  Put32(idx, 0, f1);
  Put32(idx, 4, 1);
  Put32(idx, 8, 0x007B0A60);               // "Sysop"
  Put32(idx, 12, f2);
  Put32(idx, 16, 2);
  Put32(idx, 20, 0x708045F8 | 0x80000000);  // "John Smith", received
  EXPECT_EQ(Sqi(), idx);
}

// The quick look before a header is decoded gives the attributes and the
// to-field the decoded header has, for every message, a received one and a
// to-field that fills its whole field among them; none past the last.
TEST_F(SquishTest, AGlimpseShowsWhatTheHeaderHolds) {
  auto a = Open(OpenMode::kCreate);
  ASSERT_NE(a, nullptr);
  const std::string longest(35, 'L');
  const std::pair<const char*, uint32_t> posted[] = {
      {"AllFix", 0}, {"All", kAttrReceived}, {longest.c_str(), kAttrLocal}, {"keltfind", kAttrReceived | kAttrLocal}};
  for (const auto& [to, attr] : posted) {
    MessageHeader h = MakeHeader("Joe", to, "subject", attr);
    ASSERT_TRUE(Post(*a, h, "text\r"));
  }
  for (uint32_t n = 1; n <= 4; ++n) {
    std::optional<MessageArea::Glimpse> g = a->GlimpseHeader(n);
    ASSERT_TRUE(g.has_value()) << n;
    MsgResult<StoredHeader> h = a->ReadHeader(n);
    ASSERT_TRUE(h) << n;
    EXPECT_EQ(g->attr, h.value.header.attr) << n;
    EXPECT_EQ(std::string(g->to), h.value.header.to) << n;
    EXPECT_EQ(std::string(g->to), posted[n - 1].first) << n;
  }
  EXPECT_FALSE(a->GlimpseHeader(5).has_value());
  ASSERT_TRUE(a->Close());
}

// A walk over an area larger than the read-ahead block looks at most
// frames where the block holds them: each look, taken before any other
// read, gives what the decoded header has, forward across the blocks, and
// backward, where each look is a read of its own.
TEST_F(SquishTest, GlimpsesAcrossTheReadAheadBlocks) {
  auto a = Open(OpenMode::kCreate);
  ASSERT_NE(a, nullptr);
  const std::string text(20000, 'x');
  constexpr uint32_t kCount = 60;  // about 1.2 MB of frames
  for (uint32_t n = 1; n <= kCount; ++n) {
    const std::string to = n % 7 == 0 ? std::string(35, static_cast<char>('A' + n % 26)) : "User " + std::to_string(n);
    MessageHeader h = MakeHeader("Joe", to, "subject", n % 3 == 0 ? kAttrReceived : 0);
    ASSERT_TRUE(Post(*a, h, text + "\r")) << n;
  }
  std::vector<uint32_t> order;
  for (uint32_t n = 1; n <= kCount; ++n) order.push_back(n);
  for (int n = kCount; n >= 1; n -= 7) order.push_back(static_cast<uint32_t>(n));
  for (uint32_t n : order) {
    std::optional<MessageArea::Glimpse> g = a->GlimpseHeader(n);
    ASSERT_TRUE(g.has_value()) << n;
    const uint32_t attr = g->attr;
    const std::string to(g->to);
    MsgResult<StoredHeader> h = a->ReadHeader(n);
    ASSERT_TRUE(h) << n;
    EXPECT_EQ(attr, h.value.header.attr) << n;
    EXPECT_EQ(to, h.value.header.to) << n;
  }
  ASSERT_TRUE(a->Close());
}

TEST_F(SquishTest, HeaderRewriteKeepsIdAndUpdatesTheHash) {
  MakeThree();
  auto a = Open();
  std::string sqdBefore = Sqd();
  ASSERT_EQ(ChangeHeader(*a, 2,
                         [](MessageHeader& h) {
                           h.attr = (h.attr | kAttrReceived) & ~kAttrUid;  // a careless caller
                           h.umsgid = 77;
                           h.to = "All";
                         }),
            MsgStep::kNone);
  a.reset();
  std::string sqd = Sqd(), sqi = Sqi();
  uint32_t ofs = Get32(sqi, 12);
  EXPECT_EQ(Get32(sqd, ofs + 28), 0x00020104u);  // id bit kept, received set
  EXPECT_EQ(Get32(sqd, ofs + 28 + 214), 2u);      // umsgid kept
  EXPECT_EQ(Get32(sqi, 20), 0x0000682Cu | 0x80000000u);
  EXPECT_EQ(sqd.substr(0, 256), sqdBefore.substr(0, 256));  // base header untouched
  EXPECT_EQ(sqd.size(), sqdBefore.size());
}

// A walk over the headers reads the data file in blocks, and the first
// write goes on checking the chain from where the walk left it, instead of
// a read per message for each.
TEST_F(SquishTest, WalkAndFirstWriteReadInBlocks) {
  constexpr uint32_t kMessages = 400;
  {
    auto a = Open(OpenMode::kCreate);
    ASSERT_NE(a, nullptr);
    for (uint32_t i = 0; i < kMessages; ++i) {
      ASSERT_TRUE(Post(*a, MakeHeader("Joe", "All", "subject"), "a message text\r"));
    }
  }
  int64_t high = kMessages;
  for (uint32_t walked : {0u, kMessages / 2, kMessages}) {
    SCOPED_TRACE(walked);
    auto a = Open();
    ASSERT_NE(a, nullptr);
    fs.FailFrom(FileOp::kRead, -1);  // counts from 0
    for (uint32_t n = 1; n <= walked; ++n) ASSERT_TRUE(a->ReadHeader(n).ok());
    ASSERT_TRUE(Post(*a, MakeHeader("a", "b", "c"), "t\r"));
    EXPECT_LT(fs.Calls(FileOp::kRead), 20);
    EXPECT_EQ(High(*a), ++high);
  }
}

// A header another program wrote with every field odd but valid: names and
// subject filling their fields with no NUL and high bytes, an empty FTS date
// with junk after its NUL, a negative UTC offset, address numbers of 0xFFFF,
// replies, attribute bits of other tools, and an index hash its writer
// computed differently. A status change rewrites the attribute bytes and the
// index's received bit, and nothing else.
TEST_F(SquishTest, StatusChangeTouchesOnlyTheAttributeBytes) {
  struct Case {
    const char* name;
    std::function<void(MessageHeader&)> change;
    uint32_t attr, hash;  // expected afterwards
  };
  const uint32_t attr = 0x40080000 | 0x00020000 | 0x0100, hash = 0x12345678;
  const std::vector<Case> cases = {
      {"marked received", [](MessageHeader& h) { h.attr |= kAttrReceived; }, attr | 4, hash | 0x80000000},
      {"marked sent", [](MessageHeader& h) { h.attr |= kAttrSent; }, attr | 8, hash},
      {"unchanged", [](MessageHeader&) {}, attr, hash},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeThreeAfresh();
    std::string sqd = Sqd(), sqi = Sqi();
    const uint32_t hdr = Get32(sqi, 12) + 28;  // message 2
    Put32(sqd, hdr, attr);
    PutStr(sqd, hdr + 4, "J\x8erg M\x81ller of the very long name XY");  // 36 bytes
    PutStr(sqd, hdr + 40, "AllFix \xe1\x99\xff and still more name bytes");
    PutStr(sqd, hdr + 76, std::string(70, '\xb0') + "\x01\x7f");
    Put16(sqd, hdr + 154, 0xFFFF);  // orig point
    Put16(sqd, hdr + 172, 0xFFC4);  // utc_ofs -60
    Put32(sqd, hdr + 174, 1);
    Put32(sqd, hdr + 178 + 4 * 8, 3);  // the last reply slot
    PutStr(sqd, hdr + 218, std::string("\0junk after NUL\x01\x02\x03", 19));
    Put32(sqi, 12 + 8, hash);
    ASSERT_EQ(sqd.find('\0', hdr + 4), hdr + 148);  // no NUL in from, to, subject
    WriteBase(sqd, sqi);

    auto a = Open();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(ChangeHeader(*a, 2, c.change), MsgStep::kNone);
    a.reset();
    Put32(sqd, hdr, c.attr);
    Put32(sqi, 12 + 8, c.hash);
    EXPECT_EQ(Sqd(), sqd);
    EXPECT_EQ(Sqi(), sqi);
  }
}

// A caller's name field without a NUL is stored cut to 35 bytes; the index
// hash must be that of the stored name, or the BBS's mail check misses it.
TEST_F(SquishTest, IndexHashCoversTheNameAsStored) {
  const std::string t36(36, 'T'), u36(36, 'U');
  ASSERT_NE(SquishNameHash(t36), SquishNameHash(t36.substr(0, 35)));
  auto a = Open(OpenMode::kCreate);
  MessageHeader h = MakeHeader("Joe", "x", "subject");
  h.to = t36;  // one byte too long for the field
  ASSERT_TRUE(Post(*a, h, "t\r"));
  EXPECT_EQ(Get32(Sqi(), 8), SquishNameHash(t36.substr(0, 35)));

  ASSERT_EQ(ChangeHeader(*a, 1, [&](MessageHeader& stored) { stored.to = u36; }), MsgStep::kNone);
  a.reset();
  EXPECT_EQ(Sqd().substr(256 + 28 + 40, 36), u36.substr(0, 35) + '\0');
  EXPECT_EQ(Get32(Sqi(), 8), SquishNameHash(u36.substr(0, 35)));
}

// A free chain that is broken or crosses a live message makes the base
// damaged: it is still read, but nothing is appended, and the area says why.
TEST_F(SquishTest, ABrokenFreeChainIsNeverWrittenTo) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> spoil;
  } cases[] = {
      {"head at a live frame", [](std::string& sqd) { Put32(sqd, 112, ForeignArea::a1); }},
      {"a free frame of type normal", [](std::string& sqd) { Put16(sqd, ForeignArea::fr + 24, 0); }},
      {"a free frame pointing at itself", [](std::string& sqd) { Put32(sqd, ForeignArea::fr + 4, ForeignArea::fr); }},
      {"a free frame with the wrong back link", [](std::string& sqd) { Put32(sqd, ForeignArea::fr + 8, 256); }},
      {"a free frame beyond the end", [](std::string& sqd) { Put32(sqd, 112, ForeignArea::end); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ForeignArea f;
    c.spoil(f.sqd);
    dir.Write("sq/area.sqd", f.sqd);
    dir.Write("sq/area.sqi", f.sqi);
    auto a = Open();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(High(*a), 2);
    EXPECT_EQ(ReadMessage(*a, 2).text, "second\r");
    MsgResult<uint32_t> posted = a->Append(MakeHeader("Keltora File Finder 0.98", "Other", "reply"),
                                             "\x01PID: KeltFind 0.98", "r\r");
    EXPECT_FALSE(posted);
    EXPECT_NE(posted.status.reason().find("free chain"), std::string::npos) << posted.status.reason();
    a.reset();
    EXPECT_EQ(Sqd(), f.sqd);
    EXPECT_EQ(Sqi(), f.sqi);
  }
}

// An area as another program leaves it: a deleted message's frame on the
// free chain, ids with gaps, an index longer than the message count.
TEST_F(SquishTest, ReadsAndExtendsAnAreaWithFreeFramesAndIdGaps) {
  const ForeignArea f;
  const std::string& sqd = f.sqd;
  const uint32_t fr = f.fr, a2 = f.a2, end = f.end;
  dir.Write("sq/area.SQD", sqd);  // upper case, as a DOS program left it
  dir.Write("sq/area.SQI", f.sqi);

  auto a = Open();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(High(*a), 2);
  EXPECT_EQ(a->NumberToId(1), 3u);
  EXPECT_EQ(a->NumberToId(2), 7u);
  EXPECT_EQ(a->IdToNumber(4, IdMatch::kNext), 2u);
  EXPECT_EQ(a->IdToNumber(4, IdMatch::kExact), 0u);
  EXPECT_EQ(a->IdToNumber(8, IdMatch::kNext), 0u);
  ReadBack r = ReadMessage(*a, 2);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.hdr.to, "Sysop");
  EXPECT_EQ(r.text, "second\r");
  EXPECT_EQ(r.hdr.written.date, 0);  // stored as such

  ASSERT_TRUE(Post(*a, MakeHeader("Keltora File Finder 0.98", "Other", "reply"), "r\r"));
  EXPECT_EQ(High(*a), 3);
  EXPECT_EQ(a->NumberToId(3), 9u);
  EXPECT_EQ(ReadMessage(*a, 3).text, "r\r");
  a.reset();
  std::string after = dir.Read("sq/area.SQD");
  EXPECT_EQ(Get32(after, 20), 10u);    // uid
  EXPECT_EQ(Get32(after, 112), fr);    // free chain untouched
  EXPECT_EQ(Get32(after, 108), end);   // new last frame at the old end
  EXPECT_EQ(Get32(after, a2 + 4), end);
  EXPECT_EQ(after.substr(0, a2 + 4), [&] {
    std::string s = sqd.substr(0, a2 + 4);
    Put32(s, 4, 3);
    Put32(s, 8, 3);
    Put32(s, 20, 10);
    Put32(s, 108, end);
    Put32(s, 120, Get32(after, 120));
    return s;
  }());
  EXPECT_FALSE(dir.Exists("sq/area.sqd"));  // no second pair in lower case
}

struct DamageCase {
  const char* name;
  std::function<void(std::string& sqd, std::string& sqi)> damage;
  bool opens;
  int high;             // when it opens
  uint32_t unreadable;  // message number that fails to open, 0 = none
  bool writable;
};

// The frame offset of index record k.
uint32_t FrameOf(const std::string& sqi, int k) { return Get32(sqi, 12 * k); }

// Each case breaks a good three-message area in one place.
std::vector<DamageCase> DamageCases() {
  return {
      {"intact", [](std::string&, std::string&) {}, true, 3, 0, true},
      {"sqd shorter than its header", [](std::string& d, std::string&) { d.resize(200); }, false, 0, 0, false},
      {"sqd cut inside the last frame", [](std::string& d, std::string&) { d.resize(d.size() - 10); },
       true, 3, 3, false},
      {"sqi shorter than the count", [](std::string&, std::string& i) { i.resize(24); }, false, 0, 0, false},
      {"sqi cut inside a record", [](std::string&, std::string& i) { i.resize(30); }, false, 0, 0, false},
      {"sqi longer than the count", [](std::string&, std::string& i) { i.append(36, '\xff'); }, true, 3, 0, true},
      {"index ids out of order", [](std::string&, std::string& i) { Put32(i, 16, 1); }, false, 0, 0, false},
      {"index offset into the header", [](std::string&, std::string& i) { Put32(i, 12, 100); },
       true, 3, 2, false},
      {"wrong frame id", [](std::string& d, std::string& i) { Put32(d, FrameOf(i, 1), 0x12345678); },
       true, 3, 2, false},
      {"frame being rewritten", [](std::string& d, std::string& i) { Put16(d, FrameOf(i, 1) + 24, 3); },
       true, 3, 2, false},
      {"next link past the end", [](std::string& d, std::string& i) { Put32(d, FrameOf(i, 0) + 4, 0x7FFFFFF0); },
       true, 3, 0, false},
      {"next link into a loop", [](std::string& d, std::string& i) { Put32(d, FrameOf(i, 1) + 4, FrameOf(i, 0)); },
       true, 3, 0, false},
      {"last frame's link dangling at the end",  // an append killed before its header write
       [](std::string& d, std::string& i) { Put32(d, FrameOf(i, 2) + 4, Get32(d, 120)); }, true, 3, 0, true},
      {"clen beyond the message", [](std::string& d, std::string& i) { Put32(d, FrameOf(i, 1) + 20, 5000); },
       true, 3, 2, false},
      {"msg_length beyond the frame", [](std::string& d, std::string& i) { Put32(d, FrameOf(i, 2) + 16, 9999); },
       true, 3, 3, false},
      {"num_msg differs from high_msg", [](std::string& d, std::string&) { Put32(d, 8, 4); }, false, 0, 0, false},
      {"frame header size not 28", [](std::string& d, std::string&) { Put16(d, 130, 0); }, false, 0, 0, false},
      {"uid below the message count", [](std::string& d, std::string&) { Put32(d, 20, 1); }, false, 0, 0, false},
      {"uid not above the last id", [](std::string& d, std::string&) { Put32(d, 20, 3); }, true, 3, 0, false},
      {"blank record inside the count",  // judged under the lock, which nobody holds: damage
       [](std::string&, std::string& i) { Put32(i, 12, 0); Put32(i, 16, 0xFFFFFFFF); Put32(i, 20, 0xFFFFFFFF); },
       false, 0, 0, false},
      {"record offset 0, its hash kept",  // not a reservation: a frame that cannot be read
       [](std::string&, std::string& i) { Put32(i, 24, 0); }, true, 3, 3, false},
      {"record reserved, message not yet written",  // left alone, as another program's
       [](std::string&, std::string& i) { Put32(i, 24, 0); Put32(i, 32, 0xFFFFFFFF); }, false, 0, 0, false},
  };
}

// Damage: each case breaks a good three-message area; reading must not
// crash and must fail only where the damage is, and nothing is written
// into a base whose structure is broken.
TEST_F(SquishTest, DamagedAreasFailCleanlyAndAreNotWritten) {
  for (const DamageCase& c : DamageCases()) {
    SCOPED_TRACE(c.name);
    MakeThreeAfresh();
    std::string sqd = Sqd(), sqi = Sqi();
    c.damage(sqd, sqi);
    WriteBase(sqd, sqi);

    auto a = Open();
    ASSERT_EQ(a != nullptr, c.opens);
    if (a) {
      EXPECT_EQ(High(*a), c.high);
      for (int n = 1; n <= c.high; ++n) {
        auto number = static_cast<uint32_t>(n);
        MsgResult<StoredHeader> h = a->ReadHeader(number);
        EXPECT_EQ(h.failed, number == c.unreadable ? MsgStep::kOpenMsg : MsgStep::kNone)
            << "message " << n;
        if (h.ok()) {
          EXPECT_TRUE(a->ReadMessage(number).ok()) << "message " << n;
        }
      }
      bool posted = Post(*a, MakeHeader("a", "b", "c"), "t");
      EXPECT_EQ(posted, c.writable);
      if (!c.writable) {
        // Neither a new message nor a header rewrite touches the base.
        MsgResult<StoredHeader> h = a->ReadHeader(1);
        if (h.ok()) {
          h.value.header.attr |= kAttrReceived;
          EXPECT_EQ(a->RewriteHeader(h.value.id, h.value.header).failed, MsgStep::kWriteMsg);
        }
        EXPECT_EQ(Sqd(), sqd);
        EXPECT_EQ(Sqi(), sqi);
      }
      EXPECT_TRUE(a->Close());
    }
    // Create mode never reinitialises a damaged area.
    Open(OpenMode::kCreate);
    if (!c.writable) {
      EXPECT_EQ(Sqd(), sqd);
    }
  }
}

// Files of the pair this run may read but not write (another account's, or a
// link it refuses to write through).
class NoWritingTo : public FileSystemWrapper {
 public:
  NoWritingTo(FileSystem& target, std::string part) : FileSystemWrapper(target), part_(std::move(part)) {}
  int Open(const std::string& path, int flags, mode_t mode) override {
    if ((flags & O_ACCMODE) != O_RDONLY && path.find(part_) != std::string::npos) {
      errno = EACCES;
      return -1;
    }
    return FileSystemWrapper::Open(path, flags, mode);
  }

 private:
  std::string part_;
};

// An index that falls short of the count cannot be looked at again under
// the lock when the area cannot be written: it is named, never read as an
// area with fewer messages. A sound one still opens for reading.
TEST_F(SquishTest, AShortIndexOfAnAreaThatCannotBeWrittenIsNamed) {
  MakeThree();
  const std::string sqi = Sqi();
  for (const char* file : {"area.sqd", "area.sqi"}) {
    SCOPED_TRACE(file);
    NoWritingTo readOnly(fs, file);
    dir.Write("sq/area.sqi", sqi);
    OpenedArea sound = OpenMessageArea(readOnly, Base(), kEcho, OpenMode::kExisting, LockRetry{2, 10});
    ASSERT_NE(sound.area, nullptr);
    EXPECT_EQ(High(*sound.area), 3);
    sound.area.reset();

    dir.Write("sq/area.sqi", sqi.substr(0, 12));
    OpenedArea shortened = OpenMessageArea(readOnly, Base(), kEcho, OpenMode::kExisting, LockRetry{2, 10});
    EXPECT_EQ(shortened.area, nullptr);
    EXPECT_TRUE(Unusable(shortened.status));
    const std::string& why = shortened.status.reason();
    EXPECT_NE(why.find("its .sqi holds 1 of the 3 index records"), std::string::npos) << why;
    EXPECT_NE(why.find(std::string("cannot be written: ") + file), std::string::npos) << why;
  }
}

TEST_F(SquishTest, IdCounterZeroIsNotUsed) {
  auto a = Open(OpenMode::kCreate);
  ASSERT_NE(a, nullptr);
  a.reset();
  std::string sqd = Sqd();
  Put32(sqd, 20, 0);
  dir.Write("sq/area.sqd", sqd);
  a = Open();
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(Post(*a, MakeHeader("a", "b", "c"), "t"));
  a.reset();
  EXPECT_EQ(Sqd(), sqd);
  EXPECT_EQ(Sqi(), "");
}

// Another program reserves a record (offset 0) with a base header write and
// fills in its offset later without touching the base header again.
TEST_F(SquishTest, ReservedRecordFilledInLaterIsSeen) {
  MakeThree();
  auto a = Open();
  ASSERT_EQ(High(*a), 3);
  std::string sqd = Sqd(), sqi = Sqi(), reserved = sqi;
  Put32(reserved, 24, 0);
  Put32(sqd, 16, 2);  // some base header change of the other program
  dir.Write("sq/area.sqd", sqd);
  dir.Write("sq/area.sqi", reserved);
  EXPECT_EQ(High(*a), 3);
  EXPECT_FALSE(ReadMessage(*a, 3).ok);
  EXPECT_FALSE(Post(*a, MakeHeader("a", "b", "c"), "t"));
  EXPECT_EQ(Sqi(), reserved);

  dir.Write("sq/area.sqi", sqi);  // the record filled in
  EXPECT_EQ(ReadMessage(*a, 3).text, "text to John Smith\r");
  ASSERT_TRUE(Post(*a, MakeHeader("a", "b", "c"), "t"));
  EXPECT_EQ(High(*a), 4);
  EXPECT_EQ(a->NumberToId(4), 4u);
  a.reset();
}

TEST_F(SquishTest, HalfAreaIsNeitherOpenedNorCreated) {
  dir.Write("sq/area.sqd", std::string(256, '\0'));
  EXPECT_EQ(Open(), nullptr);
  EXPECT_EQ(Open(OpenMode::kCreate), nullptr);
  EXPECT_FALSE(dir.Exists("sq/area.sqi"));
}

// A write cut off at each of its steps (as if the process were killed)
// leaves the old messages readable and the base writable again.
TEST_F(SquishTest, InterruptedAppendLeavesTheAreaIntact) {
  for (long k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    MakeThreeAfresh();
    auto a = Open();
    fs.FailFrom(FileOp::kWrite, k);
    bool posted = Post(*a, MakeHeader("a", "b", "c"), "new\r");
    fs.FailFrom(FileOp::kWrite, -1);
    a.reset();
    EXPECT_EQ(posted, k == 4);  // an append is four writes

    a = Open();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(High(*a), posted ? 4 : 3);
    EXPECT_EQ(ReadMessage(*a, 1).text, "text to All\r");
    EXPECT_EQ(ReadMessage(*a, 3).text, "text to John Smith\r");
    ASSERT_TRUE(Post(*a, MakeHeader("a", "b", "c"), "later\r"));
    EXPECT_EQ(ReadMessage(*a, posted ? 5 : 4).text, "later\r");
    EXPECT_EQ(a->NumberToId(posted ? 5 : 4), posted ? 5u : 4u);
    a.reset();
  }
}

TEST_F(SquishTest, LockHeldByAnotherProgramMakesWritesFail) {
  fs.leases = false;  // the byte lock alone, as where the system gives no lease
  MakeThree();
  auto a = Open();
  // Another program's lock: an open-file-description lock on its own descriptor.
  int fd = open((dir / "sq/area.sqd").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(squish::TryLockByte0(fs, fd).ok());
  EXPECT_EQ(High(*a), 3);  // reading goes on
  EXPECT_EQ(ReadMessage(*a, 2).text, "text to Sysop\r");
  EXPECT_FALSE(Post(*a, MakeHeader("a", "b", "c"), "t"));
  squish::UnlockByte0(fs, fd);
  EXPECT_TRUE(Post(*a, MakeHeader("a", "b", "c"), "t"));
  close(fd);
  a.reset();
}

// The parts of one message appended under one lock: the same bytes as
// appended one lock each, and nobody else gets the lock in between.
TEST_F(SquishTest, AppendsUnderOneLockWriteTheSameBytes) {
  fs.leases = false;  // the byte lock alone, as where the system gives no lease
  auto postParts = [&](bool hold) {
    MakeThreeAfresh();
    auto a = Open();
    ASSERT_NE(a, nullptr);
    int fd = open((dir / "sq/area.sqd").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    if (hold) {
      ASSERT_TRUE(a->BeginAppends());
    }
    for (const char* part : {"part 1\r", "part 2\r", "part 3\r"}) {
      MessageHeader h = MakeHeader("Kelto", "All", part);
      h.arrived = h.written;
      ASSERT_TRUE(Post(*a, h, part));
      EXPECT_EQ(squish::TryLockByte0(fs, fd).ok(), !hold) << part;
      squish::UnlockByte0(fs, fd);
    }
    a->EndAppends();
    EXPECT_TRUE(squish::TryLockByte0(fs, fd).ok());
    squish::UnlockByte0(fs, fd);
    close(fd);
  };
  postParts(false);
  const std::string sqd = Sqd(), sqi = Sqi();
  postParts(true);
  EXPECT_EQ(Sqd(), sqd);
  EXPECT_EQ(Sqi(), sqi);
}

TEST_F(SquishTest, FailedAppendEndsTheHoldAndTheNextChecksAfresh) {
  fs.leases = false;  // the byte lock alone, as where the system gives no lease
  MakeThree();
  auto a = Open();
  int fd = open((dir / "sq/area.sqd").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(a->BeginAppends());
  fs.FailFrom(FileOp::kWrite, 1);  // the frame goes out, its index record does not
  EXPECT_FALSE(Post(*a, MakeHeader("a", "b", "c"), "lost\r"));
  fs.FailFrom(FileOp::kWrite, -1);
  EXPECT_TRUE(squish::TryLockByte0(fs, fd).ok());  // the hold is over
  EXPECT_FALSE(Post(*a, MakeHeader("a", "b", "c"), "t"));  // locked by the other
  squish::UnlockByte0(fs, fd);
  ASSERT_TRUE(Post(*a, MakeHeader("a", "b", "c"), "after\r"));
  EXPECT_EQ(High(*a), 4);
  EXPECT_EQ(ReadMessage(*a, 4).text, "after\r");

  // A hold asked for while another program has the lock is refused, and
  // appends fail as they always did.
  ASSERT_TRUE(squish::TryLockByte0(fs, fd).ok());
  EXPECT_FALSE(a->BeginAppends());
  EXPECT_FALSE(Post(*a, MakeHeader("a", "b", "c"), "t"));
  squish::UnlockByte0(fs, fd);
  EXPECT_TRUE(Post(*a, MakeHeader("a", "b", "c"), "t"));
  a->EndAppends();
  close(fd);
  a.reset();
}

// Another program deletes message 2 while we hold the area open: its frame
// goes to the free chain and later messages move up one number.
TEST_F(SquishTest, MessageDeletedByAnotherProgramIsNoticed) {
  MakeThree();
  auto a = Open();
  ASSERT_EQ(High(*a), 3);
  std::string sqd = Sqd(), sqi = Sqi();
  uint32_t f1 = Get32(sqi, 0), f2 = Get32(sqi, 12), f3 = Get32(sqi, 24);
  Put32(sqd, f1 + 4, f3);  // chain 1 -> 3
  Put32(sqd, f3 + 8, f1);
  Put32(sqd, f2 + 4, 0);   // frame 2 alone on the free chain
  Put32(sqd, f2 + 8, 0);
  Put16(sqd, f2 + 24, 1);
  Put32(sqd, 4, 2);
  Put32(sqd, 8, 2);
  Put32(sqd, 112, f2);
  Put32(sqd, 116, f2);
  dir.Write("sq/area.sqd", sqd);
  dir.Write("sq/area.sqi", sqi.substr(0, 12) + sqi.substr(24));

  ReadBack r = ReadMessage(*a, 2);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.hdr.to, "John Smith");
  EXPECT_EQ(a->NumberToId(2), 3u);
  EXPECT_EQ(High(*a), 2);
  EXPECT_EQ(a->IdToNumber(2, IdMatch::kNext), 2u);
  ASSERT_TRUE(Post(*a, MakeHeader("a", "b", "c"), "t"));  // the free frame stays free
  EXPECT_EQ(Get32(Sqd(), 112), f2);
  a.reset();
}

TEST_F(SquishTest, AreaReplacedByThePackerIsReopened) {
  MakeThree();
  auto a = Open();
  ASSERT_EQ(High(*a), 3);
  // The packer writes a new data file and renames it over the old one.
  std::string sqd = Sqd();
  dir.Write("sq/area.new", sqd);
  ASSERT_EQ(rename((dir / "sq/area.new").c_str(), (dir / "sq/area.sqd").c_str()), 0);
  ASSERT_TRUE(Post(*a, MakeHeader("a", "b", "c"), "after pack\r"));
  a.reset();
  a = Open();
  EXPECT_EQ(High(*a), 4);
  EXPECT_EQ(ReadMessage(*a, 4).text, "after pack\r");
  a.reset();
}

// A three-message area whose index (or base header) another hand has
// broken: opening it under the lock, which nobody else holds, names what
// is wrong; nothing is written, create mode makes nothing over it.
TEST_F(SquishTest, IndexDamageIsNamedAndNothingIsWritten) {
  struct Case {
    const char* name;
    std::function<void(std::string& sqd, std::string& sqi)> damage;
    const char* reason;
  } cases[] = {
      {"zero record in the middle", [](std::string&, std::string& i) { i.replace(12, 12, std::string(12, '\0')); },
       "index record 2 of 3 is blank"},
      {"blank record as a batch leaves it",
       [](std::string&, std::string& i) { i.replace(12, 12, std::string(12, '\xff')); Put32(i, 12, 0); },
       "index record 2 of 3 is blank"},
      {"record out of order", [](std::string&, std::string& i) { Put32(i, 16, 7); },
       "index record 3 of 3 is out of order"},
      {"count above the index", [](std::string& d, std::string&) { Put32(d, 4, 4); Put32(d, 8, 4); Put32(d, 20, 5); },
       "its .sqi holds 3 of the 4 index records its base header counts"},
      {"emptied .sqi", [](std::string&, std::string& i) { i.clear(); },
       "its .sqi holds 0 of the 3 index records its base header counts"},
      {"cut inside a record", [](std::string&, std::string& i) { i.resize(30); },
       "its .sqi holds 2 of the 3 index records its base header counts"},
      {"damage past a reserved record",
       [](std::string&, std::string& i) { Put32(i, 12, 0); Put32(i, 20, 0xFFFFFFFF); Put32(i, 28, 1); },
       "index record 3 of 3 is out of order"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeThreeAfresh();
    std::string sqd = Sqd(), sqi = Sqi();
    c.damage(sqd, sqi);
    WriteBase(sqd, sqi);
    OpenedArea opened = OpenMessageArea(fs, Base(), kEcho, OpenMode::kExisting, LockRetry{2, 10});
    EXPECT_EQ(opened.area, nullptr);
    EXPECT_TRUE(Unusable(opened.status));
    EXPECT_EQ(opened.status.reason(), c.reason);
    opened = OpenMessageArea(fs, Base(), kEcho, OpenMode::kCreate, LockRetry{2, 10});
    EXPECT_EQ(opened.area, nullptr);
    EXPECT_EQ(Sqd(), sqd);
    EXPECT_EQ(Sqi(), sqi);
  }
}

// While another program holds the lock, a short index may be its batch:
// the area is neither judged nor read, and the lock is named.
TEST_F(SquishTest, ShortIndexUnderAnotherProgramsLockIsNotJudged) {
  MakeThree();
  std::string sqi = Sqi();
  sqi.replace(24, 12, std::string(12, '\0'));  // a batch's next record, not on disk yet
  dir.Write("sq/area.sqi", sqi);
  int fd = open((dir / "sq/area.sqd").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(squish::TryLockByte0(fs, fd).ok());
  OpenedArea opened = OpenMessageArea(fs, Base(), kEcho, OpenMode::kExisting, LockRetry{3, 10});
  EXPECT_EQ(opened.area, nullptr);
  EXPECT_FALSE(Unusable(opened.status));
  EXPECT_TRUE(opened.status.timedOut());
  EXPECT_FALSE(opened.status.busy());
  EXPECT_EQ(opened.status.reason(), "is locked by another program (gave up after 0 s)");
  squish::UnlockByte0(fs, fd);
  close(fd);
  opened = OpenMessageArea(fs, Base(), kEcho, OpenMode::kExisting, LockRetry{3, 10});
  EXPECT_TRUE(Unusable(opened.status));
  EXPECT_EQ(opened.status.reason(), "index record 3 of 3 is blank");
}

// Another program that saves a message reserves its record (offset 0, hash
// 0xFFFFFFFF, a good id) and fills it in after writing the message. The
// file system finishes that writer's save at the k-th index read, or never.
class FinishingWriter : public PosixFileSystem {
 public:
  FinishingWriter(std::string sqiPath, std::string filled, int at)
      : sqiPath_(std::move(sqiPath)), filled_(std::move(filled)), left_(at) {}
  ssize_t ReadAt(int fd, void* buf, size_t n, uint64_t off) override {
    if (left_ >= 0 && left_-- == 0) {
      int w = open(sqiPath_.c_str(), O_WRONLY);
      if (w >= 0) {
        EXPECT_EQ(pwrite(w, filled_.data(), filled_.size(), 0), static_cast<ssize_t>(filled_.size()));
        close(w);
      }
    }
    return PosixFileSystem::ReadAt(fd, buf, n, off);
  }

 private:
  std::string sqiPath_, filled_;
  int left_;
};

TEST_F(SquishTest, RecordReservedByAWriterIsWaitedForThenLeftAlone) {
  MakeThree();
  const std::string sqd = Sqd(), filled = Sqi();
  std::string reserved = filled;
  Put32(reserved, 24, 0);
  Put32(reserved, 32, 0xFFFFFFFF);
  struct Case {
    const char* name;
    int finishAt;  // index read at which the writer is done; -1 never
    bool opens;
  } cases[] = {{"writer done during the wait", 8, true}, {"writer not done", -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("sq/area.sqi", reserved);
    FinishingWriter writer(dir / "sq/area.sqi", filled, c.finishAt);
    OpenedArea opened = OpenMessageArea(writer, Base(), kEcho, OpenMode::kExisting, LockRetry{20, 1});
    EXPECT_EQ(opened.area != nullptr, c.opens);
    EXPECT_FALSE(Unusable(opened.status));
    if (opened.area) {
      EXPECT_EQ(High(*opened.area), 3);
      EXPECT_EQ(ReadMessage(*opened.area, 3).text, "text to John Smith\r");
    } else {
      EXPECT_TRUE(opened.status.busy());
      EXPECT_FALSE(opened.status.timedOut());
      EXPECT_EQ(opened.status.reason(), "has a message that another program is still writing");
    }
    EXPECT_EQ(Sqd(), sqd);
  }
}

// The id counter must never reach 0xFFFFFFFF, which the other programs'
// library refuses: the last id it hands out is 0xFFFFFFFD.
TEST_F(SquishTest, TheIdCounterStopsBeforeTheValueOthersRefuse) {
  struct Case {
    uint32_t uid;
    bool posted;
  } cases[] = {{0xFFFFFFFD, true}, {0xFFFFFFFE, false}, {0xFFFFFFFF, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uid);
    MakeThreeAfresh();
    std::string sqd = Sqd();
    Put32(sqd, 20, c.uid);
    dir.Write("sq/area.sqd", sqd);
    const std::string sqi = Sqi();
    auto a = Open();
    ASSERT_NE(a, nullptr);
    MsgResult<uint32_t> r = a->Append(MakeHeader("a", "b", "c"), "", "t");
    EXPECT_EQ(r.ok(), c.posted);
    if (c.posted) {
      EXPECT_EQ(Get32(Sqd(), 20), 0xFFFFFFFEu);
      EXPECT_EQ(a->NumberToId(4), 0xFFFFFFFDu);
      r = a->Append(MakeHeader("a", "b", "c"), "", "t");
      EXPECT_FALSE(r.ok());
      EXPECT_EQ(r.status.reason(), "has no message id left (its id counter is at 4294967294); not written to");
    } else {
      EXPECT_EQ(r.status.reason(), "has no message id left (its id counter is at " + std::to_string(c.uid) +
                                       "); not written to");
      EXPECT_EQ(Sqd(), sqd);
      EXPECT_EQ(Sqi(), sqi);
    }
    a.reset();
  }
}

// A file of the pair that is there but no regular file is damage, named
// as what it is, never a missing file or an empty area; nothing is made.
TEST_F(SquishTest, AFileOfThePairThatIsNoRegularFileIsNamed) {
  struct Kind {
    const char* name;
    std::function<bool(const std::string&)> make;
    const char* is;
  } kinds[] = {
      {"FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }, "a FIFO"},
      {"directory", [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0; }, "a directory"},
      {"link loop", [](const std::string& p) { return symlink(p.c_str(), p.c_str()) == 0; }, "a symbolic link loop"},
  };
  for (const char* ext : {".sqd", ".sqi"}) {
    for (const Kind& k : kinds) {
      SCOPED_TRACE(std::string(ext) + " " + k.name);
      std::filesystem::remove_all(dir / "sq");
      MakeThree();
      const std::string path = dir / (std::string("sq/area") + ext);
      const std::string other = std::string(ext) == ".sqd" ? "sq/area.sqi" : "sq/area.sqd";
      const std::string kept = dir.Read(other);
      ASSERT_EQ(std::remove(path.c_str()), 0);
      ASSERT_TRUE(k.make(path));
      for (OpenMode mode : {OpenMode::kExisting, OpenMode::kCreate}) {
        OpenedArea opened = OpenMessageArea(fs, Base(), kEcho, mode, LockRetry{2, 10});
        EXPECT_EQ(opened.area, nullptr);
        EXPECT_TRUE(Unusable(opened.status));
        EXPECT_EQ(opened.status.reason(), std::string("its ") + ext + " file is " + k.is);
      }
      EXPECT_EQ(dir.Read(other), kept);
    }
  }
  // A file of the pair that the file system cannot look at (a directory
  // above that may not be searched), or a link to nothing, is named with
  // the reason, never taken as missing.
  for (const char* ext : {".sqd", ".sqi"}) {
    SCOPED_TRACE(ext);
    std::filesystem::remove_all(dir / "sq");
    MakeThree();
    const std::string sqd = dir.Read("sq/area.sqd"), sqi = dir.Read("sq/area.sqi");
    FaultyFileSystem faulty;
    faulty.FailPath(FileOp::kLookUp, std::string("area") + ext, EACCES);
    for (OpenMode mode : {OpenMode::kExisting, OpenMode::kCreate}) {
      OpenedArea opened = OpenMessageArea(faulty, Base(), kEcho, mode, LockRetry{2, 10});
      EXPECT_EQ(opened.area, nullptr);
      EXPECT_TRUE(Unusable(opened.status));
      EXPECT_EQ(opened.status.reason(), std::string("its ") + ext + " file is not to be looked at (Permission denied)");
    }
    const std::string path = dir / (std::string("sq/area") + ext);
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_EQ(symlink("gone", path.c_str()), 0);
    OpenedArea opened = OpenMessageArea(fs, Base(), kEcho, OpenMode::kCreate, LockRetry{2, 10});
    EXPECT_EQ(opened.area, nullptr);
    EXPECT_EQ(opened.status.reason(), std::string("its ") + ext + " file is not to be looked at (No such file or directory)");
    EXPECT_EQ(dir.Read(std::string("sq/area") + (std::string(ext) == ".sqd" ? ".sqi" : ".sqd")),
              std::string(ext) == ".sqd" ? sqi : sqd);
  }
}

// The lock's wait follows --wait, never longer than the usual five
// seconds, and names itself in whole seconds.
TEST(LockRetryTest, TheWaitFollowsTheRunsWait) {
  struct Case {
    int waitSeconds;
    int tries, delayMs, seconds;
  } cases[] = {{0, 1, 500, 0}, {-3, 1, 500, 0}, {2, 5, 500, 2}, {5, 11, 500, 5}, {300, 11, 500, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.waitSeconds);
    const LockRetry r = LockRetryWithin(c.waitSeconds);
    EXPECT_EQ(r.tries, c.tries);
    EXPECT_EQ(r.delayMs, c.delayMs);
    EXPECT_EQ(r.seconds(), c.seconds);
  }
  EXPECT_EQ(LockRetry{}.seconds(), 5);
}

// A lock another program keeps through a whole wait is named; the area's
// later updates in the same run try once each, so that together they wait
// no longer than the one wait.
TEST_F(SquishTest, ALockKeptThroughTheWaitIsNamedAndNotWaitedForAgain) {
  fs.leases = false;  // the byte lock alone, as where the system gives no lease
  MakeThree();
  auto a = OpenMessageArea(fs, Base(), kEcho, OpenMode::kExisting, LockRetry{4, 1}).area;
  ASSERT_NE(a, nullptr);
  int fd = open((dir / "sq/area.sqd").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(squish::TryLockByte0(fs, fd).ok());
  const long before = fs.Calls(FileOp::kLock);
  MsgResult<uint32_t> r = a->Append(MakeHeader("a", "b", "c"), "", "t");
  EXPECT_EQ(r.failed, MsgStep::kOpenMsg);
  EXPECT_EQ(r.status.reason(), "is locked by another program (gave up after 0 s)");
  EXPECT_EQ(fs.Calls(FileOp::kLock) - before, 4);
  MsgResult<StoredHeader> h = a->ReadHeader(1);
  ASSERT_TRUE(h.ok());
  h.value.header.attr |= kAttrReceived;
  MsgResult<> marked = a->RewriteHeader(h.value.id, h.value.header);
  EXPECT_EQ(marked.failed, MsgStep::kWriteMsg);
  EXPECT_EQ(marked.status.reason(), "is locked by another program (gave up after 0 s)");
  EXPECT_EQ(fs.Calls(FileOp::kLock) - before, 5);
  squish::UnlockByte0(fs, fd);
  close(fd);
  EXPECT_TRUE(Post(*a, MakeHeader("a", "b", "c"), "t"));
  a.reset();
}

// The waits for a lock and the time a message is stamped with come from the
// file system the area is opened through, in both formats.
TEST_F(SquishTest, WaitsAndStampsComeFromTheSeam) {
  fs.leases = false;
  MakeThree();
  fs.skipWaits = true;
  fs.now = 1700000000;  // 14 Nov 2023 22:13:20 UTC
  auto a = OpenMessageArea(fs, Base(), kEcho, OpenMode::kExisting, LockRetry{4, 1000}).area;
  ASSERT_NE(a, nullptr);
  int fd = open((dir / "sq/area.sqd").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(squish::TryLockByte0(fs, fd).ok());
  EXPECT_FALSE(a->Append(MakeHeader("a", "b", "c"), "", "t").ok());
  EXPECT_EQ(fs.slept, 3000);  // three pauses between four tries
  squish::UnlockByte0(fs, fd);
  close(fd);
  a.reset();

  const DosStamp stamp = TimeToDos(*fs.now);
  ASSERT_EQ(stamp.date, 0x576E);  // 14 Nov 2023
  ASSERT_EQ(stamp.time, 0xB1AA);  // 22:13:20
  const std::string msgDir = dir / "msg";
  for (const auto& [where, type] : {std::pair{Base(), kEcho}, std::pair{msgDir, AreaType{AreaFormat::kMsg, true}}}) {
    SCOPED_TRACE(where);
    auto area = OpenMessageArea(fs, where, type, OpenMode::kCreate, LockRetry{2, 10}).area;
    ASSERT_NE(area, nullptr);
    MessageHeader h = MakeHeader("a", "b", "undated");
    h.written = {};
    MsgResult<uint32_t> id = area->Append(h, "", "t\r");
    ASSERT_TRUE(id.ok());
    const std::optional<uint32_t> high = area->HighMessage();
    ASSERT_TRUE(high.has_value());
    MsgResult<StoredHeader> back = area->ReadHeader(*high);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value.header.written.date, stamp.date);
    EXPECT_EQ(back.value.header.written.time, stamp.time);
    EXPECT_EQ(back.value.header.ftsDate, "14 Nov 23  22:13:20");
    if (type.format == AreaFormat::kSquish) {
      EXPECT_EQ(back.value.header.arrived.date, stamp.date);
      EXPECT_EQ(back.value.header.arrived.time, stamp.time);
    }
    EXPECT_TRUE(area->Close());
  }
}

// A creation that fails at any of its steps leaves no file behind: neither
// the temporary .sqd nor a half pair.
TEST(SquishCreate, AFailedStepLeavesNothing) {
  struct Case {
    const char* name;
    FileOp op;
    const char* part;
  } cases[] = {{"writing the header", FileOp::kWrite, ""},
               {"closing the temporary file", FileOp::kClose, ".tmp"},
               {"renaming it into place", FileOp::kRename, ""},
               {"creating the .sqi", FileOp::kOpen, ".sqi"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    FaultyFileSystem fs;
    fs.FailPath(c.op, c.part, EIO);
    OpenedArea opened = OpenMessageArea(fs, dir / "sq/area", kEcho, OpenMode::kCreate);
    EXPECT_EQ(opened.area, nullptr);
    EXPECT_FALSE(Unusable(opened.status));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "sq"));
  }
}

// A lone .sqd as a creation cut short after its rename leaves it is no
// area yet: opened to write, it is completed; anything else alone is damage.
TEST(SquishCreate, ALoneFreshDataFileIsCompleted) {
  TempDir dir;
  FaultyFileSystem fs;
  {
    OpenedArea made = OpenMessageArea(fs, dir / "sq/area", kEcho, OpenMode::kCreate);
    ASSERT_NE(made.area, nullptr);
  }
  const std::string fresh = dir.Read("sq/area.sqd");
  ASSERT_EQ(std::remove((dir / "sq/area.sqi").c_str()), 0);
  OpenedArea opened = OpenMessageArea(fs, dir / "sq/area", kEcho, OpenMode::kExisting);
  EXPECT_EQ(opened.area, nullptr);
  EXPECT_FALSE(Unusable(opened.status));
  EXPECT_FALSE(dir.Exists("sq/area.sqi"));
  opened = OpenMessageArea(fs, dir / "sq/area", kEcho, OpenMode::kCreate);
  ASSERT_NE(opened.area, nullptr);
  EXPECT_TRUE(Post(*opened.area, MakeHeader("a", "b", "c"), "t"));
  opened.area.reset();
  EXPECT_EQ(dir.Read("sq/area.sqi").size(), 12u);

  std::string used = fresh;
  Put32(used, 20, 2);  // an id counter moved on: some program used it
  Put32(used, 4, 1);
  Put32(used, 8, 1);
  dir.Write("sq/area.sqd", used);
  ASSERT_EQ(std::remove((dir / "sq/area.sqi").c_str()), 0);
  opened = OpenMessageArea(fs, dir / "sq/area", kEcho, OpenMode::kCreate);
  EXPECT_EQ(opened.area, nullptr);
  EXPECT_TRUE(Unusable(opened.status));
  EXPECT_EQ(opened.status.reason(), "its .sqi file is missing");
  EXPECT_FALSE(dir.Exists("sq/area.sqi"));
}

// Every message of the area, in order, by recipient; and whether the base
// is whole (a new message can be appended, which checks the chain and the
// free chain against the index).
std::vector<std::string> Recipients(FileSystem& fs, const std::string& base, bool* whole) {
  std::vector<std::string> to;
  auto a = OpenMessageArea(fs, base, AreaType{AreaFormat::kSquish, true}, OpenMode::kExisting).area;
  if (!a) return to;
  const int64_t high = High(*a);
  for (int64_t n = 1; n <= high; ++n) to.push_back(ReadMessage(*a, static_cast<uint32_t>(n)).hdr.to);
  *whole = Post(*a, MakeHeader("check", "check", "check"), "t");
  return to;
}

// Another program (the library's way) that opened the area before Kelto's
// append: Kelto's append waits for the file to be closed and, when the
// wait runs out, is refused; nothing of either is lost.
TEST_F(SquishTest, AnAppendWaitsWhileAnotherProgramHasTheBaseOpen) {
  MakeThree();
  auto a = OpenMessageArea(fs, Base(), kEcho, OpenMode::kExisting, LockRetry{3, 1}).area;
  ASSERT_NE(a, nullptr);
  const std::string sqd = Sqd();
  // The other program, in a process of its own: it opens the area (reading
  // the count, 3), says so, and goes on to lock and write when told.
  int opened[2], go[2];
  ASSERT_EQ(pipe(opened), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t peer = fork();
  if (peer == 0) {
    SquishPeer p;
    const bool open = p.Open(Base());
    char c = open ? 'o' : 'x';
    if (write(opened[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(2);
    _exit(open && p.Lock(50, 20) && p.Write("peer", "s", "theirs\r") ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(read(opened[0], &c, 1), 1);
  ASSERT_EQ(c, 'o');
  MsgResult<uint32_t> r = a->Append(MakeHeader("Kelto", "first", "s"), "", "ours\r");
  EXPECT_EQ(r.failed, MsgStep::kOpenMsg);
  EXPECT_EQ(r.status.reason(), "is open in another program (gave up after 0 s)");
  EXPECT_TRUE(Sqd() == sqd);
  ASSERT_EQ(write(go[1], "g", 1), 1);
  int status = -1;
  ASSERT_EQ(waitpid(peer, &status, 0), peer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {opened[0], opened[1], go[0], go[1]}) close(fd);
  ASSERT_TRUE(Post(*a, MakeHeader("Kelto", "second", "s"), "ours\r"));
  a.reset();
  bool whole = false;
  EXPECT_EQ(Recipients(fs, Base(), &whole),
            (std::vector<std::string>{"All", "Sysop", "John Smith", "peer", "second"}));
  EXPECT_TRUE(whole);
}

// The same program opening the area while Kelto appends: its open waits
// for Kelto's lease, so it reads the base header with Kelto's message in
// it. The file system hands the other program's start to Kelto's first
// write, and waits until the kernel says the open is waiting.
class PeerAtFirstWrite : public FaultyFileSystem {
 public:
  explicit PeerAtFirstWrite(std::string base) : base_(std::move(base)) {}
  Result<size_t> WriteAt(int fd, const void* buf, size_t n, uint64_t off) override {
    if (peer_ < 0) Start(fd);
    return FaultyFileSystem::WriteAt(fd, buf, n, off);
  }
  pid_t peer() const { return peer_; }
  bool waited() const { return waited_; }

 private:
  // Starts the other program, then waits until its open waits (a lease
  // break is pending) or until it says it has opened the area and read it.
  void Start(int fd) {
    const bool leased = fcntl(fd, F_GETLEASE) == F_WRLCK;
    int opened[2];
    if (pipe(opened) != 0) return;
    peer_ = fork();
    if (peer_ == 0) {
      SquishPeer p;
      const bool open = p.Open(base_);
      if (write(opened[1], "o", 1) != 1) _exit(2);
      _exit(open && p.Lock(50, 20) && p.Write("peer", "s", "theirs\r") ? 0 : 1);
    }
    struct pollfd said {opened[0], POLLIN, 0};
    for (int i = 0; i < 2000 && !waited_; ++i) {
      waited_ = leased && fcntl(fd, F_GETLEASE) == F_UNLCK;
      if (!waited_ && poll(&said, 1, 1) > 0) break;
    }
    close(opened[0]);
    close(opened[1]);
  }
  std::string base_;
  pid_t peer_ = -1;
  bool waited_ = false;
};

TEST_F(SquishTest, AnotherProgramsOpenWaitsForTheAppendUnderway) {
  MakeThree();
  PeerAtFirstWrite files(Base());
  auto a = OpenMessageArea(files, Base(), kEcho, OpenMode::kExisting, LockRetry{3, 1}).area;
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(Post(*a, MakeHeader("Kelto", "ours", "s"), "ours\r"));
  ASSERT_GT(files.peer(), 0);
  EXPECT_TRUE(files.waited());
  a.reset();
  int status = -1;
  ASSERT_EQ(waitpid(files.peer(), &status, 0), files.peer());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  bool whole = false;
  EXPECT_EQ(Recipients(fs, Base(), &whole), (std::vector<std::string>{"All", "Sysop", "John Smith", "ours", "peer"}));
  EXPECT_TRUE(whole);
}

}  // namespace
}  // namespace kelto::test
