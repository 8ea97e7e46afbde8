// A FILEFIND echo end to end: requests written as the echo's users write
// them, against set-ups with and without the keywords of the echo's rules,
// the real kelto run over a small BBS, and where each reply went.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/dosdate.h"
#include "common/file.h"
#include "support/bbs_builder.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

// The Squish format and the echo flag travel together in one value, so a test has to post and read
// an area with the same constant the control file describes with "squish". The two differ in the
// flag alone.
constexpr AreaType kEcho{AreaFormat::kSquish, true};
constexpr AreaType kNetmail{AreaFormat::kSquish, false};
// Seconds, to match the age field of a request. The longest age used is 400 days, 34,560,000
// seconds, well inside int32_t.
constexpr int32_t kDay = 86400;

// Defaults make a plain, valid and recent request, so a case names just what it changes: {} asks
// for "util", {"ut"} replaces the subject and leaves the addressee and the age. The fields are
// filled by position, so their order matters to the case tables.
struct Request {
  std::string subject = "util";
  std::string to = "AllFix";
  int32_t age = 60;  // seconds before now
};

// Where a request's answer went.
enum class Answer { kNone, kEcho, kNetmail };

// Fixture for a run against a small file base. A test sets up Kelto.Ctl, posts requests, runs the
// program and then reads the message areas and the log back from disk. Nothing is mocked: the
// checks see what the run left in the directory.
class FileFindEcho : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both files here match "util", "uti" and "ut", by name and also by UTILITY.ARJ's description.
    // That is where the count of 2 in the expected replies comes from, so a new file or
    // description with "ut" in it would shift those numbers.
    bbs.AddArea(BbsArea{{"UTIL", "files/util/", "", "Utilities", 0},
                        {{"UTIL.ZIP", 1234, 0, "", "", 'u'}, {"UTILITY.ARJ", 2048, 0, "", "utility.arj", 'u'}},
                        0,
                        "UTIL.ZIP     Disk tools, version 2\r\n"
                        "UTILITY.ARJ  Utility collection for the sysop\r\n"});
    // A single file that "util" does not match. A request for "chess" therefore finds 1, and a
    // "chess util" request still finds 2 when "chess" is dropped as a stop word.
    bbs.AddArea(BbsArea{{"GAMES", "files/games/", "", "Games", 0},
                        {{"CHESS.ZIP", 500, 0, "", "", 'c'}},
                        0,
                        "CHESS.ZIP Chess against a modem player\r\n"});
    // A fatal failure in SetUp keeps googletest from running the test body, so no test goes on
    // with a half-built BBS.
    ASSERT_TRUE(bbs.Build());
  }

  // Kelto.Ctl: the top-level lines, then the find area with its own lines.
  void Configure(const std::string& top, const std::string& block, bool netmailLine = true) {
    // The pieces are joined as they are, so every line in top and block must bring its own CR LF.
    // top lands before findarea and holds for the whole set-up; block lands between findarea and
    // end and belongs to that area. The same keyword in both places is how the override cases are
    // made.
    bbs.WriteControl(std::string("origin Keltora BBS\r\n") + (netmailLine ? "netmail msg/netmail squish\r\n" : "") + top +
                     "findarea Files\r\nbasename msg/find\r\nmsgtype squish\r\n" + block +
                     "address 2:280/100\r\nend\r\n");
    // Without a netmail line there is no area to prepare. NetmailReplies then falls back to an
    // empty list if the area cannot be read.
    if (!netmailLine) return;
    PosixFileSystem fs;
    // Opened in create mode and closed again before the run, so that the area is there for the
    // program and for a test that posts into it first.
    OpenedArea made = OpenMessageArea(fs, bbs.dir / "msg/netmail", kNetmail, OpenMode::kCreate);
    ASSERT_NE(made.area, nullptr) << made.status.reason();
    EXPECT_TRUE(made.area->Close());
  }

  // Writes a request into the find area. The sender's name is fixed because EchoReplies tells
  // requests from replies by it, and the MSGID is fixed because the REPLY checks look for that
  // very text. The body holds no search word of the tests, so a match has to come from the
  // subject.
  void Post(const Request& r) {
    MessageHeader h;
    h.from = "Joe User";
    h.to = r.to;
    h.subject = r.subject;
    h.orig = {2, 280, 5, 0};
    h.dest = {2, 280, 100, 0};
    h.written = TimeToDos(Now() - r.age);
    // The post returns 0 on failure. An ASSERT in a helper leaves only the helper, so the test
    // itself goes on and may report further failures after this one.
    ASSERT_NE(bbs.Post("msg/find", kEcho, h, "\x01MSGID: 2:280/5 12345678", "Please look.\r"), 0u);
  }

  // The replies the runs wrote: those in the find area (every message but
  // the requests), and those in the netmail area.
  std::vector<StoredMessage> EchoReplies() const {
    // An area that cannot be read counts as empty. Removing the requests keeps the order of the
    // rest, so back() on the result is the reply written last.
    std::vector<StoredMessage> all = bbs.Messages("msg/find", kEcho).value_or(std::vector<StoredMessage>{});
    std::erase_if(all, [](const StoredMessage& m) { return m.header.from == "Joe User"; });
    return all;
  }
  // Unlike EchoReplies this filters nothing. Tests that post requests into the netmail area find
  // their own request at index 0 and the replies from index 1 on.
  std::vector<StoredMessage> NetmailReplies() const {
    return bbs.Messages("msg/netmail", kNetmail).value_or(std::vector<StoredMessage>{});
  }
  // Looks at the first message alone, which is the request as long as the test posted it into an
  // empty area. An empty or unreadable area gives false.
  bool RequestMarked() const {
    auto all = bbs.Messages("msg/find", kEcho).value_or(std::vector<StoredMessage>{});
    return !all.empty() && (all[0].header.attr & kAttrReceived) != 0;
  }

  // Reads the log afresh on each call, so it can be asked after any run. It covers the whole log
  // of the test, not just the lines of the last run.
  bool LogHas(char mark, const std::string& text) const {
    for (const std::string& l : LogLines(bbs.dir.Read("KELTO.LOG"))) {
      if (IsLogLine(l, mark, text)) return true;
    }
    return false;
  }

  // Googletest makes a new fixture object for each test and each parameter, so areas, log and
  // control file are not shared between tests. Inside one test they pile up from run to run, which
  // is why the looping tests count before they post.
  BbsBuilder bbs;
};

