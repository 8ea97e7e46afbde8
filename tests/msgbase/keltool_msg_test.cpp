// keltool msg: post, list and show, run as the real binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/scenario.h"

namespace kelto::test {
namespace {

// Runs the keltool binary in a temporary directory and compares exit status, standard output and
// standard error with exact text. An area stays on disk between runs, so a post has to succeed
// before list and show have anything to read. Tables of cases carry the Squish and *.MSG variants,
// and the id that list prints is what show is given. Status 0 is success, 1 a command that could
// not do its work, 2 a wrong command line.
TEST(KeltoolMsg, PostListAndShow) {
  TempDir dir;
  dir.Write("req.txt", "Please find\nthe modem tools ▒\n");
  struct Case {
    const char* kind;
    // Options put after the common ones. --attr is read as hexadecimal: 181 is 0x181, listed as
    // 0181 Pvt K/s Loc.
    std::vector<std::string> extra;
    const char* list;
    // Null skips the show step: show is run with id 1, and the *.MSG message has id 2.
    const char* show;
    const char* posted = "posted message 1\n";  // the id that msg show takes
  } cases[] = {
      {"squish", {},
       "1 1 | Joe User | AllFix | util modem | 20100 Loc Uid | 15 Mar 24  13:45:30\n",
       "Message 1 (id 1)\nFrom:    Joe User (0:0/0.0)\nTo:      AllFix (0:0/0.0)\n"
       "Subject: util modem\nDate:    15 Mar 24  13:45:30\nAttr:    20100 Loc Uid\n\n"
       "Please find\nthe modem tools ▒\n"},
      {"msg", {"--orig", "2:280/5.3", "--dest", "2:280/100", "--attr", "181"},
       "1 2 | Joe User | AllFix | util modem | 0181 Pvt K/s Loc | 15 Mar 24  13:45:30\n",
       nullptr, "posted message 2\n"},
  };
  // Both cases use the name area in one directory without meeting: Squish keeps it in area.sqd,
  // *.MSG in a directory of that name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::vector<std::string> post = {"msg", "post", c.kind, "area",  "--from", "Joe User",
                                     "--to", "AllFix", "--subject", "util modem", "--date",
                                     "2024-03-15 13:45:30", "--text", "req.txt"};
    post.insert(post.end(), c.extra.begin(), c.extra.end());
    RunResult p = RunKeltool(dir.path(), post);
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.out, c.posted);
    RunResult l = RunKeltool(dir.path(), {"msg", "list", c.kind, "area"});
    EXPECT_EQ(l.status, 0);
    EXPECT_EQ(l.out, c.list);  // number, id (a *.MSG echo area starts at file 2), ...
    if (c.show) {
      RunResult s = RunKeltool(dir.path(), {"msg", "show", c.kind, "area", "1"});
      EXPECT_EQ(s.status, 0);
      EXPECT_EQ(s.out, c.show);
    }
  }
  RunResult n = RunKeltool(dir.path(), {"msg", "post", "--netmail", "msg", "net", "--from", "Kelto",
                                        "--to", "Joe", "--subject", "re", "--orig", "2:280/100",
                                        "--dest", "2:280/5.3", "--date", "2024-03-15 13:45:30"});
  ASSERT_EQ(n.status, 0) << n.err;
  // A *.MSG netmail area starts at 2.msg too: 1.msg is the tosser's high-water mark.
  EXPECT_EQ(n.out, "posted message 2\n");
  RunResult s = RunKeltool(dir.path(), {"msg", "show", "--netmail", "msg", "net", "2"});
  // INTL names the destination before the origin, without points. TOPT 3 is the point of
  // 2:280/5.3; the origin has point 0, so no FMPT line appears. The control byte 0x01 is printed
  // as ^A. Without --attr a netmail post gets Pvt besides Loc (0x0001 + 0x0100), and without
  // --text nothing follows the blank line.
  EXPECT_EQ(s.out,
            "Message 1 (id 2)\nFrom:    Kelto (2:280/100.0)\nTo:      Joe (2:280/5.3)\n"
            "Subject: re\nDate:    15 Mar 24  13:45:30\nAttr:    0101 Pvt Loc\n"
            "^AINTL 2:280/5 2:280/100\n^ATOPT 3\n\n");
}

