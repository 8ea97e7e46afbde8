// The file finder end to end: a small BBS in a temporary directory, requests
// posted through the message base, the real kelto run there, and its console
// output, log and replies compared byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "common/dosdate.h"
#include "common/file.h"
#include "support/bbs_builder.h"
#include "support/crashmail.h"
#include "support/scenario.h"
#include "support/squish_peer.h"

namespace kelto::test {
namespace {

// The dashed line UtilReply expects under each area heading, 78 columns wide.
const std::string kRule(78, '-');
// Eleven backspaces undo exactly what follows the opening bracket of a scanning line: the
// three-character count, the closing bracket and seven blanks. The cursor ends on the first column
// of the count, so the next number overwrites it in place.
const std::string kBs11(11, '\b');

constexpr AreaType kSquishEcho{AreaFormat::kSquish, true};
constexpr AreaType kMsgEcho{AreaFormat::kMsg, true};

// The defaults make a request that is answered: a finder name as addressee, no attribute set, a
// subject that matches two files of the fixture, and a recent date. A test changes just the field
// it is about.
struct Request {
  std::string from = "Joe User";
  std::string to = "AllFix";
  std::string subject = "util";
  uint32_t attr = 0;
  NetAddress orig = {2, 280, 5, 0};
  // Post subtracts this from the current time, so 2 * 86400 makes a message two days old.
  int32_t age = 60;  // seconds before now
};

// Whether the log holds a line of that mark and text.
bool LogHas(const std::string& log, char mark, const std::string& text) {
  for (const auto& l : LogLines(log)) {
    if (IsLogLine(l, mark, text)) return true;
  }
  return false;
}

class FinderScenario : public ::testing::Test {
 protected:
  // Three entries contain "util", but EMPTY.ZIP has a size of 0 and is not reported, which is why
  // the expected total is 2. The long description of UTILITY.ARJ is there to make the reply wrap.
  // A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    bbs.AddArea(BbsArea{{"UTIL", "files/util/", "", "Utilities", 0},
                        {{"UTIL.ZIP", 1234, 0, "", "", 'u'}, {"UTILITY.ARJ", 2048, 0, "", "utility.arj", 'u'}},
                        0,
                        "UTIL.ZIP     Disk tools, version 2\r\n"
                        "UTILITY.ARJ  Utility collection for the sysop: packers, lister, nodelist "
                        "compiler and more\r\n"});
    bbs.AddArea(BbsArea{{"GAMES", "files/games/", "", "Games", 0},
                        {{"CHESS.ZIP", 500, 0, "", "", 'c'}, {"EMPTY.ZIP", 0, 0, "", "", 'e'}},
                        0,
                        "CHESS.ZIP Chess against a modem player\r\nEMPTY.ZIP util in an empty file\r\n"});
    ASSERT_TRUE(bbs.Build());
  }

  // The control file: common lines, then one find area block.
  void WriteControl(const std::string& top, const std::string& block) {
    // Both parts are pasted in as they are, so each line passed in must end in CR LF, or it would
    // run into the next keyword. The address and end lines close the block; a test that needs two
    // find areas writes the whole file through bbs.WriteControl instead.
    bbs.WriteControl("origin Keltora BBS\r\n" + top + "findarea Files\r\n" + block +
                     "address 2:280/100\r\nend\r\n");
  }

  // Two Squish find areas: msg/good, healthy, and msg/<other>.
  void WriteGoodAndOther(const std::string& other) {
    bbs.WriteControl("origin Keltora BBS\r\n"
                     "findarea Files\r\nbasename msg/good\r\nmsgtype squish\r\naddress 2:280/100\r\nend\r\n"
                     "findarea Other\r\nbasename msg/" + other +
                     "\r\nmsgtype squish\r\naddress 2:280/100\r\nend\r\n");
  }

  // Posts a request; its unique id.
  uint32_t Post(const std::string& area, AreaType type, const Request& r) {
    // Writes the message and then reads the area back, because the number that bbs.Post returns is
    // not the id the console prints: the first message of a *.MSG area is shown as "Msg 1 [#2]".
    // The number counts from 1, hence the index number - 1. A number outside the list gives 0.
    MessageHeader h;
    h.attr = r.attr;
    h.from = r.from;
    h.to = r.to;
    h.subject = r.subject;
    h.orig = r.orig;
    h.dest = {2, 280, 100, 0};
    // The age is turned into a date at the moment of posting, so the request ages a little more
    // until the program reads it. The ages used in the tests stay far enough from the limit for
    // that not to matter.
    h.written = TimeToDos(Now() - r.age);
    uint32_t number = bbs.Post(area, type, h, "\x01MSGID: 2:280/5 12345678", "Please look for it.\r");
    std::vector<StoredMessage> all = ReadAll(area, type);
    return number >= 1 && number <= all.size() ? all[number - 1].id : 0;
  }

  std::vector<StoredMessage> ReadAll(const std::string& area, AreaType type) {
    // An area that yields no value becomes an empty list. An empty result therefore does not tell
    // an empty area from one that could not be read.
    return bbs.Messages(area, type).value_or(std::vector<StoredMessage>{});
  }

  // Makes an empty area.
  void MakeArea(const std::string& area, AreaType type) {
    PosixFileSystem fs;
    OpenedArea made = OpenMessageArea(fs, bbs.dir / area, type, OpenMode::kCreate);
    ASSERT_NE(made.area, nullptr) << made.status.reason();
    EXPECT_TRUE(made.area->Close());
  }

  // Console text from "Getting configured" to the mode line.
  std::string Prelude() const { return bbs.Preamble(RunMode::kFind); }

  // The console lines of the search for "util" over the fixture.
  static std::string UtilSearch() {
    // The count runs on across the areas. UTIL starts at 0 and is overwritten with 1 and 2, each
    // followed by three backspaces; GAMES then starts at 2 and prints no further number. At the
    // end 41 blanks wipe the last scanning line, which is 35 columns long, before the total is
    // printed.
    return "Scanning area UTIL     [  0]       " + kBs11 + "  1\b\b\b  2\b\b\b\r" +
           "Scanning area GAMES    [  2]       " + kBs11 + "\r" + "\r" + std::string(41, ' ') +
           "\r" + Cp437("■ A total of 2 matches was found\n");
  }

  // The text of a reply with both matches. Name and size fill 22 columns, and a wrapped
  // description continues below its own start, after 23 blanks. The second entry breaks before
  // "nodelist", which would end in column 82, and the blank before the break stays. The query is
  // quoted as the program read it, with any padding, so tests with unusual subjects pass their
  // own.
  static std::string UtilReply(const std::string& query = "util") {
    return "Your request, '" + query +
           "' matches the following 2 files/descriptions in our filebase.\r\r"
           "\rArea UTIL : Utilities\r" +
           kRule +
           "\r"
           "UTIL.ZIP          1234 Disk tools, version 2\r"
           "UTILITY.ARJ       2048 Utility collection for the sysop: packers, lister, \r"
           "                       nodelist compiler and more\r"
           "\rThank you for using the Keltora File Finder.\r\r"
           "--- KeltFind 0.98\r * Origin: Keltora BBS (2:280/100)\r";
  }

  BbsBuilder bbs;
  // An alias for the directory inside bbs, not a second one. Members are initialised in the order
  // they are declared, so it has to stay below bbs.
  const TempDir& dir = bbs.dir;
};