// The line of a reply that says what the request matched.
std::string IntroOf(const std::string& text) {
  // Message lines end in a bare CR, and the result stops before it. If no CR follows, the count
  // passed to substr is huge and is clamped to the end of the text. A reply without the line gives
  // an empty string, which fails the comparison with an expected intro.
  const size_t at = text.find("Your request, '");
  if (at == std::string::npos) return "";
  return text.substr(at, text.find('\r', at) - at);
}

// Builds the line IntroOf cuts out, so the two compare whole. The query is the subject as the user
// wrote it, with stop words and a leading "%" or "!" kept: "% /util" stays "% /util" though the
// search is for "util". The wording is plural even for 1 file.
std::string Intro(const std::string& query, int files) {
  return "Your request, '" + query + "' matches the following " + std::to_string(files) +
         " files/descriptions in our filebase.";
}

// One row of the rules table: a set-up, a request and the outcome. The members with defaults stand
// last so that rows can leave them out; a row that sets netmailLine has to give log too, as {}
// when there is nothing to look for.
struct RuleCase {
  // Also the name of the generated test, so it must be unique and made of letters and digits. It
  // steers a check as well: a name beginning with "FileFindWithout" means the message is no
  // request and must stay unmarked. A request that is refused, say as too old, is still expected
  // to be marked.
  const char* name;
  std::string top;    // top-level lines of Kelto.Ctl
  std::string block;  // the find area's own lines
  Request request;
  Answer answer;
  // Left unchecked when the answer is kNone, since there is no reply to read it from.
  std::string intro;  // of the reply, when there is one
  std::vector<std::pair<char, std::string>> log = {};  // lines the log must hold
  bool netmailLine = true;  // Kelto.Ctl has a netmail line
};

// Googletest finds this by argument-dependent lookup, so it must stand in the namespace of
// RuleCase. Failure messages then show the case's name rather than a dump of its bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class Rules : public FileFindEcho, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(Rules, EachRequestIsAnsweredWhereTheRulesSay) {
  const RuleCase& c = GetParam();
  Configure(c.top, c.block, c.netmailLine);
  Post(c.request);
  RunResult r = bbs.Run();
  // Refusing a request is no failure of the run: the status must be 0 in the cases without an
  // answer too.
  ASSERT_EQ(r.status, 0) << r.out;
  // A message that is no request is left as it is.
  EXPECT_EQ(RequestMarked(), !std::string_view(c.name).starts_with("FileFindWithout"));
  const std::vector<StoredMessage> echo = EchoReplies();
  const std::vector<StoredMessage> net = NetmailReplies();
  // Both places are counted in each case, so a reply that goes to the wrong one, or to both, fails
  // here even if its text is right.
  EXPECT_EQ(echo.size(), c.answer == Answer::kEcho ? 1u : 0u);
  EXPECT_EQ(net.size(), c.answer == Answer::kNetmail ? 1u : 0u);
  // The counts above are EXPECTs and do not stop the test, so the vector may still be empty at
  // this point and must be tested before its first element is read.
  if (c.answer == Answer::kEcho && !echo.empty()) {
    EXPECT_EQ(IntroOf(echo[0].text), c.intro);
  }
  if (c.answer == Answer::kNetmail && !net.empty()) {
    EXPECT_EQ(IntroOf(net[0].text), c.intro);
  }
  for (const auto& [mark, text] : c.log) EXPECT_TRUE(LogHas(mark, text)) << text;
}

// Shared by the rows below. As kRules is a std::string, a row can append further control lines to
// it with +.
const std::string kUtil2 = Intro("util", 2);
const std::string kRules = "filefindrules\r\n";

