// A FILEFIND echo end to end: requests written as the echo's users write
// them, against set-ups with and without the keywords of the echo's rules,
// the real kelto run over a small BBS, and where each reply went.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/dosdate.h"
#include "support/bbs_builder.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

constexpr AreaType kEcho{AreaFormat::kSquish, true};
constexpr AreaType kNetmail{AreaFormat::kSquish, false};
constexpr int32_t kDay = 86400;

struct Request {
  std::string subject = "util";
  std::string to = "AllFix";
  int32_t age = 60;  // seconds before now
};

// Where a request's answer went.
enum class Answer { kNone, kEcho, kNetmail };

class FileFindEcho : public ::testing::Test {
 protected:
  void SetUp() override {
    bbs.AddArea(BbsArea{{"UTIL", "files/util/", "", "Utilities", 0},
                        {{"UTIL.ZIP", 1234, 0, "", "", 'u'}, {"UTILITY.ARJ", 2048, 0, "", "utility.arj", 'u'}},
                        0,
                        "UTIL.ZIP     Disk tools, version 2\r\n"
                        "UTILITY.ARJ  Utility collection for the sysop\r\n"});
    bbs.AddArea(BbsArea{{"GAMES", "files/games/", "", "Games", 0},
                        {{"CHESS.ZIP", 500, 0, "", "", 'c'}},
                        0,
                        "CHESS.ZIP Chess against a modem player\r\n"});
    ASSERT_TRUE(bbs.Build());
  }

  // Kelto.Ctl: the top-level lines, then the find area with its own lines.
  void Configure(const std::string& top, const std::string& block) {
    bbs.WriteControl("origin Keltora BBS\r\nnetmail msg/netmail squish\r\n" + top +
                     "findarea Files\r\nbasename msg/find\r\nmsgtype squish\r\n" + block +
                     "address 2:280/100\r\nend\r\n");
  }

  void Post(const Request& r) {
    MessageHeader h;
    h.from = "Joe User";
    h.to = r.to;
    h.subject = r.subject;
    h.orig = {2, 280, 5, 0};
    h.dest = {2, 280, 100, 0};
    h.written = TimeToDos(Now() - r.age);
    ASSERT_NE(bbs.Post("msg/find", kEcho, h, "\x01MSGID: 2:280/5 12345678", "Please look.\r"), 0u);
  }

  // The replies the run wrote: those in the find area after the request,
  // and those in the netmail area.
  std::vector<StoredMessage> EchoReplies() const {
    std::vector<StoredMessage> all = bbs.Messages("msg/find", kEcho).value_or(std::vector<StoredMessage>{});
    if (!all.empty()) all.erase(all.begin());
    return all;
  }
  std::vector<StoredMessage> NetmailReplies() const {
    return bbs.Messages("msg/netmail", kNetmail).value_or(std::vector<StoredMessage>{});
  }
  bool RequestMarked() const {
    auto all = bbs.Messages("msg/find", kEcho).value_or(std::vector<StoredMessage>{});
    return !all.empty() && (all[0].header.attr & kAttrReceived) != 0;
  }

  bool LogHas(char mark, const std::string& text) const {
    for (const std::string& l : LogLines(bbs.dir.Read("KELTO.LOG"))) {
      if (IsLogLine(l, mark, text)) return true;
    }
    return false;
  }

  BbsBuilder bbs;
};

// The line of a reply that says what the request matched.
std::string IntroOf(const std::string& text) {
  const size_t at = text.find("Your request, '");
  if (at == std::string::npos) return "";
  return text.substr(at, text.find('\r', at) - at);
}

std::string Intro(const std::string& query, int files) {
  return "Your request, '" + query + "' matches the following " + std::to_string(files) +
         " files/descriptions in our filebase.";
}

struct RuleCase {
  const char* name;
  std::string top;    // top-level lines of Kelto.Ctl
  std::string block;  // the find area's own lines
  Request request;
  Answer answer;
  std::string intro;  // of the reply, when there is one
  std::vector<std::pair<char, std::string>> log = {};  // lines the log must hold
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class Rules : public FileFindEcho, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(Rules, EachRequestIsAnsweredWhereTheRulesSay) {
  const RuleCase& c = GetParam();
  Configure(c.top, c.block);
  Post(c.request);
  RunResult r = bbs.Run();
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(RequestMarked());
  const std::vector<StoredMessage> echo = EchoReplies();
  const std::vector<StoredMessage> net = NetmailReplies();
  EXPECT_EQ(echo.size(), c.answer == Answer::kEcho ? 1u : 0u);
  EXPECT_EQ(net.size(), c.answer == Answer::kNetmail ? 1u : 0u);
  if (c.answer == Answer::kEcho && !echo.empty()) {
    EXPECT_EQ(IntroOf(echo[0].text), c.intro);
  }
  if (c.answer == Answer::kNetmail && !net.empty()) {
    EXPECT_EQ(IntroOf(net[0].text), c.intro);
  }
  for (const auto& [mark, text] : c.log) EXPECT_TRUE(LogHas(mark, text)) << text;
}

const std::string kUtil2 = Intro("util", 2);

INSTANTIATE_TEST_SUITE_P(
    FileFind, Rules,
    ::testing::Values(
        RuleCase{"PlainRequest", "", "", {}, Answer::kEcho, kUtil2},
        RuleCase{"TwoCharactersWithoutRules", "", "", {"ut"}, Answer::kEcho, Intro("ut", 2)},
        RuleCase{"AreaMinsubsOverTheTopLevel", "minsubs 2\r\n", "minsubs 5\r\n", {}, Answer::kNone, ""},
        RuleCase{"AreaMinsubsUnderTheTopLevel", "minsubs 5\r\n", "minsubs 3\r\n", {}, Answer::kEcho, kUtil2},
        RuleCase{"AreaMinwild", "", "minwild 5\r\n", {"util*"}, Answer::kNone, ""},
        RuleCase{"AreaMaxfinds", "maxfinds 50\r\n", "maxfinds 1\r\n", {}, Answer::kEcho, Intro("util", 1),
                 {{'#', "Number of files matching : 1 [Maximum]"}}},
        RuleCase{"AreaMaxrequestage", "", "maxrequestage 10\r\n", {"util", "AllFix", 20 * kDay}, Answer::kNone,
                 "", {{'!', "Request too old"}}},
        RuleCase{"AreaMaxrequestageOverTheTopLevel", "maxrequestage 10\r\n", "maxrequestage 30\r\n",
                 {"util", "AllFix", 20 * kDay}, Answer::kEcho, kUtil2},
        RuleCase{"OldRequestWithoutRules", "", "", {"util", "AllFix", 400 * kDay}, Answer::kEcho, kUtil2},
        RuleCase{"StopWordDropped", "skipword the\r\n", "", {"The util"}, Answer::kEcho, Intro("The util", 2)},
        RuleCase{"StopWordOfTheArea", "", "skipword chess\r\n", {"chess util"}, Answer::kEcho,
                 Intro("chess util", 2)},
        RuleCase{"OnlyStopWords", "skipword the\r\nskipword util\r\n", "", {"the util"}, Answer::kNone, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelto::test
