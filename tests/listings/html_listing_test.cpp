// The HTML page writer: escaping and conversion of the BBS's texts, the size
// and date columns, and the page's structure, written through a real file.
#include "listings/html_listing.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scenario.h"

namespace kelto {
namespace {

using test::Cp437;
using test::TempDir;

// Checks the HTML page from its smallest parts up to whole files. Text, size and date are first
// appended to plain strings; then pages go through Create, Begin, BeginArea, AddFile, EndArea,
// Finish and Publish in that order, and the file read back is searched for exact fragments. The
// BBS's texts go in as CP437 and come out as UTF-8, so the expectations are UTF-8. A page appears
// under its name at Publish, and a failed write is reported by Finish.
TEST(HtmlText, EscapesMarkupAndConvertsCp437) {
  struct Case {
    std::string cp437;
    const char* html;
  } cases[] = {
      {"plain words", "plain words"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"\"><img src=x onerror=alert(1)>", "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"},
      {"Tom & Jerry's", "Tom &amp; Jerry&#39;s"},
      {"&amp; stays text", "&amp;amp; stays text"},
      {Cp437("Größe ═══ ■ 50%"), "Größe ═══ ■ 50%"},
      {Cp437("■<■&é"), "■&lt;■&amp;é"},
      {"tab\there\nline", "tab\there\nline"},
      {std::string("bell\x07 esc\x1b del\x7f cr\r", 19), "bell\uFFFD esc\uFFFD del\uFFFD cr\uFFFD"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // The prefix proves that the text is appended and the caller's content kept, even for the
    // empty case.
    std::string out = "kept:";
    AppendHtmlText(&out, c.cp437);
    EXPECT_EQ(out, std::string("kept:") + c.html) << c.cp437;
  }
}

TEST(HtmlColumns, SizeFollowsTheListingAndDateShowsTheDosDate) {
  struct SizeCase {
    uint64_t size;
    bool offline;
    const char* text;
  } sizes[] = {{0, true, "Offline"},         {0, false, "0"},
               {1, false, "1"},              {1234567, false, "1234567"},
               {2147483647, false, "2147483647"}, {3000000000u, false, "3000000000"},
               {5000000000u, false, "5000000000"}, {99, true, "Offline"}};
  // The flag decides, not the size: 99 marked offline gives "Offline", while 0 on line gives a
  // plain 0. Digits are not grouped in this column.
  for (const auto& c : sizes) {
    std::string out;
    AppendHtmlSize(&out, c.size, c.offline);
    EXPECT_EQ(out, c.text) << c.size;
  }
  // Packs a DOS date: years since 1980 from bit 9, month from bit 5, day from bit 0. 1995-02-14
  // gives 15 * 512 + 2 * 32 + 14 = 7758, the 0x1E4E of the page tests; 2107 is the last year that
  // seven bits can hold.
  auto dos = [](int y, int m, int d) { return static_cast<uint16_t>(((y - 1980) << 9) | (m << 5) | d); };
  struct DateCase {
    uint16_t date;
    const char* text;
  } dates[] = {{dos(1995, 2, 14), "1995-02-14"}, {dos(1980, 1, 1), "1980-01-01"}, {dos(2107, 12, 31), "2107-12-31"},
               {0, ""}, {dos(2000, 13, 1), ""}, {dos(2000, 5, 0), ""}};
  // Zero, month 13 and day 0 are no dates and must leave the column empty.
  for (const auto& c : dates) {
    std::string out;
    AppendHtmlDate(&out, c.date);
    EXPECT_EQ(out, c.text) << c.date;
  }
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(HtmlListing, WritesHeadContentsSectionsAndRows) {
  TempDir dir;
  PosixFileSystem fs;
  HtmlListing page(fs);
  ASSERT_TRUE(page.Create(dir / "files.htm"));
  page.Begin({"File list of <Demo>", Cp437("═ Welcome ═\n<b>bold?</b>\n")},
             {{"UTIL", "Tools & more", 2, 1234567}, {"A B", "Spaces", 0, 0}});
  page.BeginArea("UTIL", "Tools & more");
  page.AddFile({"ARJ.EXE", 1234567, false, 0x1E4E, "ARJ archiver", true});
  // The explicit length 11 carries the NUL and the word behind it into the call; the row must end
  // the description at the NUL.
  page.AddFile({"GONE.ZIP", 0, true, 0, std::string_view("Gone\0hidden", 11), false});
  // These totals are the caller's and are printed as given: one file here, though the contents
  // table was told two.
  page.EndArea(1234567, 1);
  page.BeginArea("A B", "Spaces");
  page.EndArea(0, 0);
  ASSERT_TRUE(page.Finish());
  EXPECT_FALSE(dir.Exists("files.htm")) << "published only on request";
  ASSERT_TRUE(page.Publish());

  std::string html = dir.Read("files.htm");
  // Searching backwards from position 0 can match only at the very start of the page.
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(html.find("<title>File list of &lt;Demo&gt;</title>"), std::string::npos);
  EXPECT_NE(html.find("<pre class=\"header\">═ Welcome ═\n&lt;b&gt;bold?&lt;/b&gt;\n</pre>"), std::string::npos);
  EXPECT_NE(html.find("<a href=\"#UTIL\">UTIL</a></td><td>Tools &amp; more</td><td class=\"n\">2</td>"
                      "<td class=\"n\">1.234.567</td>"),
            std::string::npos);
  // The blank is percent-encoded in the link target only; the visible name keeps it.
  EXPECT_NE(html.find("<a href=\"#A%20B\">A B</a>"), std::string::npos);
  EXPECT_NE(html.find("<td colspan=\"2\">Total</td><td class=\"n\">2</td><td class=\"n\">1.234.567</td>"),
            std::string::npos);
  EXPECT_EQ(Count(html, "<section id="), 2u);
  EXPECT_NE(html.find("<section id=\"UTIL\">\n<h2>UTIL: Tools &amp; more</h2>"), std::string::npos);
  EXPECT_NE(html.find("<tr class=\"fresh\"><td class=\"f\">ARJ.EXE<span class=\"new\">new</span></td>"
                      "<td class=\"n\">1234567</td><td class=\"t\">1995-02-14</td><td>ARJ archiver</td></tr>"),
            std::string::npos);
  EXPECT_NE(html.find("<tr><td class=\"f\">GONE.ZIP</td><td class=\"n\">Offline</td><td class=\"t\"></td>"
                      "<td>Gone</td></tr>"),
            std::string::npos);
  EXPECT_NE(html.find("This area contains 1.234.567 bytes in 1 files."), std::string::npos);
  EXPECT_EQ(Count(html, "<script>"), 1u) << "one inline script, nothing loaded from outside";
  EXPECT_EQ(html.find(" src="), std::string::npos);
  EXPECT_EQ(html.find("<link"), std::string::npos);
  EXPECT_EQ(html.substr(html.size() - 8), "</html>\n");
}

TEST(HtmlListing, AFailedWriteFailsFinishAndLeavesNoFile) {
  TempDir dir;
  FaultyFileSystem fs(0);
  {
    HtmlListing page(fs);
    // Creation succeeds although the first write is set to fail, so the error has to be carried to
    // Finish.
    ASSERT_TRUE(page.Create(dir / "files.htm"));
    page.Begin({"t", ""}, {});
    EXPECT_FALSE(page.Finish());
  }
  EXPECT_FALSE(dir.Exists("files.htm"));
}

TEST(HtmlListing, ALargePageIsWrittenInPieces) {
  TempDir dir;
  FaultyFileSystem fs;
  HtmlListing page(fs);
  ASSERT_TRUE(page.Create(dir / "files.htm"));
  page.Begin({"t", ""}, {{"BIG", "", 50000, 50000}});
  page.BeginArea("BIG", "");
  const std::string description(200, 'x');
  // 50000 descriptions of 200 bytes make 10,000,000 bytes before any markup, so the page cannot
  // pass for one small write.
  for (int i = 0; i < 50000; ++i) page.AddFile({"FILE.ZIP", 1, false, 0x1E4E, description, false});
  page.EndArea(50000, 50000);
  ASSERT_TRUE(page.Finish());
  ASSERT_TRUE(page.Publish());
  EXPECT_GT(fs.Calls(FileOp::kWrite), 5);
  // Counting the rows shows that none was lost or doubled where one write ends and the next
  // begins.
  EXPECT_EQ(Count(dir.Read("files.htm"), "<td class=\"f\">FILE.ZIP</td>"), 50000u);
}

}  // namespace
}  // namespace kelto
