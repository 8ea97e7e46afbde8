// The HTML page of the /ALL mode, written by the real kelto binary beside the
// two listings: what it holds, and a page that cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bbs_builder.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

constexpr time_t kDay = 86400;

// Copied raw into the page, this description would open a script element, and its quote and angle
// bracket would also break out of a quoted attribute. The test below therefore expects every one
// of these characters as an entity.
const char* kHostile = "Nice game <script>alert(1)</script> \"><img src=x onerror=alert(2)>";

// The tests depend on the numbers here: three areas, four files, and 23456 + 5000 + 1000 = 29456
// bytes in the three files that are on line. A size of -1 marks GONE.ZIP as offline, so it gets a
// row but adds no bytes. The control file is left to the caller, since each test names a different
// page in it.
void BuildSample(BbsBuilder& bbs) {
  const time_t now = time(nullptr);
  std::vector<BbsArea> areas = {
      {{"UTIL", "files/util/", "", "Tools & utilities", 0},
       {{"ARJ.EXE", 23456, now - 5 * kDay, "ARJ archiver 2.41a"},
        {"OLDFILE.ZIP", 5000, 792850000, "Old but gold"},  // 1995-02-15 00:26 in CET
        {"GONE.ZIP", -1, 0, "Not on line any more"}}},
      {{"GAMES", "files/games/", "", "Games", 0}, {{"EVIL.ZIP", 1000, now - kDay, kHostile}}},
      {{"EMPTY", "files/empty/", "", "Nothing here yet", 0}, {}},
  };
  for (BbsArea& a : areas) {
    a.column = 14;
    bbs.AddArea(std::move(a));
  }
  // A fatal assertion in a helper returns from the helper only; the calling test goes on with the
  // failure recorded.
  ASSERT_TRUE(bbs.Build());
  // The angle brackets check the escaping of the header, and the double rule, stored as CP437,
  // checks that the page turns it back into UTF-8.
  bbs.dir.Write("listhead.txt", WithCrLf(Cp437("Welcome <to> the BBS ═══\n")));
}

