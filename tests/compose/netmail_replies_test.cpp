// The texts of netmail-only replies: which subjects are commands, the
// lines of each command's answer, why nothing was found, and the parts a
// long text is laid out in.
#include "compose/netmail_replies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scenario.h"

namespace kelto::test {
namespace {

TEST(NetmailCommandOf, TakesTheFirstWordInAnyCase) {
  struct Case {
    const char* subject;
    NetmailCommand command;
  } cases[] = {
      {"%HELP", NetmailCommand::kHelp},
      {"  %help me", NetmailCommand::kHelp},
      {"%About", NetmailCommand::kAbout},
      {"%MAGIC", NetmailCommand::kAbout},
      {"%NEWFILES", NetmailCommand::kNewFiles},
      {"%new\tlist", NetmailCommand::kNewFiles},
      {"%NEWFILESX", NetmailCommand::kNone},
      {"%HELPER", NetmailCommand::kNone},
      {"HELP", NetmailCommand::kNone},
      {"% HELP", NetmailCommand::kNone},
      {"util %HELP", NetmailCommand::kNone},
      {"", NetmailCommand::kNone},
      {"   ", NetmailCommand::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(NetmailCommandOf(c.subject), c.command) << c.subject;
}

TEST(NetmailReplies, HelpAboutAndNewFilesLines) {
  const HeaderLines about = {"ABOUT 1\r", "ABOUT 2\r"};
  TextLines help;
  help.lines = {"HELP\r"};
  EXPECT_EQ(HelpLines(help, about), (HeaderLines{"HELP\r", "\r", "ABOUT 1\r", "ABOUT 2\r"}));
  const HeaderLines builtIn = HelpLines(TextLines{}, {});
  ASSERT_FALSE(builtIn.empty());
  EXPECT_EQ(builtIn[0], "This system answers file-find requests by netmail.\r");
  EXPECT_EQ(AboutLines(about), about);
  EXPECT_EQ(AboutLines({}), HeaderLines{"This system has no ABOUT text.\r"});
  TextLines missing;
  missing.unreadable = true;
  EXPECT_EQ(NewFilesLines(missing), HeaderLines{"No list of new files is at hand on this system.\r"});
  TextLines cut;
  cut.lines = {"A\r"};
  cut.cut = true;
  EXPECT_EQ(NewFilesLines(cut).back(), "\r(The list goes on: the rest is too long for netmail.)\r");
}

TEST(NetmailReplies, NothingFoundSaysWhy) {
  struct Case {
    NothingFound why;
    const char* reason;
  } cases[] = {
      {NothingFound::kNoWords, "it holds no search word.\r"},
      {NothingFound::kAllStopWords, "every word of it is too common to search for here.\r"},
      {NothingFound::kTooShort, "no search word in it is long enough (at least 3 characters).\r"},
      {NothingFound::kNoMatch, "no file matches it.\r"},
  };
  for (const Case& c : cases) {
    const HeaderLines lines = NothingFoundLines("ab cd", c.why, 3);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Your request, 'ab cd' found nothing in our filebase:\r");
    EXPECT_EQ(lines[1], c.reason);
  }
}

// NEWFILES.LST as the /ALL mode writes it (CR LF), read back to "\r" lines;
// one over the limit cut at a line end and marked as cut.
TEST(ReadTextLines, ReadsDosTextAndCutsALongFileAtALineEnd) {
  TempDir dir;
  dir.Write("LIST.TXT", std::string("one\r\ntwo\nthree"));
  TextLines t = ReadTextLines(RealFiles(), dir / "LIST.TXT", 1000, false);
  EXPECT_FALSE(t.unreadable);
  EXPECT_FALSE(t.cut);
  EXPECT_EQ(t.lines, (HeaderLines{"one\r", "two\r", "three\r"}));
  t = ReadTextLines(RealFiles(), dir / "LIST.TXT", 6, false);
  EXPECT_TRUE(t.cut);
  EXPECT_EQ(t.lines, HeaderLines{"one\r"});
  t = ReadTextLines(RealFiles(), dir / "NONE.TXT", 1000, false);
  EXPECT_TRUE(t.unreadable);
}

// A text reply of many lines in parts within the layout's limit, every
// part ending in the origin lines, the closing in the last.
TEST(ComposeTextReply, SplitsLongTextsIntoPartsWithinTheLimit) {
  HeaderLines lines;
  for (int i = 0; i < 500; ++i) lines.push_back("Line " + std::to_string(i) + " of a long text, forty bytes\r");
  const OriginLine origin{"Keltora BBS", {2, 280, 100, 0}};
  const std::vector<std::string> parts = ComposeTextReply(lines, origin, Charset::kCp437, kFileFindLayout);
  ASSERT_GE(parts.size(), 3u);
  std::string all;
  for (const std::string& p : parts) {
    EXPECT_LE(p.size(), 8192u);
    EXPECT_TRUE(p.ends_with("--- KeltFind 0.98\r * Origin: Keltora BBS (2:280/100)\r"));
    all += p;
  }
  EXPECT_NE(parts.back().find("Thank you for using the Keltora File Finder."), std::string::npos);
  EXPECT_EQ(parts.front().find("Thank you"), std::string::npos);
  EXPECT_NE(all.find("Line 499 of"), std::string::npos);
  const std::vector<std::string> one = ComposeTextReply({"Short\r"}, origin, Charset::kCp437, {});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0],
            "Short\r\rThank you for using the Keltora File Finder.\r\r--- KeltFind 0.98\r * Origin: Keltora BBS "
            "(2:280/100)\r");
}

}  // namespace
}  // namespace kelto::test
