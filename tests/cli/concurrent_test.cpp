// Two runs started together on the same BBS: the run lock lets one wait for
// the other, so 200 requests in a Squish and 200 in a *.MSG area get exactly
// one reply each, and the log's lines stay whole.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli/cli_util.h"
#include "support/bbs_builder.h"

namespace kelto::test {
namespace {

// Requests per area; with two areas the runs share 400 between them.
constexpr int kRequests = 200;

// "<mark> DD Mon HH:MM:SS KLTO <text>": a line no other run's line cut into.
bool IsWholeLogLine(const std::string& l) {
  // A pattern compared character by character: 9 is a digit, A a capital, a a small letter, and
  // the rest stands for itself. "* 05 Mar 12:30:00 KLTO End" fits. The m only holds the place of
  // the mark, which is checked against its own set; the text after the pattern is not checked.
  const std::string shape = "m 99 Aaa 99:99:99 KLTO ";
  // The length test comes first, so l[0] and the indexes in the loop exist.
  if (l.size() < shape.size() || std::string(" *#!-").find(l[0]) == std::string::npos) return false;
  for (size_t i = 1; i < shape.size(); ++i) {
    const char c = l[i], want = shape[i];
    const bool ok = want == '9' ? (c >= '0' && c <= '9')
                    : want == 'A' ? (c >= 'A' && c <= 'Z')
                    : want == 'a' ? (c >= 'a' && c <= 'z')
                                  : c == want;
    if (!ok) return false;
  }
  return true;
}

TEST(Concurrent, TwoRunsStartedTogetherAnswerEveryRequestOnce) {
  BbsBuilder bbs;
  bbs.AddArea("UTIL", "Utilities");
  bbs.AddFile({"UTIL.ZIP", 1234, 0, "Disk tools"});
  ASSERT_TRUE(bbs.Build());
  bbs.WriteControl(
      "findarea Squish\r\n  basename msg/find\r\n  msgtype squish\r\n  address 2:280/100\r\nend\r\n"
      "findarea MSG\r\n  basename msg/findmsg\r\n  address 2:280/100\r\nend\r\n");
  const std::vector<std::pair<std::string, AreaType>> areas = {
      {"msg/find", {AreaFormat::kSquish, true}}, {"msg/findmsg", {AreaFormat::kMsg, true}}};
  for (const auto& [path, type] : areas) {
    for (int i = 0; i < kRequests; ++i) {
      ASSERT_NE(bbs.Post(path, type, RequestHeader("User " + std::to_string(i), "util"), "", "Hi\r"), 0u);
    }
  }

  // The shell receives the kelto path as $0 and starts it twice in the background. Each $! is
  // saved before the next start replaces it, and the first status is saved before the second wait
  // overwrites $?. The name is qualified because a plain Run would find the member of
  // testing::Test.
  RunResult r = test::Run(bbs.dir.path(), "/bin/sh",
                    {"-c", "\"$0\" >/dev/null & a=$!; \"$0\" >/dev/null & b=$!; "
                           "wait $a; s=$?; wait $b; echo $s $?",
                     KELTO_BINARY});
  EXPECT_EQ(r.out, "0 0\n") << r.err;

  for (const auto& [path, type] : areas) {
    std::vector<StoredMessage> all = bbs.Messages(path, type).value_or(std::vector<StoredMessage>{});
    ASSERT_EQ(all.size(), 2u * kRequests) << path;
    std::map<std::string, int> replies;
    for (const StoredMessage& m : all) {
      // Requests are addressed to AllFix and replies to the one who asked, which tells the two
      // apart.
      if (m.header.to == "AllFix") {
        EXPECT_TRUE(m.header.attr & kAttrReceived) << path << " " << m.header.from;
      } else {
        ++replies[m.header.to];
      }
    }
    // 200 different names with one reply each rule out both a lost request and one answered twice.
    ASSERT_EQ(replies.size(), static_cast<size_t>(kRequests)) << path;
    for (const auto& [to, n] : replies) EXPECT_EQ(n, 1) << path << " " << to;
  }

  std::vector<std::string> log = LogLines(bbs.dir.Read("KELTO.LOG"));
  int requests = 0, runs = 0;
  for (const std::string& l : log) {
    EXPECT_TRUE(l.empty() || IsWholeLogLine(l)) << l;
    requests += l.find(" KLTO Request from ") != std::string::npos;
    runs += l.find(" KLTO End, Kelto v0.98") != std::string::npos;
  }
  // Each request is logged once over both runs together, so neither run took up one that the other
  // had handled.
  EXPECT_EQ(requests, 2 * kRequests);
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace kelto::test