// The ampersand in origin must come out as an entity in the page title. The extra text goes in
// before the line ends are converted, so pass whole lines that end in a plain LF.
std::string Control(const std::string& extra) {
  return WithCrLf("origin Test & BBS\nfilelistheader listhead.txt\nnewfilelistage 30\n" + extra);
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

int CountErrorLines(const std::string& log) {
  int n = 0;
  for (const auto& line : LogLines(log)) n += !line.empty() && line[0] == '!';
  return n;
}

// One match is enough, so neither order nor repetition is checked. The tests add CountErrorLines
// to rule out further errors.
bool HasLogLine(const std::string& log, char mark, std::string_view text) {
  for (const auto& line : LogLines(log)) {
    if (IsLogLine(line, mark, text)) return true;
  }
  return false;
}

// The run without htmllisting is the reference: console and both listings must be the same with
// the page switched on, so no expected listing text is needed here.
TEST(HtmlListingScenario, PageBesideTheListingsWithTheConsoleUnchanged) {
  BbsBuilder plain(kCetTz);
  BuildSample(plain);
  plain.WriteControl(Control(""));
  RunResult without = plain.Run({"/ALL"});

  BbsBuilder bbs(kCetTz);
  BuildSample(bbs);
  // The directory has to exist before the run, because a missing one makes the page fail, as the
  // next test shows.
  bbs.dir.Mkdir("www");
  // The path uses a DOS backslash, yet the page is expected under www/files.htm.
  bbs.WriteControl(Control("htmllisting www\\files.htm\n"));
  RunResult r = bbs.Run({"/ALL"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, without.out);
  EXPECT_EQ(bbs.dir.Read("ALLFILES.LST"), plain.dir.Read("ALLFILES.LST"));
  EXPECT_EQ(bbs.dir.Read("NEWFILES.LST"), plain.dir.Read("NEWFILES.LST"));
  EXPECT_EQ(CountErrorLines(bbs.dir.Read("KELTO.LOG")), 0);

  std::string html = bbs.dir.Read("www/files.htm");
  EXPECT_NE(html.find("<title>File list of Test &amp; BBS</title>"), std::string::npos);
  EXPECT_NE(html.find("<pre class=\"header\">Welcome &lt;to&gt; the BBS ═══\n</pre>"), std::string::npos);
  // EMPTY has a section as well, which makes three; the four rows are ARJ.EXE, OLDFILE.ZIP,
  // GONE.ZIP and EVIL.ZIP.
  EXPECT_EQ(Count(html, "<section id="), 3u);
  EXPECT_EQ(Count(html, "<td class=\"f\">"), 4u);
  // The new mark follows NEWFILES.LST: ARJ.EXE and EVIL.ZIP, not the old or the offline one.
  EXPECT_EQ(Count(html, "<span class=\"new\">new</span>"), 2u);
  EXPECT_NE(html.find("<td class=\"f\">GONE.ZIP</td><td class=\"n\">Offline</td>"), std::string::npos);
  EXPECT_NE(html.find("<td class=\"t\">1995-02-15</td><td>Old but gold</td>"), std::string::npos);
  EXPECT_NE(html.find("<td>Nice game &lt;script&gt;alert(1)&lt;/script&gt; &quot;&gt;&lt;img src=x "
                      "onerror=alert(2)&gt;</td>"),
            std::string::npos);
  // The check above proves one escaped cell; this one proves that the raw text appears nowhere
  // else in the page.
  EXPECT_EQ(html.find("<script>alert"), std::string::npos);
  // The area's row counts only files on line: 23456 + 5000 = 28456 bytes in 2 files, with a dot
  // between the thousands.
  EXPECT_NE(html.find("<a href=\"#UTIL\">UTIL</a></td><td>Tools &amp; utilities</td><td class=\"n\">2</td>"
                      "<td class=\"n\">28.456</td>"),
            std::string::npos);
  // Only the page itself is left: no temporary beside it.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(bbs.dir / "www")) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"files.htm"});
}

// Whichever way the page fails, the run must still process the files, publish the listings, leave
// the old page as it was and end with status 1.
TEST(HtmlListingScenario, APageThatCannotBeWrittenKeepsTheOldOne) {
  struct Case {
    const char* what;
    const char* path;     // as the control file names it
    const char* limitKiB;  // file size limit (stands in for a full disk); null: none
    const char* console;
    const char* log;
    const char* reason;  // the log line that follows, with the system's reason
  } cases[] = {
      {"read-only page", "files.htm", nullptr, "■ Can't open html listing files.htm for write\n",
       "Can't open html listing files.htm for write", "files.htm is read-only"},
      {"missing directory", "nowhere/files.htm", nullptr, "■ Can't open html listing nowhere/files.htm for write\n",
       "Can't open html listing nowhere/files.htm for write",
       "nowhere/files.htm cannot be replaced (No such file or directory)"},
      {"disk full", "files.htm", "4", "■ Can't write html listing files.htm\n", "Can't write html listing files.htm",
       "files.htm cannot be written (File too large)"},
  };
  for (const auto& c : cases) {
    BbsBuilder bbs(kCetTz);
    BuildSample(bbs);
    bbs.WriteControl(Control(std::string("htmllisting ") + c.path + "\n"));
    bbs.dir.Write("files.htm", "old page\n");
    // The case with the size limit keeps its page writable, so that it fails while writing and not
    // already at the open.
    if (!c.limitKiB) chmod((bbs.dir / "files.htm").c_str(), 0444);
    RunResult r;
    if (c.limitKiB) {
      // An ignored signal stays ignored across exec, so a write past the limit returns the error
      // "File too large" instead of killing kelto with SIGXFSZ. With exec the status that comes
      // back is kelto's own. The limit holds for every file of the run: 4 KiB must be too small
      // for the page but enough for the listings and the log.
      std::string script = std::string("trap '' XFSZ; ulimit -f ") + c.limitKiB + "; exec '" KELTO_BINARY "' /ALL";
      r = test::Run(bbs.dir.path(), "/bin/bash", {"-c", script}, kCetTz);
    } else {
      r = bbs.Run({"/ALL"});
    }
    EXPECT_EQ(r.status, 1) << c.what;  // the page could not be written
    std::string out = StripBanner(r.out);
    // The cause follows the line on the console, as in the log.
    EXPECT_NE(out.find(Cp437(c.console + std::string("■ ") + c.reason + "\n")), std::string::npos) << c.what << "\n"
                                                                                                    << out;
    EXPECT_NE(out.find(Cp437("■ Processed 29456 bytes in 3 files\n")), std::string::npos) << c.what;
    EXPECT_EQ(bbs.dir.Read("files.htm"), "old page\n") << c.what;
    EXPECT_NE(bbs.dir.Read("ALLFILES.LST").find("EVIL.ZIP"), std::string::npos) << c.what;
    std::string log = bbs.dir.Read("KELTO.LOG");
    EXPECT_TRUE(HasLogLine(log, '!', c.log)) << c.what;
    EXPECT_TRUE(HasLogLine(log, '!', c.reason)) << c.what << "\n" << log;
    // Two lines are the failure and its reason; a third would mean that something else went wrong
    // as well.
    EXPECT_EQ(CountErrorLines(log), 2) << c.what;
  }
}

}  // namespace
}  // namespace kelto::test