// The format and the word must name the same kind of area: the test reads and writes through the
// format, the program goes by the word. Reply mode 1 answers in the find area, 2 by netmail and 3
// in a separate reply area, as Configure sets them up.
struct ModeCase {
  const char* name;
  AreaFormat format;     // of every area
  const char* typeWord;  // in the control file
  int replymode;
};

// GoogleTest finds this overload by argument type and prints the case name in its messages;
// without it a failing case would be shown as raw bytes.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

// The reply's header: from the finder to the requester, local (and, as
// netmail, kill/sent), from our address, to the requester's address only as
// netmail, written just now.
void ExpectReplyHeader(const MessageHeader& h, const ModeCase& c) {
  EXPECT_EQ(h.from, "Keltora File Finder 0.98");
  EXPECT_EQ(h.to, "Joe User");
  EXPECT_EQ(h.subject, "Your query's results");
  EXPECT_EQ(h.attr & (kAttrLocal | kAttrKillSent | kAttrReceived),
            c.replymode == 2 ? kAttrLocal | kAttrKillSent : kAttrLocal);
  if (c.format == AreaFormat::kSquish) {
    EXPECT_EQ(h.orig.zone, 2);  // *.MSG keeps no zone field
  }
  EXPECT_EQ(h.orig.net, 280);
  EXPECT_EQ(h.orig.node, 100);
  if (c.replymode == 2) {
    EXPECT_EQ(h.dest.zone, 2);
    EXPECT_EQ(h.dest.net, 280);
    EXPECT_EQ(h.dest.node, 5);
  } else {
    EXPECT_EQ(h.dest.net, 0);
    EXPECT_EQ(h.dest.node, 0);
  }
  int32_t written = DosToTime(h.written.date, h.written.time);
  EXPECT_LE(std::abs(Now() - written), 120);
}

class ReplyModes : public FinderScenario, public ::testing::WithParamInterface<ModeCase> {
 protected:
  // The control file for the mode; the path the reply goes to.
  std::string Configure(const ModeCase& c) {
    // The killsent and netmail lines are written in every mode, so it is the find area block alone
    // that selects where the reply goes. With neither netreply nor replyarea in the block, the
    // reply stays in the find area.
    std::string block = std::string("basename msg/find\r\nmsgtype ") + c.typeWord + "\r\n";
    std::string replyPath = "msg/find";
    if (c.replymode == 2) {
      block += "netreply\r\n";
      replyPath = "msg/netmail";
    } else if (c.replymode == 3) {
      block += std::string("replyarea msg/replies\r\nreplyatype ") + c.typeWord + "\r\n";
      replyPath = "msg/replies";
    }
    WriteControl(std::string("killsent\r\nnetmail msg/netmail ") + c.typeWord + "\r\n", block);
    return replyPath;
  }

  // A second run answers nothing: it walks the messages (ids from id on)
  // and writes no reply.
  void ExpectSecondRunAnswersNothing(uint32_t id, size_t messages) {
    // The count must be at least 1, since the last id is computed as id + messages - 1. With id 2
    // and two messages the expected range is [2-3]. The whole console text is compared, so a
    // request processed again would show up as extra lines.
    const std::string sid = std::to_string(id);
    RunResult r = bbs.Run();
    EXPECT_EQ(r.status, 0);
    std::string scan;
    for (size_t n = 1; n <= messages; ++n) {
      uint32_t mid = id + static_cast<uint32_t>(n - 1);  // ids of consecutive messages
      // The line ends in a bare CR because the next message overwrites it. Where a message is a
      // request, the program first prints a line feed to keep the line.
      scan += Cp437("■ Msg " + std::to_string(n) + " [#" + std::to_string(mid) + "]\r");
    }
    const std::string last = std::to_string(id + messages - 1);
    EXPECT_EQ(StripBanner(r.out), Prelude() + Cp437("■ Checking messages in msg/find\n■ Number of "
                                                    "messages : " +
                                                    std::to_string(messages) + " [" + sid + "-" +
                                                    last + "]\n") +
                                      scan + Cp437("■ Area completed\n■ Done. CU!\n"));
  }
};