// The number show takes is the id list prints second, which differs from
// the message's place: a *.MSG echo area begins at 2.msg, and a Squish base
// whose messages were deleted keeps the UMSGIDs of those left.
TEST(KeltoolMsg, ShowTakesTheIdThatListPrints) {
  struct Case {
    const char* kind;
    uint32_t nextUid;   // Squish: the UMSGID the second post is given (0: left as it is)
    const char* ids;    // the first two numbers of each list line
    const char* shown;  // show of the second id
    const char* noId;   // an id the area has not
  } cases[] = {
      {"msg", 0, "1 2,2 3", "3", "1"},
      {"squish", 5, "1 1,2 5", "5", "2"},  // UMSGIDs 2 to 4 gone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TempDir dir;
    for (const char* subject : {"first", "second"}) {
      RunResult p = RunKeltool(dir.path(), {"msg", "post", c.kind, "area", "--from", "Joe", "--to", "AllFix",
                                            "--subject", subject, "--date", "2024-03-15 13:45:30"});
      ASSERT_EQ(p.status, 0) << p.err;
      // The counter is changed between the two posts, when the first has its UMSGID and the second
      // has not yet asked for one.
      if (c.nextUid != 0 && std::string(subject) == "first") {
        std::string sqd = dir.Read("area.sqd");
        // Bytes 20 to 23 are overwritten below, so the file needs at least 24.
        ASSERT_GE(sqd.size(), 24u);
        // Stores nextUid lowest byte first: 5 becomes 05 00 00 00 at offset 20, and the second
        // post takes 5 as its id.
        for (size_t k = 0; k < 4; ++k) sqd[20 + k] = static_cast<char>((c.nextUid >> (8 * k)) & 0xFF);
        dir.Write("area.sqd", sqd);
      }
    }
    RunResult l = RunKeltool(dir.path(), {"msg", "list", c.kind, "area"});
    ASSERT_EQ(l.status, 0) << l.err;
    std::string ids;
    // Keeps what precedes " |" in each line: "1 2 | Joe ..." and "2 3 | Joe ..." give "1 2,2 3". A
    // last line without a line end stops at the end of the output; at then passes the size and the
    // loop ends.
    for (size_t at = 0; at < l.out.size();) {
      const size_t end = std::min(l.out.find('\n', at), l.out.size());
      const std::string line = l.out.substr(at, end - at);
      ids += (ids.empty() ? "" : ",") + line.substr(0, line.find(" |"));
      at = end + 1;
    }
    EXPECT_EQ(ids, c.ids) << l.out;
    RunResult s = RunKeltool(dir.path(), {"msg", "show", c.kind, "area", c.shown});
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_NE(s.out.find("Message 2 (id " + std::string(c.shown) + ")\n"), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("Subject: second\n"), std::string::npos) << s.out;
    // The refused id is also the place of a message that exists: the *.MSG area has a message 1
    // (id 2), the Squish base a message 2 (id 5). A show that went by place would find it and exit
    // 0.
    RunResult none = RunKeltool(dir.path(), {"msg", "show", c.kind, "area", c.noId});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "keltool: msg: area area has no message " + std::string(c.noId) + "\n");
  }
}

// A CR or LF in a header field never splits list's one line per message or
// show's one line per field.
TEST(KeltoolMsg, LineEndsInAMessageNeverSplitAnOutputLine) {
  for (const char* kind : {"squish", "msg"}) {
    SCOPED_TRACE(kind);
    TempDir dir;
    dir.Write("req.txt", "one\ntwo\n");
    RunResult p = RunKeltool(dir.path(), {"msg", "post", kind, "area", "--from", "Joe\r\nFake", "--to",
                                          "All\nFix", "--subject", "a\rb", "--date", "2024-03-15 13:45:30",
                                          "--text", "req.txt"});
    ASSERT_EQ(p.status, 0) << p.err;
    RunResult l = RunKeltool(dir.path(), {"msg", "list", kind, "area"});
    EXPECT_EQ(l.status, 0);
    ASSERT_EQ(std::count(l.out.begin(), l.out.end(), '\n'), 1) << l.out;
    // A control character prints as a caret and the character 64 above its code: CR (13) is ^M, LF
    // (10) is ^J.
    EXPECT_NE(l.out.find(" | Joe^M^JFake | All^JFix | a^Mb | "), std::string::npos) << l.out;
    // Takes the second number of the line: "1 2 | Joe" loses "1 ", then ends at the next space,
    // leaving "2".
    std::string id = l.out.substr(l.out.find(' ') + 1);
    id = id.substr(0, id.find(' '));
    RunResult s = RunKeltool(dir.path(), {"msg", "show", kind, "area", id});
    EXPECT_EQ(s.status, 0);
    EXPECT_NE(s.out.find("\nFrom:    Joe^M^JFake (0:0/0.0)\nTo:      All^JFix (0:0/0.0)\nSubject: a^Mb\n"),
              std::string::npos)
        << s.out;
    // The last ten characters: the end of the Attr line, an empty line, then the text with its own
    // line ends kept.
    EXPECT_EQ(s.out.substr(s.out.size() - 10), "\n\none\ntwo\n") << s.out;
  }
}

