// The query a reply quotes is converted once, from the request's CHRS
// character set (CP437 without one) into the reply's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/dosdate.h"
#include "support/bbs_builder.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

// The second field is true for an echo area; the netmail test below passes false.
constexpr AreaType kSquishEcho{AreaFormat::kSquish, true};

class QuotedQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    bbs.AddArea(UtilArea());
    ASSERT_TRUE(bbs.Build());
  }
  BbsBuilder bbs;
};

TEST_F(QuotedQuery, FromTheRequestsCharsetIntoTheReplys) {
  // The CHRS literals are split after \x01 because C is a hex digit and would be read as part of
  // the escape. Byte values differ by set: ü is \x81 in CP437 but \xC3\xBC in UTF-8, and Latin-1
  // \xC4 (Ä) becomes \x8E in CP437.
  struct Case {
    const char* chrs;     // the request's control information
    std::string subject;  // as the requester's editor wrote it
    std::string quoted;   // in a CP437 reply
    std::string quotedUtf8;  // in a UTF-8 reply
  } cases[] = {
      {"\x01" "CHRS: UTF-8 4", "util b\xC3\xBCro", "util b\x81ro", "util b\xC3\xBCro"},
      {"\x01" "CHRS: LATIN-1 2", "util \xC4rger", "util \x8Erger", "util \xC3\x84rger"},
      {"", "util b\x81ro", "util b\x81ro", "util b\xC3\xBCro"},
      {"\x01" "CHRS: CP437 2", "util \x8Erger", "util \x8Erger", "util \xC3\x84rger"},
  };
  for (const char* charset : {"cp437", "utf-8"}) {
    SCOPED_TRACE(charset);
    // One area per reply charset, so the second pass does not count the first pass's messages.
    const std::string area = std::string("msg/find-") + charset;
    bbs.WriteControl("origin Keltora BBS\r\nmessagecharset " + std::string(charset) +
                     "\r\nfindarea Files\r\nbasename " + area + "\r\nmsgtype squish\r\naddress 2:280/100\r\nend\r\n");
    for (const Case& c : cases) {
      MessageHeader h = EchoRequestHeader("Joe User", c.subject);
      bbs.Post(area, kSquishEcho, h, c.chrs, "Find it\r");
    }
    RunResult r = bbs.Run();
    EXPECT_EQ(r.status, 0) << r.out;
    auto all = bbs.Messages(area, kSquishEcho).value_or(std::vector<StoredMessage>{});
    // Four requests and their four replies make 8. This must stop the test on a mismatch, since
    // the loop below indexes up to the last message.
    ASSERT_EQ(all.size(), 2 * std::size(cases));
    const bool utf8 = std::string(charset) == "utf-8";
    for (size_t k = 0; k < std::size(cases); ++k) {
      // Replies follow all the requests in request order, so the answer to case 1 is all[4 + 1].
      const std::string& text = all[std::size(cases) + k].text;
      const std::string quoted = utf8 ? cases[k].quotedUtf8 : cases[k].quoted;
      // rfind from position 0 succeeds only on a prefix. A second conversion would fail here:
      // \xC3\xBC taken as CP437 would come out as two box-drawing characters.
      EXPECT_EQ(text.rfind("Your request, '" + quoted + "' matches the following 1 files", 0), 0u)
          << k << ": " << text.substr(0, 60);
    }
  }
}

// A netmail request that found nothing quotes its query the same way.
TEST_F(QuotedQuery, ANetmailRequestThatFoundNothingToo) {
  constexpr AreaType kSquishNetmail{AreaFormat::kSquish, false};
  for (const char* charset : {"cp437", "utf-8"}) {
    SCOPED_TRACE(charset);
    const std::string area = std::string("msg/net-") + charset;
    bbs.WriteControl("origin Keltora BBS\r\nmessagecharset " + std::string(charset) + "\r\nnetmail " + area +
                     " squish\r\nnetmailrequests\r\nfindarea Files\r\nbasename msg/find\r\nmsgtype squish\r\n"
                     "address 2:280/100\r\nend\r\n");
    // The request goes into the netmail area itself, which netmailrequests has searched, and the
    // reply lands there too, as all[1].
    bbs.Post(area, kSquishNetmail, RequestHeader("Joe User", "zebra b\xC3\xBCro"), "\x01" "CHRS: UTF-8 4", "Find it\r");
    RunResult r = bbs.Run();
    EXPECT_EQ(r.status, 0) << r.out;
    auto all = bbs.Messages(area, kSquishNetmail).value_or(std::vector<StoredMessage>{});
    ASSERT_EQ(all.size(), 2u) << r.out;
    const std::string quoted = std::string(charset) == "utf-8" ? "zebra b\xC3\xBCro" : "zebra b\x81ro";
    EXPECT_EQ(all[1].text.rfind("Your request, '" + quoted + "' found nothing in our filebase:\r", 0), 0u)
        << all[1].text.substr(0, 60);
  }
}

}  // namespace
}  // namespace kelto::test