TEST_P(ReplyModes, AnswersARequestOnceAndWritesTheReplyWhereTheModeSays) {
  const ModeCase& c = GetParam();
  const std::string replyPath = Configure(c);
  const AreaType type{c.format, false};
  const AreaType echo{c.format, true};
  const AreaType replyType = c.replymode == 2 ? type : echo;
  if (c.replymode != 1) MakeArea(replyPath, replyType);
  const uint32_t id = Post("msg/find", echo, Request{});
  const std::string sid = std::to_string(id);

  RunResult r = bbs.Run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(StripBanner(r.out),
            Prelude() + Cp437("■ Checking messages in msg/find\n■ Number of messages : 1 [" + sid +
                              "-" + sid + "]\n■ Msg 1 [#" + sid + "]\r\n") +
                Cp437("■ Processing request from Joe User\n■ Request : util\n") + UtilSearch() +
                Cp437("■ Reply written\n■ Area completed\n■ Done. CU!\n"));
  const std::string log = dir.Read("KELTO.LOG");
  EXPECT_TRUE(LogHas(log, '#', "Request from Joe User"));
  EXPECT_TRUE(LogHas(log, '#', "Requested : util"));
  EXPECT_TRUE(LogHas(log, '#', "Number of files matching : 2"));

  auto found = ReadAll("msg/find", echo);
  ASSERT_GE(found.size(), 1u);
  EXPECT_TRUE(found[0].header.attr & kAttrReceived) << "the request is marked";
  auto replies = ReadAll(replyPath, replyType);
  ASSERT_FALSE(replies.empty());
  const StoredMessage& reply = replies.back();
  EXPECT_EQ(reply.text, UtilReply());
  // A *.MSG netmail reply names both zones in an INTL line (the requester's
  // zone from its MSGID).
  EXPECT_EQ(reply.control, c.format == AreaFormat::kMsg && c.replymode == 2
                               ? "\x01INTL 2:280/5 2:280/100\x01PID: KeltFind 0.98"
                               : "\x01PID: KeltFind 0.98");
  ExpectReplyHeader(reply.header, c);

  const size_t replyCount = replies.size();
  ExpectSecondRunAnswersNothing(id, found.size());
  EXPECT_EQ(ReadAll(replyPath, replyType).size(), replyCount);
}