TEST(KeltoolMsg, HelpAndVersion) {
  TempDir dir;
  for (const char* opt : {"--help", "-h", "--version", "-V"}) {
    RunResult r = RunKeltool(dir.path(), {opt});
    EXPECT_EQ(r.status, 0) << opt;
    EXPECT_EQ(r.err, "") << opt;
    // back() on an empty string is undefined, so an empty output stops the test first.
    ASSERT_FALSE(r.out.empty()) << opt;
    EXPECT_EQ(r.out.back(), '\n') << opt;
  }
  EXPECT_EQ(RunKeltool(dir.path(), {"--version"}).out, "keltool (Kelto 0.98)\n");
  // Compares just the 22 characters of the expected text, so the rest of the help may change.
  EXPECT_EQ(RunKeltool(dir.path(), {"--help"}).out.substr(0, 22), "Usage: keltool COMMAND");
}

TEST(KeltoolMsg, ErrorsAndUsage) {
  TempDir dir;
  // Each wrong command line names what was wrong on its first line.
  struct Case {
    std::vector<std::string> args;
    // The command line is checked before the area is opened: show on the missing area gives 2 for
    // the number x, but 1 for the number 1.
    int status;
    const char* firstLine;
  } cases[] = {
      {{}, 2, "keltool: no command given"},
      {{"--frobnicate"}, 2, "keltool: unknown option '--frobnicate'"},
      {{"mesg"}, 2, "keltool: unknown command 'mesg'"},
      {{"areas"}, 2, "keltool: areas: no subcommand given"},
      {{"areas", "build", "x"}, 2, "keltool: areas build: needs DESCRIPTION and AREA.DAT, got 1 argument"},
      {{"files", "compyle", "a", "b"}, 2, "keltool: files: unknown subcommand 'compyle'"},
      {{"msg"}, 2, "keltool: msg: no subcommand given (list, show or post)"},
      {{"msg", "lst", "squish", "area"}, 2, "keltool: msg: unknown subcommand 'lst'"},
      {{"msg", "list"}, 2, "keltool: msg: no area type given (squish or msg)"},
      {{"msg", "list", "jam", "area"}, 2, "keltool: msg: unknown area type 'jam' (squish or msg)"},
      {{"msg", "list", "squish"}, 2, "keltool: msg: no area path given"},
      {{"msg", "list", "squish", "area", "7"}, 2, "keltool: msg: unexpected argument '7'"},
      {{"msg", "list", "squish", "missing"}, 1, "keltool: msg: cannot open area missing"},
      {{"msg", "show", "msg", "missing"}, 2, "keltool: msg: show needs a message number"},
      {{"msg", "show", "msg", "missing", "x"}, 2, "keltool: msg: 'x' is no message number"},
      {{"msg", "show", "msg", "missing", "-1"}, 2, "keltool: msg: '-1' is no message number"},
      {{"msg", "show", "msg", "missing", "1"}, 1, "keltool: msg: cannot open area missing"},
      {{"msg", "post", "squish", "area", "--from", "a"}, 2, "keltool: msg: post needs --from, --to and --subject"},
      {{"msg", "post", "squish", "area", "--from"}, 2, "keltool: msg: option --from needs a value"},
      {{"msg", "post", "squish", "area", "--from", "a", "--to", "b", "--subject", "c", "--date", "1979-01-01 00:00:00"},
       2, "keltool: msg: bad option --date 1979-01-01 00:00:00"},
      {{"msg", "post", "squish", "area", "--from", "a", "--to", "b", "--subject", "c", "--orig", "2:280"}, 2,
       "keltool: msg: bad option --orig 2:280"},
      {{"msg", "post", "squish", "area", "--from", "a", "--to", "b", "--subject", "c", "--text", "nofile"}, 1,
       "keltool: msg: cannot read nofile"},
  };
  for (const Case& c : cases) {
    RunResult r = RunKeltool(dir.path(), c.args);
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    EXPECT_EQ(r.status, c.status) << r.err;
    // Further lines may follow unchecked. With no line end at all, find gives npos and the whole
    // output is compared.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.firstLine);
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.back(), '\n');
    EXPECT_EQ(r.out, "");
  }
  // The failing posts name the Squish area "area". A bad option and an unreadable text file are
  // both refused before the base is made, so no empty area is left behind.
  EXPECT_FALSE(dir.Exists("area.sqd"));
}

}  // namespace
}  // namespace kelto::test
