// The value forms of control-file statements: keyword, value, number,
// word, type word and address.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/controlfile.h"
#include "config/values.h"

namespace kelto {
namespace {

// The match is a bare prefix test: the keyword's end needs no word boundary, so "groups" passes as
// "group" and "endless" as "end". Code that tries several keywords on one line has to allow for
// this when one keyword begins another.
TEST(KeywordAt, ComparesThePrefixInAnyCaseBehindWhiteSpace) {
  struct Case {
    const char* line;
    const char* keyword;
    bool match;
  } cases[] = {
      {"maxfinds 20", "maxfinds", true},
      {"  \tMaxFinds: 20", "maxfinds", true},
      {"groups net", "group", true},  // runs on into further letters
      {"endless", "end", true},
      {"en", "end", false},  // the line ends first
      {"", "end", false},
      {"; maxfinds 20", "maxfinds", false},
      {"max finds", "maxfinds", false},
      {"\xc1rea", "area", false},  // bytes above 127 fold to nothing
  };
  for (const auto& c : cases) EXPECT_EQ(KeywordAt(c.line, c.keyword), c.match) << c.line;
}

// "origin: : Place; said" loses its letters, then the run of colons and blanks, and is cut at the
// semicolon, leaving "Place". A '#' cuts too, even inside text, and blanks before the cut stay:
// "My BBS #1" gives "My BBS ".
TEST(ValueOf, SkipsKeywordLettersBlanksAndColonsAndCutsComments) {
  struct Case {
    const char* line;
    const char* value;
  } cases[] = {
      {"areafile: C:\\MAX\\AREA.DAT", "C:\\MAX\\AREA.DAT"},
      {"areafile C:\\MAX\\AREA.DAT", "C:\\MAX\\AREA.DAT"},
      {"  origin   My BBS #1", "My BBS "},
      {"origin: : Place; said", "Place"},
      {"killsent", ""},
      {"maxfinds20", "20"},  // letters stop at the digit
      {"group net ; comment", "net "},
      {"#origin x", ""},
  };
  for (const auto& c : cases) {
    // The copy gives ValueOf a writable buffer, since a string literal must not be modified.
    std::string line = c.line;
    EXPECT_STREQ(ValueOf(line.data()), c.value) << c.line;
  }
}

// Reading is decimal and stops at the first character that is no digit, so "0x10" succeeds with 0.
// A sign must touch its digits, and 32768 is refused instead of wrapping to -32768.
TEST(ParseNumber, TakesSigned16BitNumbersAtTheStart) {
  struct Case {
    const char* value;
    bool ok;
    int16_t n;
  } cases[] = {
      {"20", true, 20},          {"  -5", true, -5},       {"+7", true, 7},
      {"12abc", true, 12},       {"32767", true, 32767},   {"-32768", true, -32768},
      {"32768", false, 0},       {"-32769", false, 0},     {"99999999999999999999999", false, 0},
      {"many", false, 0},        {"", false, 0},           {"- 5", false, 0},
      {"0x10", true, 0},
  };
  for (const auto& c : cases) {
    // No row expects 1234, so finding it afterwards shows that a refused value leaves the target
    // untouched.
    int16_t n = 1234;
    EXPECT_EQ(ParseNumber(c.value, &n), c.ok) << c.value;
    EXPECT_EQ(n, c.ok ? c.n : 1234) << c.value;
  }
}

TEST(FirstWord, IsTheFirstRunOfNonBlanks) {
  EXPECT_EQ(FirstWord("  C:\\MAX\\AREA.DAT extra"), "C:\\MAX\\AREA.DAT");
  EXPECT_EQ(FirstWord("   "), "");
  // Blanks on both sides of the first word are skipped; with no second word the result is an empty
  // string, not null.
  EXPECT_STREQ(AfterFirstWord(" path  squish"), "squish");
  EXPECT_STREQ(AfterFirstWord("path"), "");
}

TEST(IsSquishWord, LooksForSquishAtTheStartInAnyCase) {
  EXPECT_TRUE(IsSquishWord("squish"));
  EXPECT_TRUE(IsSquishWord("  SQUISHY"));
  EXPECT_FALSE(IsSquishWord("msg"));
  EXPECT_FALSE(IsSquishWord("squis"));
  EXPECT_FALSE(IsSquishWord("a squish"));
}

// The point is optional and falls back to 0. Text after the dot that is no number is ignored, as
// in "100.x", but a number outside 16 bits, as in "100.70000", refuses the whole address.
TEST(ParseAddress, ReadsBothFormsAndRefusesJunk) {
  struct Case {
    const char* value;
    bool ok;
    NetAddress a;
  } cases[] = {
      {"2:280/100", true, {2, 280, 100, 0}},
      {"2:280/100.7", true, {2, 280, 100, 7}},
      {" 2: 280/ 100. 7", true, {2, 280, 100, 7}},  // blanks before each number
      {"2:280/100 junk", true, {2, 280, 100, 0}},   // anything after the last number
      {"2:280/100.", true, {2, 280, 100, 0}},
      {"2:280/100.x", true, {2, 280, 100, 0}},
      {"2:280", false, {}},
      {"2 :280/100", false, {}},  // a separator must follow its number directly
      {"2:280 /100", false, {}},
      {"junk", false, {}},
      {"", false, {}},
      {"2:x/100", false, {}},
      {"2:99999/100", false, {}},  // outside 16 bits
      {"2:280/100.70000", false, {}},
      {"70000:280/100", false, {}},
  };
  for (const auto& c : cases) {
    // The nines match no expected field, so a point of 0 must have been written by the parser.
    NetAddress a{9, 9, 9, 9};
    EXPECT_EQ(ParseAddress(c.value, &a), c.ok) << c.value;
    // After a refusal the contents of the address are left unchecked, unlike the number above.
    if (!c.ok) continue;
    EXPECT_EQ(a.zone, c.a.zone) << c.value;
    EXPECT_EQ(a.net, c.a.net) << c.value;
    EXPECT_EQ(a.node, c.a.node) << c.value;
    EXPECT_EQ(a.point, c.a.point) << c.value;
  }
}

}  // namespace
}  // namespace kelto