// Both formats times three modes. The lambda makes the case name the last part of the test name,
// which GoogleTest allows to contain just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Finder, ReplyModes,
    ::testing::Values(ModeCase{"SquishInArea", AreaFormat::kSquish, "squish", 1},
                      ModeCase{"SquishNetmail", AreaFormat::kSquish, "squish", 2},
                      ModeCase{"SquishReplyArea", AreaFormat::kSquish, "squish", 3},
                      ModeCase{"MsgInArea", AreaFormat::kMsg, "msg", 1},
                      ModeCase{"MsgNetmail", AreaFormat::kMsg, "msg", 2},
                      ModeCase{"MsgReplyArea", AreaFormat::kMsg, "msg", 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The console lines of a search over the fixture that finds nothing.
std::string NothingFound() {
  // Both areas start at 0 because the count never moves. The total is printed even so.
  return "Scanning area UTIL     [  0]       " + kBs11 + "\r" + "Scanning area GAMES    [  0]       " +
         kBs11 + "\r" + "\r" + std::string(41, ' ') + "\r" +
         Cp437("■ A total of 0 matches was found\n");
}

// The rows show how the addressee is compared: letter case does not matter, a longer name such as
// "AllFixer" passes, while the shorter "All" and a leading blank do not. The row with the received
// bit has a proper name and is still passed over.
TEST_F(FinderScenario, OnlyUnreceivedMessagesToTheThreeNamesAreRequests) {
  WriteControl("", "basename msg/find\r\nmsgtype squish\r\n");
  const AreaType echo = kSquishEcho;
  struct Case {
    const char* to;
    uint32_t attr;
    bool request;
  } cases[] = {
      {"allfix", 0, true},         {"AllFixer", 0, true}, {"VeduDedier", 0, true},
      {"KELTFIND", 0, true},       {"All", 0, false},     {"Vedu", 0, false},
      {"AllFix", kAttrReceived, false}, {" AllFix", 0, false},
  };
  for (const auto& c : cases) {
    Request r;
    r.to = c.to;
    r.attr = c.attr;
    // A subject that finds nothing keeps replies out of the area, so the count stays 8 and the ids
    // stay equal to the message numbers.
    r.subject = "nothere";
    Post("msg/find", echo, r);
  }
  RunResult r = bbs.Run();
  EXPECT_EQ(r.status, 0);
  std::string expected = Prelude() + Cp437("■ Checking messages in msg/find\n■ Number of messages : 8 [1-8]\n");
  for (int n = 1; n <= 8; ++n) {
    expected += Cp437("■ Msg " + std::to_string(n) + " [#" + std::to_string(n) + "]\r");
    if (cases[n - 1].request) {
      expected += Cp437("\n■ Processing request from Joe User\n■ Request : nothere\n") + NothingFound();
    }
  }
  expected += Cp437("■ Area completed\n■ Done. CU!\n");
  EXPECT_EQ(StripBanner(r.out), expected);
  auto stored = ReadAll("msg/find", echo);
  ASSERT_EQ(stored.size(), 8u) << "no reply when nothing was found";
  for (size_t i = 0; i < stored.size(); ++i) {
    // A request that found nothing is marked too, so it is not searched for again. The second half
    // of the condition covers the row that was posted with the received bit already set.
    EXPECT_EQ((stored[i].header.attr & kAttrReceived) != 0, cases[i].request || cases[i].attr != 0)
        << cases[i].to;
  }
}

// The two checks are independent: a request that is both local and old gets both lines, in that
// order. Skipped requests are marked like answered ones, so that later runs leave them alone.
TEST_F(FinderScenario, LocalAndOldRequestsAreSkippedButMarked) {
  WriteControl("skiplocal\r\nmaxrequestage 1\r\n", "basename msg/find\r\nmsgtype msg\r\n");
  const AreaType echo = kMsgEcho;
  Request local, old, both, fresh;
  local.attr = kAttrLocal;
  old.age = 2 * 86400;
  both.attr = kAttrLocal;
  both.age = 3 * 86400;
  // The posting order fixes the message numbers 1 to 4 in the expected text. The ids are 2 to 5,
  // as numbering in these *.MSG areas starts at 2.
  for (const Request* q : {&local, &old, &both, &fresh}) Post("msg/find", echo, *q);
  RunResult r = bbs.Run();
  EXPECT_EQ(r.status, 0);
  const std::string head = Cp437("\n■ Processing request from Joe User\n■ Request : util\n");
  EXPECT_EQ(StripBanner(r.out),
            Prelude() + Cp437("■ Checking messages in msg/find\n■ Number of messages : 4 [2-5]\n") +
                Cp437("■ Msg 1 [#2]\r") + head + Cp437("■ Request originated locally\n") +
                Cp437("■ Msg 2 [#3]\r") + head + Cp437("■ Request too old\n") +
                Cp437("■ Msg 3 [#4]\r") + head +
                Cp437("■ Request originated locally\n■ Request too old\n") +
                Cp437("■ Msg 4 [#5]\r") + head + UtilSearch() +
                Cp437("■ Reply written\n■ Area completed\n■ Done. CU!\n"));
  std::string log = dir.Read("KELTO.LOG");
  EXPECT_TRUE(LogHas(log, '!', "Request originated locally"));
  EXPECT_TRUE(LogHas(log, '!', "Request too old"));
  auto stored = ReadAll("msg/find", echo);
  // Four requests and one reply, the one for the fresh request.
  ASSERT_EQ(stored.size(), 5u);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(stored[i].header.attr & kAttrReceived) << i;
  EXPECT_EQ(stored[4].text, UtilReply());
}

// The reply cannot be written (its file may not grow past the size limit):
// the request stays unmarked, "Reply written" is not claimed, and the next
// run answers it.
TEST_F(FinderScenario, AReplyThatCannotBeWrittenLeavesTheRequestForTheNextRun) {
  std::string list;
  for (int i = 0; i < 200; ++i) {
    char name[32];
    snprintf(name, sizeof name, "BIG%03d.ZIP", i);
    list += std::string(name) + " A big file with a long enough description line\r\n";
    dir.Write(std::string("files/util/") + name, "b");
  }
  dir.Write("files/util/FILES.BBS", list);
  WriteControl("maxfinds 300\r\n",
               "basename msg/find\r\nmsgtype msg\r\nreplyarea msg/replies\r\nreplyatype msg\r\n");
  const AreaType echo = kMsgEcho;
  Request q;
  q.subject = "big*";
  Post("msg/find", echo, q);
  MakeArea("msg/replies", echo);

  RunResult r = test::Run(dir.path(), "/bin/sh",
                    {"-c", std::string("trap '' XFSZ; ulimit -f 16; exec ") + KELTO_BINARY});
  EXPECT_EQ(r.status, 1);  // the reply could not be written
  std::string out = StripBanner(r.out);
  // The cause follows on the console, naming the area it was written to.
  EXPECT_NE(out.find(Cp437("■ A total of 200 matches was found\n■ Internal error on MsgWriteMsg() "
                           "in area msg/find\n■ msg/replies cannot be written (File too large)\n"
                           "■ Area completed\n")),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find(Cp437("■ Reply written")), std::string::npos);
  auto stored = ReadAll("msg/find", echo);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_FALSE(stored[0].header.attr & kAttrReceived);
  EXPECT_TRUE(ReadAll("msg/replies", echo).empty());

  r = bbs.Run();
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(StripBanner(r.out).find(Cp437("■ Reply written\n")), std::string::npos);
  EXPECT_TRUE(ReadAll("msg/find", echo)[0].header.attr & kAttrReceived);
  auto replies = ReadAll("msg/replies", echo);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_GT(replies[0].text.size(), 12000u);
}

// Control characters in a request's From and Subject reach neither the log
// nor the console: they are shown as '?', every log line stays one line,
// and the reply keeps the subject's bytes.
TEST_F(FinderScenario, ControlCharactersInARequestForgeNoLogLine) {
  struct Case {
    std::string from;
    std::string subject;
    std::string shownFrom;
    std::string shownSubject;
  } cases[] = {
      {"Joe\r\n! 18 Dec 12:00:00 KLTO FORGED", "util", "Joe?" "?! 18 Dec 12:00:00 KLTO FORGED", "util"},
      {"Joe", "util\r\n! 18 Dec 12:00:00 KLTO FORGED", "Joe", "util?" "?! 18 Dec 12:00:00 KLTO FORGED"},
      {"Joe\x1b[2J", "util\x1b[2J\x7f", "Joe?[2J", "util?[2J?"},
      {"Joe\ttab\x7f", std::string("util\x01x", 6), "Joe?tab?", "util?x"},
      {"Joe", std::string("util\0\r\nX", 8), "Joe", "util"},  // a NUL ends the subject
  };
  WriteControl("replywithquery\r\n", "basename msg/find\r\nmsgtype squish\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shownSubject);
    // The log is deleted for each round, as the line count below is exact. The message area is
    // kept, so the console also lists messages from earlier rounds, and the request lines are
    // searched for rather than compared whole.
    std::remove((dir / "KELTO.LOG").c_str());
    Request q;
    q.from = c.from;
    q.subject = c.subject;
    Post("msg/find", kSquishEcho, q);
    RunResult r = bbs.Run();
    EXPECT_EQ(r.status, 0);
    const std::string out = StripBanner(r.out);
    EXPECT_NE(out.find(Cp437("■ Processing request from " + c.shownFrom + "\n■ Request : " + c.shownSubject + "\n")),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    EXPECT_EQ(out.find('\x7f'), std::string::npos);
    const std::string log = dir.Read("KELTO.LOG");
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    std::vector<std::string> lines = LogLines(log);
    ASSERT_EQ(lines.size(), 7u) << log;  // empty, start, mode, two request lines, count, end
    EXPECT_TRUE(IsLogLine(lines[3], '#', "Request from " + c.shownFrom)) << lines[3];
    EXPECT_TRUE(IsLogLine(lines[4], '#', "Requested : " + c.shownSubject)) << lines[4];
    // The first line is empty, so the check starts at the second. A line break that got through
    // from a request would produce a line too many and fail the count above.
    for (size_t i = 1; i < lines.size(); ++i) {
      EXPECT_NE(lines[i].find(" KLTO "), std::string::npos) << lines[i];
      EXPECT_EQ(lines[i].find('\r'), std::string::npos) << lines[i];
    }
    // The reply's subject is the request's own, bytes and all.
    std::vector<StoredMessage> all = ReadAll("msg/find", kSquishEcho);
    ASSERT_FALSE(all.empty());
    // Without a NUL, find returns npos and substr keeps the whole subject. With replywithquery the
    // reply carries the request's subject, here with its control characters.
    EXPECT_EQ(all.back().header.subject, c.subject.substr(0, c.subject.find('\0')));
  }
}

// A damaged message base is left byte for byte as it is and named with what
// is wrong; the run goes on with the healthy find area and ends with status 1.
TEST_F(FinderScenario, ADamagedBaseIsSkippedAndTheRunGoesOn) {
  struct Case {
    const char* what;
    std::string sqd;  // nothing: no .sqd
    bool sqi;
    std::string reason;
  } cases[] = {
      {"base length 0", std::string(256, '\0'), true, "its base header is damaged"},
      {"junk header", std::string(300, 'x'), true, "its base header is damaged"},
      {"short file", "abc", true, "its base header cannot be read"},
      {"no .sqi", std::string(256, 'x'), false, "its .sqi file is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir / "msg");
    std::remove((dir / "KELTO.LOG").c_str());
    WriteGoodAndOther("bad");
    dir.Write("msg/bad.sqd", c.sqd);
    if (c.sqi) dir.Write("msg/bad.sqi", "");
    Post("msg/good", kSquishEcho, Request{});
    const std::set<std::string> before = DirectoryEntries(dir / "msg");

    RunResult r = bbs.Run();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(Cp437("■ Error : message area msg/bad is damaged (" + c.reason + "), skipped\n")),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find(Cp437("creating it")), std::string::npos);
    EXPECT_NE(r.out.find(Cp437("■ Reply written\n")), std::string::npos) << r.out;
    EXPECT_TRUE(LogHas(dir.Read("KELTO.LOG"), '!', "Message area msg/bad is damaged (" + c.reason + "), skipped"));
    EXPECT_EQ(dir.Read("msg/bad.sqd"), c.sqd);
    EXPECT_EQ(DirectoryEntries(dir / "msg"), before);
  }
}

// Little-endian words of a base written out from the format sheet.
uint32_t Word(const std::string& s, size_t ofs) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[ofs + static_cast<size_t>(i)]);
  return v;
}
void SetWord(std::string& s, size_t ofs, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) s[ofs + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A find area of three requests whose base another hand has damaged: the
// area is named in a '!' line with what is wrong, not one byte of it is
// written, the healthy area is answered and the run ends with status 1.
TEST_F(FinderScenario, ADamagedSquishIndexOrFrameIsNamedAndNotWritten) {
  struct Case {
    const char* what;
    std::function<void(std::string& sqd, std::string& sqi)> damage;
    std::string logged;  // the '!' line
    std::string said;    // the console's error line
  } cases[] = {
      {"blank record in the middle", [](std::string&, std::string& i) { i.replace(12, 12, std::string(12, '\0')); },
       "Message area msg/bad is damaged (index record 2 of 3 is blank), skipped",
       "■ Error : message area msg/bad is damaged (index record 2 of 3 is blank), skipped\n"},
      {"record out of order", [](std::string&, std::string& i) { SetWord(i, 16, Word(i, 28) + 1); },
       "Message area msg/bad is damaged (index record 3 of 3 is out of order), skipped",
       "■ Error : message area msg/bad is damaged (index record 3 of 3 is out of order), skipped\n"},
      {"count above the index", [](std::string&, std::string& i) { i.resize(24); },
       "Message area msg/bad is damaged (its .sqi holds 2 of the 3 index records its base header counts), skipped",
       "■ Error : message area msg/bad is damaged (its .sqi holds 2 of the 3 index records its base header "
       "counts), skipped\n"},
      {"emptied .sqi", [](std::string&, std::string& i) { i.clear(); },
       "Message area msg/bad is damaged (its .sqi holds 0 of the 3 index records its base header counts), skipped",
       "■ Error : message area msg/bad is damaged (its .sqi holds 0 of the 3 index records its base header "
       "counts), skipped\n"},
      {"msg_length past the frame", [](std::string& d, std::string& i) { SetWord(d, Word(i, 12) + 16, 99999); },
       "msg/bad is damaged: a message frame cannot be read or does not match the index; not written to",
       "■ msg/bad is damaged: a message frame cannot be read or does not match the index; not written to\n"},
      {"control length past the message",
       [](std::string& d, std::string& i) { SetWord(d, Word(i, 24) + 20, Word(d, Word(i, 24) + 16)); },
       "msg/bad is damaged: a message frame cannot be read or does not match the index; not written to",
       "■ msg/bad is damaged: a message frame cannot be read or does not match the index; not written to\n"},
      {"id counter at 0xFFFFFFFE", [](std::string& d, std::string&) { SetWord(d, 20, 0xFFFFFFFE); },
       "msg/bad has no message id left (its id counter is at 4294967294); not written to",
       "■ msg/bad has no message id left (its id counter is at 4294967294); not written to\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir / "msg");
    std::remove((dir / "KELTO.LOG").c_str());
    WriteGoodAndOther("bad");
    for (int k = 0; k < 3; ++k) Post("msg/bad", kSquishEcho, Request{});
    Post("msg/good", kSquishEcho, Request{});
    std::string sqd = dir.Read("msg/bad.sqd"), sqi = dir.Read("msg/bad.sqi");
    c.damage(sqd, sqi);
    dir.Write("msg/bad.sqd", sqd);
    dir.Write("msg/bad.sqi", sqi);

    RunResult r = bbs.Run();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(Cp437(c.said)), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(Cp437("■ Reply written\n")), std::string::npos) << r.out;
    EXPECT_TRUE(LogHas(dir.Read("KELTO.LOG"), '!', c.logged)) << dir.Read("KELTO.LOG");
    EXPECT_EQ(dir.Read("msg/bad.sqd"), sqd);
    EXPECT_EQ(dir.Read("msg/bad.sqi"), sqi);
    EXPECT_EQ(ReadAll("msg/good", kSquishEcho).size(), 2u);
  }
}

// A find area in which another program is saving a message (its index
// record reserved: offset 0, hash 0xFFFFFFFF, a good id) is waited for and
// then left for the next run with a warning: no failure, nothing written;
// the other area is answered.
TEST_F(FinderScenario, AMessageBeingSavedByAnotherProgramLeavesTheAreaForTheNextRun) {
  WriteGoodAndOther("busy");
  for (int k = 0; k < 3; ++k) Post("msg/busy", kSquishEcho, Request{});
  Post("msg/good", kSquishEcho, Request{});
  std::string sqi = dir.Read("msg/busy.sqi");
  SetWord(sqi, 24, 0);            // record 3: offset 0
  SetWord(sqi, 32, 0xFFFFFFFF);  // and its hash blank
  dir.Write("msg/busy.sqi", sqi);
  const std::string sqd = dir.Read("msg/busy.sqd");
  RunResult r = bbs.Run({"--wait", "1"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(Cp437("■ Warning : msg/busy has a message that another program is still writing, "
                             "area left for the next run\n")),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(Cp437("■ Reply written\n")), std::string::npos) << r.out;
  EXPECT_TRUE(LogHas(dir.Read("KELTO.LOG"), '*',
                     "msg/busy has a message that another program is still writing, area left for the next run"));
  EXPECT_EQ(dir.Read("msg/busy.sqd"), sqd);
  EXPECT_EQ(dir.Read("msg/busy.sqi"), sqi);
}

// A reply held up by another program's lock for the whole wait (--wait 0:
// one try) names the lock on the console and in the '!' line; the request
// waits for the next run.
TEST_F(FinderScenario, ALockKeptByAnotherProgramIsNamed) {
  WriteControl("", "basename msg/find\r\nmsgtype squish\r\n");
  Post("msg/find", kSquishEcho, Request{});
  const std::string sqd = dir.Read("msg/find.sqd");
  int fd = open((dir / "msg/find.sqd").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(LockByteZero(fd));
  RunResult r = bbs.Run({"--wait", "0"});
  close(fd);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(Cp437("■ Internal error on MsgOpenMsg() in area msg/find\n"
                             "■ msg/find is locked by another program (gave up after 0 s)\n")),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(LogHas(dir.Read("KELTO.LOG"), '!', "msg/find is locked by another program (gave up after 0 s)"));
  EXPECT_EQ(dir.Read("msg/find.sqd"), sqd);
}

// A *.MSG area whose numbers are used up by a 4294967295.msg takes no
// reply: the log says why, the request waits, and the run ends with status 1.
TEST_F(FinderScenario, AMsgAreaWithoutNumbersLeftSaysSo) {
  WriteControl("", "basename msg/find\r\nmsgtype msg\r\n");
  Post("msg/find", kMsgEcho, Request{});
  dir.Write("msg/find/4294967295.msg", std::string(190, '\0'));
  RunResult r = bbs.Run();
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(Cp437("■ Internal error on MsgOpenMsg() in area msg/find\n"
                             "■ msg/find has no message number left (a file 4294967295.msg is there)\n")),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(
      LogHas(dir.Read("KELTO.LOG"), '!', "msg/find has no message number left (a file 4294967295.msg is there)"))
      << dir.Read("KELTO.LOG");
  std::vector<StoredMessage> all = ReadAll("msg/find", kMsgEcho);
  ASSERT_FALSE(all.empty());
  EXPECT_FALSE(all.front().header.attr & kAttrReceived);
}

TEST_F(FinderScenario, AMissingReplyAreaLeavesTheRequestUnmarked) {
  WriteControl("", "basename msg/find\r\nmsgtype squish\r\nreplyarea msg/nowhere\r\nreplyatype squish\r\n");
  const AreaType echo = kSquishEcho;
  Post("msg/find", echo, Request{});
  RunResult r = bbs.Run();
  EXPECT_EQ(r.status, 1);  // the reply could not be posted
  EXPECT_EQ(StripBanner(r.out),
            Prelude() + Cp437("■ Checking messages in msg/find\n■ Number of messages : 1 [1-1]\n■ Msg 1 [#1]\r") +
                Cp437("\n■ Processing request from Joe User\n■ Request : util\n") + UtilSearch() +
                Cp437("■ Internal error on MsgOpenArea in area msg/nowhere\n■ no Squish area msg/nowhere\n"
                      "■ Area completed\n■ Done. CU!\n"));
  EXPECT_FALSE(ReadAll("msg/find", echo)[0].header.attr & kAttrReceived);
}

// A reply area that is there but damaged is named with its path and what
// is wrong with it; the request waits for the next run.
TEST_F(FinderScenario, ADamagedReplyAreaIsNamedWithItsPath) {
  WriteControl("", "basename msg/find\r\nmsgtype squish\r\nreplyarea msg/reply\r\nreplyatype squish\r\n");
  Post("msg/find", kSquishEcho, Request{});
  dir.Write("msg/reply.sqd", "");
  dir.Write("msg/reply.sqi", "");
  RunResult r = bbs.Run();
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(Cp437("■ Internal error on MsgOpenArea in area msg/reply\n"
                             "■ msg/reply is damaged (its base header cannot be read)\n")),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(LogHas(dir.Read("KELTO.LOG"), '!', "msg/reply is damaged (its base header cannot be read)"));
  EXPECT_FALSE(ReadAll("msg/find", kSquishEcho)[0].header.attr & kAttrReceived);
  EXPECT_EQ(dir.Read("msg/reply.sqd"), "");
}

TEST_F(FinderScenario, AMissingFindAreaIsCreatedInTheFormatItsBlockNames) {
  for (const char* type : {"msg", "squish"}) {
    const bool squish = type[0] == 's';
    // Each format gets its own base name, so the second round cannot find the area made in the
    // first.
    const std::string base = std::string("msg/new") + type;
    WriteControl("", "basename " + base + "\r\nmsgtype " + type + "\r\n");
    RunResult r = bbs.Run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(StripBanner(r.out),
              Prelude() + Cp437("■ Checking messages in " + base + "\n■ Warning : area does not exist, creating "
                                "it\n■ Number of messages : 0 [0-0]\n■ Area completed\n■ Done. CU!\n"));
    // A Squish area is a pair of files, a *.MSG area a directory. Checking both ways makes sure
    // the other format was not created.
    EXPECT_EQ(dir.Exists(base + ".sqd"), squish) << type;
    EXPECT_EQ(dir.Exists(base + ".sqi"), squish) << type;
    EXPECT_EQ(std::filesystem::is_directory(dir / base), !squish) << type;
  }
}

// The area is named with the system's reason and skipped; the run goes on
// (with the other find areas, see the command-line tests) and fails.
TEST_F(FinderScenario, AFindAreaThatCannotBeCreatedIsNamedWithItsCauseAndSkipped) {
  dir.Write("blocker", "a file where a directory would have to be");
  WriteControl("", "basename blocker/find\r\n");
  RunResult r = bbs.Run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(StripBanner(r.out),
            Prelude() + Cp437("■ Checking messages in blocker/find\n■ Warning : area does not exist, "
                              "creating it\n■ Error creating area blocker/find, skipped\n"
                              "■ directory blocker/find cannot be made (Not a directory)\n■ Done. CU!\n"));
  EXPECT_TRUE(LogHas(dir.Read("KELTO.LOG"), '!', "Could not create message area blocker/find, skipped"));
  EXPECT_TRUE(LogHas(dir.Read("KELTO.LOG"), '!', "directory blocker/find cannot be made (Not a directory)"));
  EXPECT_EQ(dir.Read("blocker"), "a file where a directory would have to be");
}

TEST_F(FinderScenario, SubjectsThatGiveNoTermAreMarkedWithoutAReply) {
  WriteControl("", "basename msg/find\r\nmsgtype squish\r\n");
  const AreaType echo = kSquishEcho;
  // Each subject is 71 characters long, the most the message base hands over. Runs of quotes make
  // nothing but empty terms, while a comma or a high byte ends the request at its first character.
  // There are no scanning lines in the expected text, yet each request is marked.
  const std::vector<std::string> subjects = {std::string(71, '"'), std::string(71, ','),
                                             std::string(71, '\xDB'), std::string(71, '\'')};
  for (const auto& s : subjects) {
    Request q;
    q.subject = s;
    Post("msg/find", echo, q);
  }
  RunResult r = bbs.Run();
  EXPECT_EQ(r.status, 0);
  std::string expected = Prelude() + Cp437("■ Checking messages in msg/find\n■ Number of messages : 4 [1-4]\n");
  for (size_t n = 1; n <= subjects.size(); ++n) {
    // The subject is added outside Cp437, because its bytes are already in the console's charset
    // and must not be converted a second time.
    expected += Cp437("■ Msg " + std::to_string(n) + " [#" + std::to_string(n) + "]\r") +
                Cp437("\n■ Processing request from Joe User\n■ Request : ") + subjects[n - 1] + "\n";
  }
  EXPECT_EQ(StripBanner(r.out), expected + Cp437("■ Area completed\n■ Done. CU!\n"));
  auto stored = ReadAll("msg/find", echo);
  ASSERT_EQ(stored.size(), subjects.size());
  for (const auto& m : stored) EXPECT_TRUE(m.header.attr & kAttrReceived);
}

TEST_F(FinderScenario, ASubjectOfHighBytesAfterATermIsQuotedInTheReply) {
  WriteControl("replywithquery\r\n", "basename msg/find\r\nmsgtype squish\r\n");
  const AreaType echo = kSquishEcho;
  Request q;
  // 4 + 67 makes the full 71 characters. The search term ends at the first high byte, leaving
  // "util", but the reply text and its subject carry the bytes to the end.
  q.subject = "util" + std::string(67, '\xB0');
  Post("msg/find", echo, q);
  RunResult r = bbs.Run();
  EXPECT_EQ(r.status, 0);
  auto stored = ReadAll("msg/find", echo);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].text, UtilReply(q.subject));
  EXPECT_EQ(stored[1].header.subject, q.subject);
}

// A *.MSG request header as another program writes it: to "AllFix" and
// subject "util", each padded to the last byte of its field with no NUL.
std::string FullFieldMsgHeader(const std::string& from) {
  // The fields lie at fixed offsets: from at 0, to at 36, subject at 72, the date at 144. Each
  // replacement is as long as what it replaces, which keeps the header at 190 bytes. A from of
  // exactly 36 bytes leaves no room for a NUL; a shorter one keeps the zeros behind it.
  std::string h(190, '\0');
  h.replace(0, from.size(), from);
  h.replace(36, 36, "AllFix" + std::string(30, 'X'));
  h.replace(72, 72, "util" + std::string(68, ' '));
  h.replace(144, 19, "16 Dec 26  15:00:00");
  return h;
}

// A *.MSG request written by some other program, its to-field and subject
// filled to the last byte with no NUL.
TEST_F(FinderScenario, ToFieldAndSubjectWithoutNulAreReadWithinTheirFields) {
  WriteControl("", "basename msg/find\r\nmsgtype msg\r\n");
  // The file is written directly, since Post would store a properly ended field. Its name gives
  // the message its number, and the text after the header ends in a NUL.
  dir.Write("msg/find/2.msg", FullFieldMsgHeader("Joe User") + "Please.\r" + std::string(1, '\0'));
  RunResult r = bbs.Run();
  EXPECT_EQ(r.status, 0);
  std::string out = StripBanner(r.out);
  // The message base gives at most 71 characters of the 72-byte field.
  EXPECT_NE(out.find(Cp437("■ Request : util" + std::string(67, ' ') + "\n")), std::string::npos) << out;
  EXPECT_NE(out.find(Cp437("■ Reply written\n")), std::string::npos) << out;
  auto stored = ReadAll("msg/find", kMsgEcho);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_TRUE(stored[0].header.attr & kAttrReceived);
  EXPECT_EQ(stored[1].text, UtilReply("util" + std::string(67, ' ')));
  EXPECT_EQ(stored[1].header.to, "Joe User");
}

// Marking a Squish request received changes its attribute bytes and the
// index's received bit, nothing else: not the names and subject that fill
// their fields without a NUL, not an empty FTS date with bytes after its NUL.
TEST_F(FinderScenario, MarkingASquishRequestTouchesOnlyItsAttributeBytes) {
  // The replies go to a separate area, so that marking the request is the one change expected in
  // the files of msg/find and they can be compared whole.
  WriteControl("", "basename msg/find\r\nmsgtype squish\r\nreplyarea msg/replies\r\nreplyatype squish\r\n");
  MakeArea("msg/replies", kSquishEcho);
  Post("msg/find", kSquishEcho, Request{});
  std::string sqd = dir.Read("msg/find.sqd"), sqi = dir.Read("msg/find.sqi");
  // The base header takes 256 bytes and the frame header 28. Within the message header the
  // attributes come first, then from at 4, to at 40, subject at 76 and the FTS date at 218, which
  // ends it at 238.
  const size_t hdr = 256 + 28;  // the one frame's message header
  ASSERT_GE(sqd.size(), hdr + 238);
  sqd.replace(hdr + 4, 36, "Joe User of a name that fills it all");
  sqd.replace(hdr + 40, 36, "AllFix" + std::string(30, 'X'));
  sqd.replace(hdr + 76, 72, "util" + std::string(68, ' '));
  // The literal has 19 characters, and the length of 20 takes in its closing NUL as well, so the
  // date field is replaced exactly and nothing behind it moves.
  sqd.replace(hdr + 218, 20, std::string("\0after the NUL\x01\x02\x03\x04\x05", 20));
  dir.Write("msg/find.sqd", sqd);
  RunResult r = bbs.Run();
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(StripBanner(r.out).find(Cp437("■ Reply written\n")), std::string::npos) << r.out;
  // From here on the two strings are the expected contents: the files as they were before the run,
  // with one bit set in each. An index entry is 12 bytes, so byte 11 is the highest byte of the
  // first entry's little-endian hash.
  sqd[hdr] = static_cast<char>(sqd[hdr] | kAttrReceived);  // attr, low byte
  sqi[11] = static_cast<char>(sqi[11] | 0x80);             // the hash's received bit
  EXPECT_EQ(dir.Read("msg/find.sqd"), sqd);
  EXPECT_EQ(dir.Read("msg/find.sqi"), sqi);
  EXPECT_EQ(ReadAll("msg/replies", kSquishEcho).size(), 1u);
}

// Marking a *.MSG request received changes its two attribute bytes and no other
// byte, even where from, to and subject fill their fields with no NUL.
TEST_F(FinderScenario, MarkingAMsgRequestChangesOnlyItsAttributeBytes) {
  WriteControl("", "basename msg/find\r\nmsgtype msg\r\n");
  // This name is exactly 36 characters long and fills the from field. The message base hands over
  // 35 of them, so the reply below is addressed to the name without its last letter.
  std::string h = FullFieldMsgHeader("Joe User of the Very Long Name Point");
  h[186] = 0x01;  // private
  const std::string request = h + "Please.\r" + std::string(1, '\0');
  dir.Write("msg/find/2.msg", request);
  RunResult r = bbs.Run();
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(StripBanner(r.out).find(Cp437("■ Reply written\n")), std::string::npos) << r.out;
  std::string marked = request;
  marked[186] = 0x05;  // private, received
  // The reply may go to the same area here, because each *.MSG message is a file of its own and
  // the request's file can still be compared whole.
  EXPECT_EQ(dir.Read("msg/find/2.msg"), marked);
  auto stored = ReadAll("msg/find", kMsgEcho);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].header.to, "Joe User of the Very Long Name Poin");
}

