// The listing texts: columns, description wrapping, banner and totals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp437.h"
#include "listings/layout.h"

namespace kelto {
namespace {

// The lines of a text (without their "\n").
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Two line feeds in a row give an empty line, so blank lines of a listing are counted as well.
  for (size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
    lines.push_back(text.substr(start, lf - start));
  }
  // Text after the last line feed is marked, so a listing that forgets its final line end cannot
  // compare equal.
  if (start < text.size()) lines.push_back(text.substr(start) + "<no line end>");
  return lines;
}

// n characters of text without blanks, e.g. "abcdefgh..."
std::string Letters(size_t n) {
  std::string s;
  // The letters run on through the alphabet, so a cut one place off shows up as a different
  // letter.
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}

// The empty name and size columns that start a continuation line: 12 + 1 + 7 + 1 = 21 characters,
// as wide as the columns of a file with a size of up to seven digits.
const std::string kCont = Utf8ToCp437("            │       │");

// Up to 57 characters stay on one line. A longer text is cut after the last blank or tab at
// positions 46 to 57, which stays at the line's end, or after 58 characters if there is none. A
// text of exactly 58 without a blank therefore leaves an empty continuation line.
TEST(AppendDescriptionLines, WrapsAtColumn57) {
  std::string blankAt50 = Letters(58);
  blankAt50[50] = ' ';
  std::string blankAt45 = Letters(70);  // outside the 12 positions that serve
  blankAt45[45] = ' ';
  std::string tabAt52 = Letters(60);
  tabAt52[52] = '\t';
  std::string twoBlanks = Letters(80);  // the higher of 47 and 55 serves
  twoBlanks[47] = ' ';
  twoBlanks[55] = ' ';
  // Cuts fall at 58, 116, 174 and 232, which leaves 23 characters for the fifth line.
  std::string long255 = Letters(255);
  struct Case {
    const char* what;
    std::string description;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty", "", {""}},
      {"exactly 57", Letters(57), {Letters(57)}},
      {"58, only blank at 50", blankAt50, {blankAt50.substr(0, 51), kCont + blankAt50.substr(51)}},
      {"70, no blank", Letters(70), {Letters(58), kCont + Letters(70).substr(58)}},
      {"58, no blank", Letters(58), {Letters(58), kCont}},
      {"58, blank at 57", Letters(57) + " ", {Letters(57) + " ", kCont}},
      {"70, blank at 45 does not serve", blankAt45, {blankAt45.substr(0, 58), kCont + blankAt45.substr(58)}},
      {"tab at 52", tabAt52, {tabAt52.substr(0, 53), kCont + tabAt52.substr(53)}},
      {"two blanks", twoBlanks, {twoBlanks.substr(0, 56), kCont + twoBlanks.substr(56)}},
      {"255, no blank",
       long255,
       {long255.substr(0, 58), kCont + long255.substr(58, 58), kCont + long255.substr(116, 58),
        kCont + long255.substr(174, 58), kCont + long255.substr(232)}},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendDescriptionLines(&out, c.description.c_str());
    EXPECT_EQ(Lines(out), c.lines) << c.what;
  }
}

// The name is padded to 12 characters and the size to 7. A longer size is written whole and pushes
// the border to the right, as 12345678 does.
TEST(AppendFileColumns, PadsTheNameAndRightAlignsTheSize) {
  struct Case {
    const char* name;
    uint64_t size;
    bool offline;
    const char* text;
  } cases[] = {
      {"UTIL.ZIP", 1234, false, "UTIL.ZIP    │   1234│"},
      {"ABCDEFGH.ZIP", 1, false, "ABCDEFGH.ZIP│      1│"},
      {"GONE.ZIP", 0, true, "GONE.ZIP    │Offline│"},
      {"EMPTY.TXT", 0, false, "EMPTY.TXT   │      0│"},  // on disk, zero bytes
      {"STALE.ZIP", 777, true, "STALE.ZIP   │Offline│"},  // the flag decides
      {"BIG.ZIP", 1234567, false, "BIG.ZIP     │1234567│"},  // plain digits, no groups
      {"HUGE.ZIP", 12345678, false, "HUGE.ZIP    │12345678│"},
      {"CDIMAGE.ISO", 3000000000u, false, "CDIMAGE.ISO │3000000000│"},  // wider than 2^31, whole
      {"DVD.ISO", 4294967295u, false, "DVD.ISO     │4294967295│"},
      {"", 5, false, "            │      5│"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendFileColumns(&out, c.name, c.size, c.offline);
    EXPECT_EQ(out, Utf8ToCp437(c.text)) << c.name;
  }
}

TEST(Layout, BoxesAndRulesHaveTheirWidths) {
  std::string text;
  AppendBanner(&text, ListingKind::kAllFiles);
  std::vector<std::string> banner = Lines(text);
  ASSERT_EQ(banner.size(), 7u);
  EXPECT_EQ(banner[0], "");
  // CP437 has one byte per character, so size() is the width on the screen.
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(banner[i].size(), 75u) << i;
  EXPECT_EQ(banner[5], "");
  EXPECT_EQ(banner[6], "");

  text.clear();
  AppendAreaClose(&text);
  AppendAreaTotals(&text, 1234567, 1);
  AppendGrandTotal(&text, 5000000000LL, 123456);
  std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0].size(), 78u);
  EXPECT_EQ(lines[1], "This area contains 1.234.567 bytes in 1 files.");
  // Byte 0xCD is the double horizontal line in CP437.
  EXPECT_EQ(lines[2], std::string(78, '\xCD'));
  EXPECT_EQ(lines[3].size(), 78u);
  // The text is 46 characters long; 30 blanks and the closing 2 fill the box to 78.
  EXPECT_EQ(lines[4], Utf8ToCp437("║ Totals : 5.000.000.000 bytes in 123456 files") + std::string(30, ' ') +
                          Utf8ToCp437(" ║"));
  EXPECT_EQ(lines[5].size(), 78u);
  EXPECT_EQ(lines[6], "");
}

}  // namespace
}  // namespace kelto