// Rows come in pairs around a limit. With minsubs 2 on top and 5 in the area, "util" (4
// characters) is refused; with 5 on top and 3 in the area it is answered, so the area's value
// wins. Under filefindrules "ut" is refused and "uti" answered, and 360 days pass where 400 do
// not; minsubs 1 and maxrequestage 1000 do not loosen that. "%" and "!" send the reply to netmail
// under the rules and are plain text without them.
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
        RuleCase{"OnlyStopWords", "skipword the\r\nskipword util\r\n", "", {"the util"}, Answer::kNone, ""},
        RuleCase{"TwoCharactersWithRules", kRules, "", {"ut"}, Answer::kNone, ""},
        RuleCase{"ThreeCharactersWithRules", kRules, "", {"uti"}, Answer::kEcho, Intro("uti", 2)},
        RuleCase{"RulesOverMinsubsOne", kRules + "minsubs 1\r\n", "minsubs 1\r\n", {"ut"}, Answer::kNone, ""},
        RuleCase{"OldRequestWithRules", kRules, "", {"util", "AllFix", 400 * kDay}, Answer::kNone, "",
                 {{'!', "Request too old"}}},
        RuleCase{"YearOldRequestWithRules", kRules, "", {"util", "AllFix", 360 * kDay}, Answer::kEcho, kUtil2},
        RuleCase{"RulesOverMaxrequestage", kRules + "maxrequestage 1000\r\n", "",
                 {"util", "AllFix", 400 * kDay}, Answer::kNone, "", {{'!', "Request too old"}}},
        RuleCase{"PercentWithRules", kRules, "", {"% /util"}, Answer::kNetmail, Intro("% /util", 2)},
        RuleCase{"BangWithRules", kRules, "", {"!util"}, Answer::kNetmail, Intro("!util", 2)},
        RuleCase{"PercentWithRulesNoNetmailLine", kRules, "", {"% util"}, Answer::kNone, "",
                 {{'!', "Reply by netmail asked for, but Kelto.Ctl has no netmail line: passed over"}}, false},
        RuleCase{"BangWithRulesNoNetmailLine", kRules, "", {"! util"}, Answer::kNone, "",
                 {{'!', "Reply by netmail asked for, but Kelto.Ctl has no netmail line: passed over"}}, false},
        RuleCase{"PercentWithoutRules", "", "", {"% util"}, Answer::kEcho, Intro("% util", 2)},
        RuleCase{"FileFindWithoutAnswerfilefind", "", "", {"util", "FileFind"}, Answer::kNone, ""},
        RuleCase{"FileFindWithAnswerfilefind", "answerfilefind\r\n", "", {"util", "FILEFIND"}, Answer::kEcho,
                 kUtil2},
        RuleCase{"AllFixWithAnswerfilefind", "answerfilefind\r\n", "", {"util", "AllFix"}, Answer::kEcho, kUtil2},
        RuleCase{"BangWithoutRulesNoNetmailLine", "", "", {"! util"}, Answer::kEcho, Intro("! util", 2), {},
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// A header of 16 lines: echo replies under the rules carry 14 and the line
// that offers the rest by netmail; netmail replies and a set-up without the
// rules carry it whole.
TEST_F(FileFindEcho, TheHeaderIsCutAfter14LinesInEchoRepliesUnderTheRules) {
  // The same 16 lines in two forms: with CR LF as the header file holds them, and with a bare CR
  // as message text does.
  std::string header, lines16;
  for (int i = 1; i <= 16; ++i) {
    header += "Line " + std::to_string(i) + " of the ABOUT\r\n";
    lines16 += "Line " + std::to_string(i) + " of the ABOUT\r";
  }
  bbs.dir.Write("HEADER.TXT", header);
  const std::string lines14 = lines16.substr(0, lines16.find("Line 15"));
  const std::string about = "The whole ABOUT comes by netmail: send %ABOUT to AllFix at 2:280/100.\r";
  struct Case {
    const char* top;
    const char* subject;
    bool netmail;
    std::string head;
  } cases[] = {
      {"", "util", false, lines16},
      {"filefindrules\r\n", "util", false, lines14 + about},
      {"filefindrules\r\n", "% util", true, lines16},
  };
  // The cases share one BBS, so earlier replies stay in the areas. The counts taken before the
  // post show that exactly one reply was added where it belongs, and back() picks that one.
  for (const Case& c : cases) {
    Configure(std::string("headerfile HEADER.TXT\r\n") + c.top, "");
    const size_t echoBefore = EchoReplies().size(), netBefore = NetmailReplies().size();
    Post({c.subject});
    ASSERT_EQ(bbs.Run().status, 0) << c.subject;
    std::vector<StoredMessage> replies = c.netmail ? NetmailReplies() : EchoReplies();
    ASSERT_EQ(replies.size(), (c.netmail ? netBefore : echoBefore) + 1) << c.top;
    const std::string& text = replies.back().text;
    // The header is whatever stands before the intro line. In a reply without an intro the cut
    // runs to the end of the text, and the comparison fails.
    EXPECT_EQ(text.substr(0, text.find("Your request")), c.head) << c.top << c.subject;
  }
}

// Under the rules a reply carries a MSGID line and, to a request with one, a
// REPLY line, without a msgid line in Kelto.Ctl; without them, neither.
TEST_F(FileFindEcho, RepliesUnderTheRulesCarryMsgidAndReply) {
  // Replies of both rounds lie in the same area, so back() is needed to get the one of the current
  // set-up.
  for (bool rules : {false, true}) {
    Configure(rules ? "filefindrules\r\n" : "", "");
    Post({});
    ASSERT_EQ(bbs.Run().status, 0);
    const std::string control = EchoReplies().back().control;
    // Comparing the search result with rules checks presence and absence in one line: the kludge
    // must be there in the second round and missing in the first. The serial number after the
    // address is left open.
    EXPECT_EQ(control.find("\x01MSGID: 2:280/100 ") != std::string::npos, rules) << control;
    EXPECT_EQ(control.find("\x01REPLY: 2:280/5 12345678") != std::string::npos, rules) << control;
  }
}

// How to fetch a file: a find area's own template (the area's URL under
// its heading) over the top level's, the top level's (each file's URL) in
// announcements and as the links of the HTML page; the FREQ line after the
// reply's list.
TEST_F(FileFindEcho, DownloadUrlsInRepliesAnnouncementsAndThePage) {
  // Written in full because Configure makes a single find area, while this needs one with a
  // downloadurl of its own, one without, and an announcement area.
  bbs.WriteControl(
      "origin Keltora BBS\r\ndefaultage 5\r\nhtmllisting FILES.HTM\r\n"
      "downloadurl https://bbs.example/{area}/{name}\r\nfreqaddress 2:280/100\r\n"
      "findarea Files\r\nbasename msg/find\r\nmsgtype squish\r\naddress 2:280/100\r\n"
      "downloadurl https://bbs.example/dir/{area}/\r\nend\r\n"
      "findarea Plain\r\nbasename msg/plain\r\nmsgtype squish\r\naddress 2:280/100\r\nend\r\n"
      "newfilesarea\r\nbasename msg/new\r\nmsgtype squish\r\naddress 2:280/100\r\nend\r\n");
  Post({});
  MessageHeader h;
  h.from = "Joe User";
  h.to = "AllFix";
  h.subject = "chess";
  h.written = TimeToDos(Now() - 60);
  // Post writes to msg/find, so the request for the second area is made by hand. It has no MSGID.
  ASSERT_NE(bbs.Post("msg/plain", kEcho, h, "", "x\r"), 0u);
  ASSERT_EQ(bbs.Run().status, 0);
  const std::vector<StoredMessage> replies = EchoReplies();
  ASSERT_EQ(replies.size(), 1u);
  // The search text joins heading, rule, URL line and first file, so it proves the position too:
  // {area} became UTIL, and the URL stands once above the list and not under each file.
  EXPECT_NE(replies[0].text.find("\rArea UTIL : Utilities\r" + std::string(78, '-') +
                                 "\rDownload: https://bbs.example/dir/UTIL/\rUTIL.ZIP "),
            std::string::npos)
      << replies[0].text;
  // "for the sysop" ends the description of UTILITY.ARJ, the last file listed, which pins the FREQ
  // line between the list and the closing thanks.
  EXPECT_NE(replies[0].text.find("for the sysop\r\rFile request (FREQ) from 2:280/100\r\rThank you"),
            std::string::npos)
      << replies[0].text;
  auto plain = bbs.Messages("msg/plain", kEcho).value_or(std::vector<StoredMessage>{});
  // No filter by sender here: index 0 is the request and index 1 the reply.
  ASSERT_EQ(plain.size(), 2u);
  // This area falls back to the top-level template, filled in per file with GAMES and CHESS.ZIP.
  // The URL line is indented to the column of the descriptions: 9 for the name, 10 blanks, 3 for
  // the size and 1 blank make 23.
  EXPECT_NE(plain[1].text.find("CHESS.ZIP          500 Chess against a modem player\r"
                               "                       https://bbs.example/GAMES/CHESS.ZIP\r"),
            std::string::npos)
      << plain[1].text;

  ASSERT_EQ(bbs.Run({"/NFA"}).status, 0);
  auto news = bbs.Messages("msg/new", kEcho).value_or(std::vector<StoredMessage>{});
  ASSERT_EQ(news.size(), 1u);
  EXPECT_NE(news[0].text.find("                       https://bbs.example/UTIL/UTILITY.ARJ\r"), std::string::npos)
      << news[0].text;
  // freqaddress is set for the whole system, yet an announcement must not carry the line.
  EXPECT_EQ(news[0].text.find("FREQ"), std::string::npos);

  // The page takes the top-level template even for UTIL, whose files were listed under the find
  // area's own URL in the reply above.
  ASSERT_EQ(bbs.Run({"/ALL"}).status, 0);
  const std::string page = bbs.dir.Read("FILES.HTM");
  EXPECT_NE(page.find("<a href=\"https://bbs.example/GAMES/CHESS.ZIP\">CHESS.ZIP</a>"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"https://bbs.example/UTIL/UTIL.ZIP\">UTIL.ZIP</a>"), std::string::npos);
}

// Without {name} the page links each file to its area's URL; without a
// template, to nothing.
TEST_F(FileFindEcho, ThePageLinksFilesToTheirAreaWithoutName) {
  for (const char* line : {"downloadurl https://bbs.example/{area}/\r\n", ""}) {
    bbs.WriteControl(std::string("htmllisting FILES.HTM\r\n") + line);
    ASSERT_EQ(bbs.Run({"/ALL"}).status, 0);
    const std::string page = bbs.dir.Read("FILES.HTM");
    // Comparing with *line != 0 expects the link in the round with a template and its absence in
    // the other. The next check is wider: without a template no https link at all may be on the
    // page.
    EXPECT_EQ(page.find("<a href=\"https://bbs.example/GAMES/\">CHESS.ZIP</a>") != std::string::npos, *line != 0);
    EXPECT_EQ(page.find("<a href=\"https://") != std::string::npos, *line != 0);
  }
}

// Requests and commands sent by netmail to the finder's names at this
// system: each gets its answer by netmail, into the netmail area, to the
// address it came from; a request that found nothing says why.
struct NetmailCase {
  // Used as the test's name, so letters and digits only, and unique within the table.
  const char* name;
  std::string top;  // top-level lines besides netmailrequests
  std::string subject;
  std::string to = "AllFix";
  NetAddress dest = {2, 280, 100, 0};
  // Drives more than the count. 0 also expects the request to stay unmarked; above 1 makes the
  // test write a long listing and hold each part to the smaller size limit.
  size_t parts = 1;                    // replies written; 0: left alone
  std::vector<std::string> says = {};  // texts the reply holds, in this order
};

void PrintTo(const NetmailCase& c, std::ostream* os) { *os << c.name; }

class NetmailRequests : public FileFindEcho, public ::testing::WithParamInterface<NetmailCase> {};

TEST_P(NetmailRequests, AreAnsweredByNetmail) {
  const NetmailCase& c = GetParam();
  // Both texts are written for every case. ABOUT.TXT is always set as the header file, while
  // HELP.TXT matters only in a case whose top lines name it with helpfile.
  bbs.dir.Write("ABOUT.TXT", "Keltora BBS, sysop Kai\r\nFREQ at any hour but ZMH\r\n");
  bbs.dir.Write("HELP.TXT", "Our help text\r\n");
  std::string listing = "NewFiles listing\r\n";
  // 400 lines come to about 19,000 bytes. Two parts of 8192 hold 16,384, so the listing needs the
  // 3 parts its case expects.
  if (c.parts > 1) {
    for (int i = 0; i < 400; ++i) listing += "FILE" + std::to_string(i) + ".ZIP  a line of the listing of new files\r\n";
  }
  // No line of the control file gives this name; the %NEWFILES cases count on the program looking
  // for the listing under it.
  bbs.dir.Write("NEWFILES.LST", listing);
  Configure("netmailrequests\r\nheaderfile ABOUT.TXT\r\n" + c.top, "");
  MessageHeader h = RequestHeader("Joe User", c.subject);
  h.to = c.to;
  h.dest = c.dest;
  ASSERT_NE(bbs.Post("msg/netmail", kNetmail, h, "\x01MSGID: 2:280/5 abcdef01", "x\r"), 0u);
  RunResult r = bbs.Run();
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<StoredMessage> all = NetmailReplies();
  ASSERT_GE(all.size(), 1u);
  // The request is the first message in the area, and replies follow it. Being marked has to go
  // together with being answered, or a later run would take the request up again.
  EXPECT_EQ((all[0].header.attr & kAttrReceived) != 0, c.parts > 0) << "the request is marked when answered";
  ASSERT_EQ(all.size(), 1 + c.parts);
  std::string text;
  for (size_t k = 1; k < all.size(); ++k) {
    const MessageHeader& reply = all[k].header;
    EXPECT_EQ(reply.to, "Joe User");
    EXPECT_EQ(reply.dest.net, 280);
    EXPECT_EQ(reply.dest.node, 5);
    // The reply comes from the address the request was sent to.
    EXPECT_EQ(reply.orig.node, c.dest.node);
    EXPECT_LE(all[k].text.size(), c.parts > 1 ? 8192u : 16383u);
    // The parts are joined so that the expected texts may lie in different messages.
    text += all[k].text;
  }
  // Each search starts behind the previous hit, so the texts must come in the given order: in the
  // split listing FILE0.ZIP before FILE399.ZIP shows that the parts are in sequence. A missing
  // text leaves the position alone, so the ones after it are still checked fairly.
  size_t at = 0;
  for (const std::string& part : c.says) {
    const size_t found = text.find(part, at);
    EXPECT_NE(found, std::string::npos) << part << "\n" << text;
    if (found != std::string::npos) at = found + part.size();
  }
  // A netmail request must leave no reply in the echo, although the find area is configured.
  EXPECT_TRUE(EchoReplies().empty());
}

// The tail of the first line of a "found nothing" reply, with its CR. The reason is looked for
// after it.
const std::string kNothing = "found nothing in our filebase:\r";

// The cases without a match differ in the reason given: "zip" has 3 characters where minsubs asks
// for 4, "ut" has 2 where the rules ask for 3, "the" is a stop word, and blanks hold no word.
// Command names are taken in either case, as "%help" shows. The last two rows are left alone, one
// for the addressee's name and one for node 200 instead of 100.
INSTANTIATE_TEST_SUITE_P(
    FileFind, NetmailRequests,
    ::testing::Values(
        NetmailCase{"Matches", "", "util", "AllFix", {2, 280, 100, 0}, 1,
                    {"Keltora BBS, sysop Kai\r", Intro("util", 2), "UTIL.ZIP", "UTILITY.ARJ", "(2:280/100)"}},
        NetmailCase{"NoMatch", "", "zebra", "KeltFind", {2, 280, 100, 0}, 1,
                    {"Your request, 'zebra' " + kNothing, "no file matches it.\r", "%HELP"}},
        NetmailCase{"TooShort", "minsubs 4\r\n", "zip", "AllFix", {2, 280, 100, 0}, 1,
                    {kNothing, "no search word in it is long enough (at least 4 characters)"}},
        NetmailCase{"TooShortUnderTheRules", "filefindrules\r\n", "ut", "AllFix", {2, 280, 100, 0}, 1,
                    {kNothing, "(at least 3 characters)"}},
        NetmailCase{"OnlyStopWords", "skipword the\r\n", "the", "AllFix", {2, 280, 100, 0}, 1,
                    {kNothing, "every word of it is too common"}},
        NetmailCase{"NoWords", "", "   ", "AllFix", {2, 280, 100, 0}, 1, {kNothing, "it holds no search word"}},
        NetmailCase{"Help", "helpfile HELP.TXT\r\n", "%HELP", "AllFix", {2, 280, 100, 0}, 1,
                    {"Our help text\r\rKeltora BBS, sysop Kai\rFREQ at any hour but ZMH\r", "Thank you"}},
        NetmailCase{"HelpWithoutHelpfile", "", "%help", "AllFix", {2, 280, 100, 0}, 1,
                    {"This system answers file-find requests by netmail.", "%NEWFILES", "Keltora BBS, sysop Kai"}},
        NetmailCase{"About", "", "%ABOUT", "AllFix", {2, 280, 100, 0}, 1,
                    {"Keltora BBS, sysop Kai\rFREQ at any hour but ZMH\r\rThank you"}},
        NetmailCase{"Magic", "", "%Magic", "AllFix", {2, 280, 100, 0}, 1, {"Keltora BBS, sysop Kai\r"}},
        NetmailCase{"NewFiles", "", "%NEWFILES", "AllFix", {2, 280, 100, 0}, 1, {"NewFiles listing\r"}},
        NetmailCase{"NewInParts", "filefindrules\r\n", "%NEW", "AllFix", {2, 280, 100, 0}, 3,
                    {"NewFiles listing\r", "FILE0.ZIP", "FILE399.ZIP"}},
        NetmailCase{"ToSomeoneElse", "", "util", "Joe Sysop", {2, 280, 100, 0}, 0},
        NetmailCase{"ToAnotherNode", "", "util", "AllFix", {2, 280, 200, 0}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The shipped examples: the help text answers %HELP, and the ABOUT fits
// the 14 lines an echo reply carries under the rules, in 77 columns.
TEST_F(FileFindEcho, TheShippedHelpAndAboutTextsServe) {
  // KELTO_SOURCE_DIR comes from the build. The example files are named by their path in the source
  // tree, so the test reads the texts themselves and not copies.
  const std::string examples = std::string(KELTO_SOURCE_DIR) + "/examples/";
  Configure("netmailrequests\r\nfilefindrules\r\nhelpfile " + examples + "filefind-help.txt\r\nheaderfile " +
                examples + "filefind-about.txt\r\n",
            "");
  ASSERT_NE(bbs.Post("msg/netmail", kNetmail, RequestHeader("Joe User", "%HELP"), "", "x\r"), 0u);
  Post({});
  ASSERT_EQ(bbs.Run().status, 0);
  const std::vector<StoredMessage> net = NetmailReplies();
  ASSERT_EQ(net.size(), 2u);
  // rfind with position 0 can match only at the start, so this is a prefix test: nothing may stand
  // before the help text.
  EXPECT_EQ(net[1].text.rfind("How to find files on this system\r", 0), 0u) << net[1].text;
  EXPECT_NE(net[1].text.find("\rKeltora BBS, Tampere"), std::string::npos);
  const std::vector<StoredMessage> echo = EchoReplies();
  ASSERT_EQ(echo.size(), 1u);
  const std::string head = echo[0].text.substr(0, echo[0].text.find("Your request"));
  // A header that was cut would have 14 lines plus the one offering the rest, 15 CRs in all, and
  // fail here as well as in the next check.
  EXPECT_LE(std::count(head.begin(), head.end(), '\r'), 14);
  EXPECT_EQ(head.find("The whole ABOUT"), std::string::npos) << "not cut";
  for (const char* name : {"filefind-help.txt", "filefind-about.txt"}) {
    std::ifstream in(examples + name, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(text.empty()) << name;
    size_t start = 0;
    // Measures line by line. A CR before the LF would count towards the 77, and a last line
    // without LF is measured to the end of the text; setting start to the size then ends the loop.
    while (start < text.size()) {
      const size_t end = text.find('\n', start);
      EXPECT_LE((end == std::string::npos ? text.size() : end) - start, 77u) << name;
      start = end == std::string::npos ? text.size() : end + 1;
    }
  }
}

// A *.MSG netmail area, as most systems keep netmail: a request from a
// point in another zone is found by the address its INTL and FMPT lines
// give, and the reply carries INTL and TOPT back to it.
TEST_F(FileFindEcho, NetmailRequestsInAMsgAreaFromAPoint) {
  constexpr AreaType kMsgNetmail{AreaFormat::kMsg, false};
  // Configure would set the netmail area to Squish. Here the netmail line has no type and the area
  // is read and written as *.MSG.
  bbs.WriteControl(
      "origin Keltora BBS\r\nnetmail msg/netmail\r\nnetmailrequests\r\n"
      "findarea Files\r\nbasename msg/find\r\nmsgtype squish\r\naddress 2:280/100\r\nend\r\n");
  MessageHeader h = RequestHeader("Jo Point", "util");
  // The point is 0 here on purpose: the 7 expected in the reply's address can come only from the
  // FMPT line.
  h.orig = {1, 234, 56, 0};
  // INTL gives the destination first and the origin second, so the reply must show the two
  // swapped. The literal is split before FMPT because F is a hex digit and would otherwise be read
  // as part of the \x01 escape.
  ASSERT_NE(bbs.Post("msg/netmail", kMsgNetmail, h, "\x01INTL 2:280/100 1:234/56\x01" "FMPT 7", "x\r"), 0u);
  RunResult r = bbs.Run();
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<StoredMessage> all = bbs.Messages("msg/netmail", kMsgNetmail).value_or(std::vector<StoredMessage>{});
  ASSERT_EQ(all.size(), 2u) << r.out;
  EXPECT_NE(all[0].header.attr & kAttrReceived, 0u);
  const StoredMessage& reply = all[1];
  EXPECT_EQ(reply.header.to, "Jo Point");
  EXPECT_EQ(reply.header.dest.zone, 1);
  EXPECT_EQ(reply.header.dest.net, 234);
  EXPECT_EQ(reply.header.dest.node, 56);
  EXPECT_EQ(reply.header.dest.point, 7);
  EXPECT_NE(reply.control.find("INTL 1:234/56 2:280/100"), std::string::npos) << reply.control;
  EXPECT_NE(reply.control.find("TOPT 7"), std::string::npos) << reply.control;
  EXPECT_NE(reply.text.find(Intro("util", 2)), std::string::npos);
}

// The set-up of the README's section on FILEFIND echoes, as it stands
// there: --check passes it, and it answers a request in the echo, a "%"
// request by netmail and a netmail's %HELP.
TEST_F(FileFindEcho, TheReadmeSetUpServesAFileFindEcho) {
  std::ifstream in(std::string(KELTO_SOURCE_DIR) + "/README.md", std::ios::binary);
  const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The test depends on the README's layout: this heading, then the set-up in the first fenced
  // block after it. A changed heading or a fence with a language name would make it fail.
  const size_t section = readme.find("### A FILEFIND echo");
  ASSERT_NE(section, std::string::npos);
  const size_t open = readme.find("```\n", section);
  ASSERT_NE(open, std::string::npos);
  // The opening fence and its newline are 4 characters; searching from behind them keeps the same
  // fence from being found as the closing one.
  const size_t close = readme.find("```\n", open + 4);
  ASSERT_NE(close, std::string::npos);
  bbs.WriteControl(WithCrLf(readme.substr(open + 4, close - open - 4)));
  const std::string examples = std::string(KELTO_SOURCE_DIR) + "/examples/";
  for (const auto& [from, to] : {std::pair{"filefind-about.txt", "ABOUT.TXT"}, {"filefind-help.txt", "HELP.TXT"}}) {
    std::ifstream file(examples + from, std::ios::binary);
    bbs.dir.Write(to, std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
  }
  constexpr AreaType kMsgNetmail{AreaFormat::kMsg, false};
  // A *.MSG area is a directory of files, so making the directory is enough to set it up.
  bbs.dir.Mkdir("msg/netmail");
  RunResult check = bbs.Run({"--check"});
  EXPECT_EQ(check.status, 0) << check.out;

  MessageHeader h;
  h.from = "Joe User";
  h.orig = {2, 280, 5, 0};
  h.dest = {2, 280, 100, 0};
  h.written = TimeToDos(Now() - 60);
  // One request to be answered in the echo and one, by its "%", in netmail. Both are addressed to
  // FileFind.
  for (const char* subject : {"/util", "% /chess"}) {
    h.to = "FileFind";
    h.subject = subject;
    ASSERT_NE(bbs.Post("msg/filefind", kEcho, h, "\x01MSGID: 2:280/5 12345678", "x\r"), 0u);
  }
  h.to = "AllFix";
  h.subject = "%HELP";
  ASSERT_NE(bbs.Post("msg/netmail", kMsgNetmail, h, "", "x\r"), 0u);
  RunResult run = bbs.Run();
  ASSERT_EQ(run.status, 0) << run.out;

  auto echo = bbs.Messages("msg/filefind", kEcho).value_or(std::vector<StoredMessage>{});
  // Two requests and one reply. A count of 4 would mean that the "%" request was answered here
  // too.
  ASSERT_EQ(echo.size(), 3u) << run.out;
  EXPECT_NE(echo[2].text.find(Intro("/util", 2)), std::string::npos) << echo[2].text;
  EXPECT_NE(echo[2].text.find("https://bbs.example.org/files/UTIL/UTIL.ZIP"), std::string::npos);
  EXPECT_NE(echo[2].text.find("File request (FREQ) from 2:280/100"), std::string::npos);
  EXPECT_NE(echo[2].control.find("\x01REPLY: 2:280/5 12345678"), std::string::npos);
  auto net = bbs.Messages("msg/netmail", kMsgNetmail).value_or(std::vector<StoredMessage>{});
  // One request and two replies: the answer to the echo's "%" request and the one to %HELP. Their
  // texts are joined because the test does not fix which of them comes first.
  ASSERT_EQ(net.size(), 3u) << run.out;
  std::string texts = net[1].text + net[2].text;
  EXPECT_NE(texts.find(Intro("% /chess", 1)), std::string::npos) << texts;
  EXPECT_NE(texts.find("How to find files on this system"), std::string::npos) << texts;
}

// A dry run shows the netmail replies it would write and writes nothing.
TEST_F(FileFindEcho, ADryRunShowsNetmailRepliesAndWritesNothing) {
  // No headerfile is set, so %ABOUT gets a stock sentence, which the output of the dry run must
  // show.
  Configure("netmailrequests\r\n", "");
  ASSERT_NE(bbs.Post("msg/netmail", kNetmail, RequestHeader("Joe User", "%ABOUT"), "", "x\r"), 0u);
  RunResult r = bbs.Run({"--dry-run", "--verbose"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("This system has no ABOUT text."), std::string::npos) << r.out;
  const std::vector<StoredMessage> all = NetmailReplies();
  // The request is still alone in the area and unmarked, so a real run afterwards would find it
  // unanswered.
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].header.attr & kAttrReceived, 0u);
}

// Without netmailrequests the netmail area is not read for requests.
TEST_F(FileFindEcho, NetmailIsNotScannedWithoutNetmailrequests) {
  Configure("", "");
  MessageHeader h;
  h.from = "Joe User";
  h.to = "AllFix";
  h.subject = "util";
  h.dest = {2, 280, 100, 0};
  h.written = TimeToDos(Now() - 60);
  // Addressed so that it would be answered if the area were scanned; the missing keyword is what
  // keeps it from being taken up.
  ASSERT_NE(bbs.Post("msg/netmail", kNetmail, h, "", "x\r"), 0u);
  RunResult r = bbs.Run();
  ASSERT_EQ(r.status, 0);
  // The area is not even mentioned in the output, though the control file names it as the place
  // for replies.
  EXPECT_EQ(r.out.find("msg/netmail"), std::string::npos);
  const std::vector<StoredMessage> all = NetmailReplies();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].header.attr & kAttrReceived, 0u);
}

// Three file areas whose lists make replies of about 9, 11 and 40 KiB: one
// message, parts of at most 8 KiB, and under the rules a note in the echo
// (the whole list still by netmail).
class LongLists : public FileFindEcho {
 protected:
  // Replaces the base set-up and does not call it, so UTIL and GAMES are not in this file base.
  // The three name prefixes let a request such as "bbb*" pick exactly one list and so one reply
  // size.
  void SetUp() override {
    for (const char* prefix : {"AAA", "BBB", "CCC"}) {
      const int files = prefix[0] == 'A' ? 120 : prefix[0] == 'B' ? 150 : 540;
      std::vector<ListedFile> list;
      std::string filesBbs;
      for (int i = 0; i < files; ++i) {
        char name[16];
        // Three letters, three digits, ".ZIP" and the NUL make 11 bytes of the 16. The zero-padded
        // number keeps the names equally long, so a reply's size follows from the number of files.
        std::snprintf(name, sizeof name, "%s%03d.ZIP", prefix, i);
        list.push_back({name, 100 + i, 0, "", "", 'x'});
        filesBbs += std::string(name) + " A file of the long list, its description of fifty\r\n";
      }
      const std::string area = std::string(prefix) + "AREA";
      bbs.AddArea(BbsArea{{area, "files/" + area + "/", "", "Long list", 0}, list, 0, filesBbs});
    }
    ASSERT_TRUE(bbs.Build());
  }
};

// The 11K list passes whole without the rules and in 2 parts with them. The 40K list needs 3 parts
// at 16,383 bytes, since two hold 32,766; by netmail under the rules it takes 5 parts of at most
// 8192. In the echo under the rules it shrinks to one short note.
TEST_F(LongLists, ListsOver10KiBGoInPartsOf8KiBAndOver32KiBBecomeANoteInTheEcho) {
  struct Case {
    const char* name;
    bool rules;
    const char* subject;
    size_t echoParts, netmailParts;  // 0: none there
    size_t limit;                    // of each part's text
    bool note;
  } cases[] = {
      {"9K with rules", true, "aaa*", 1, 0, 10240, false},
      {"11K without rules", false, "bbb*", 1, 0, 16383, false},
      {"11K with rules", true, "bbb*", 2, 0, 8192, false},
      {"40K without rules", false, "ccc*", 3, 0, 16383, false},
      {"40K with rules", true, "ccc*", 1, 0, 4096, true},
      {"40K with rules by netmail", true, "% ccc*", 0, 5, 8192, false},
  };
  for (const Case& c : cases) {
    // maxfinds is set above the 540 files of the longest list, so that the size limits are tested
    // and not the limit on finds.
    Configure(std::string("maxfinds 1000\r\n") + (c.rules ? "filefindrules\r\n" : ""), "");
    const size_t echoBefore = EchoReplies().size(), netBefore = NetmailReplies().size();
    Post({c.subject});
    ASSERT_EQ(bbs.Run().status, 0) << c.name;
    std::vector<StoredMessage> echo = EchoReplies(), net = NetmailReplies();
    // Skips the replies of earlier cases and gathers the new ones from both areas. A case expects
    // parts in one area alone, so their order in the vector is that of the parts.
    std::vector<StoredMessage> parts(echo.begin() + static_cast<ptrdiff_t>(echoBefore), echo.end());
    for (size_t i = netBefore; i < net.size(); ++i) parts.push_back(net[i]);
    ASSERT_EQ(parts.size(), c.echoParts + c.netmailParts) << c.name;
    std::vector<std::string> msgids;
    for (size_t k = 0; k < parts.size(); ++k) {
      const StoredMessage& m = parts[k];
      EXPECT_LE(m.text.size(), c.limit) << c.name << " part " << k + 1;
      EXPECT_EQ(m.text.find("probably too ambiguous") != std::string::npos, c.note) << c.name;
      if (parts.size() > 1) {
        EXPECT_TRUE(m.header.subject.ends_with(" (" + std::to_string(k + 1) + "/" + std::to_string(parts.size()) +
                                                ")"))
            << c.name << ": " << m.header.subject;
      }
      // Control lines begin with \x01, so the text up to the next one is this MSGID. If it is the
      // last line, substr stops at the end.
      const size_t at = m.control.find("MSGID: ");
      if (c.rules) {
        ASSERT_NE(at, std::string::npos) << c.name;
        msgids.push_back(m.control.substr(at, m.control.find('\x01', at) - at));
      }
    }
    // unique finds only neighbouring duplicates, hence the sort; it returns end() when nothing was
    // dropped. Without the rules the list is empty and the check holds trivially.
    std::sort(msgids.begin(), msgids.end());
    EXPECT_EQ(std::unique(msgids.begin(), msgids.end()), msgids.end()) << c.name << ": each part its own MSGID";
    if (c.note) {
      EXPECT_NE(parts[0].text.find("begin the subject of your request with %"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace kelto::test