// A request tossed by crashmail into a *.MSG area is answered there, and
// crashmail scans the reply out to the requester's node.
TEST_F(FinderScenario, ARequestTossedByCrashmailIsAnsweredAndTheReplyScansOut) {
  if (!CrashmailInstalled()) GTEST_SKIP() << "crashmail is not installed";
  // The order matters: the setup supplies the directory that the control file names, the toss puts
  // the request there, the run answers it, and the scan exports what the run wrote.
  Crashmail cm = SetUpCrashmail(dir);
  WriteControl("", "basename " + cm.findDir + "\r\nmsgtype msg\r\n");
  ASSERT_EQ(CrashWriteEcho(cm, "Joe User", "AllFix", "util", "Please find util\n").status, 0);
  ASSERT_EQ(CrashmailToss(cm).status, 0);

  RunResult r = bbs.Run();
  EXPECT_EQ(r.status, 0);
  std::string out = StripBanner(r.out);
  EXPECT_NE(out.find(Cp437("■ Processing request from Joe User\n■ Request : util\n") + UtilSearch() +
                     Cp437("■ Reply written\n")),
            std::string::npos)
      << out;

  RunResult scan = CrashmailScan(cm);
  ASSERT_EQ(scan.status, 0) << scan.out << scan.err;
  auto packets = FilesEndingIn(cm.outbound, ".pkt");
  // One packet with one message: the reply goes out, and the request is not sent back to where it
  // came from.
  ASSERT_EQ(packets.size(), 1u);
  Packet pkt;
  std::string error;
  // The list holds full paths, while dir.Read wants one relative to the directory, so the
  // directory and the slash after it are cut off.
  std::string bytes = dir.Read(packets[0].substr(dir.path().size() + 1));
  ASSERT_TRUE(ReadPacket(bytes, &pkt, &error)) << error;
  ASSERT_EQ(pkt.messages.size(), 1u);
  const PacketMessage& m = pkt.messages[0];
  EXPECT_EQ(m.from, "Keltora File Finder 0.98");
  EXPECT_EQ(m.to, "Joe User");
  EXPECT_EQ(m.subject, "Your query's results");
  EXPECT_EQ(m.destNode, 5);
  EXPECT_EQ(m.text.rfind("AREA:FILEFIND\r", 0), 0u) << m.text;
  EXPECT_NE(m.text.find("\x01PID: KeltFind 0.98\r"), std::string::npos) << m.text;
  // The body up to the origin line, as written.
  const std::string body = UtilReply();
  // The last byte, the CR after the origin line, is left out of the comparison, so that what the
  // packet has behind the origin line is left open.
  EXPECT_NE(m.text.find(body.substr(0, body.size() - 1)), std::string::npos) << m.text;
}

}  // namespace
}  // namespace kelto::test
