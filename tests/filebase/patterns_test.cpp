// Area selection: pattern lists against area names.
#include "filebase/patterns.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kelto {
namespace {

FileArea Named(const std::string& name) {
  FileArea area;
  area.name = name;
  return area;
}

TEST(IsAreaSelected, LastMatchingPatternDecides) {
  struct Case {
    const char* list;
    const char* name;
    int selected;
  } cases[] = {
      {"*", "ANYTHING", 1},
      {"*", "", 1},
      {"*,!TEST*", "FILES", 1},
      {"*,!TEST*", "TESTAREA", 0},
      {"*,!TEST*", "testarea", 0},
      {"!TEST*", "FILES", 0},
      {"!TEST*", "TEST", 0},
      {"!TEST*,*", "TEST", 1},
      {"files*", "FILESNEW", 1},
      {"FILES*", "filesnew", 1},
      {"A*, B*", "BOOKS", 0},
      {"A*, B*", " BOOKS", 1},
      {"A* ", "AREA", 0},
      {"A* ", "AREA ", 1},
      {"", "FILES", 0},
      {"", "", 0},
      {"A,,B", "", 1},
      {"A,,B", "C", 0},
      {",A", "", 1},
      {"A,", "", 0},
      {"*,!", "FILES", 1},
      {"!", "", 0},
      {"!,", "", 0},
      {"*,!,", "", 0},
      {"!!A", "!A", 0},
      {"!A,*,!A", "A", 0},
      // Patterns are cut to 10 characters; the rest up to the comma is
      // passed over, never read as a pattern of its own.
      {"ABCDEFGHIJ", "ABCDEFGHIJ", 1},
      {"ABCDEFGHIJK", "ABCDEFGHIJ", 1},
      {"ABCDEFGHIJK", "ABCDEFGHIJK", 0},
      {"ABCDEFGHIJ*", "ABCDEFGHIJX", 0},
      {"ABCDEFGHIJ!*,X", "Q", 0},
      {"ABCDEFGHIJ*,X", "X", 1},
      {"!ABCDEFGHIJK", "ABCDEFGHIJ", 0},
      {"*,!ABCDEFGHIJK", "ABCDEFGHIJ", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsAreaSelected(c.list, Named(c.name)), c.selected == 1) << "'" << c.list << "' / '" << c.name << "'";
  }
}

TEST(IsAreaSelected, MatchesLikeFnmatchWithAsciiCaseFolding) {
  struct Case {
    const char* pattern;
    const char* name;
    int selected;
  } cases[] = {
      {"?", "A", 1},
      {"?", "", 0},
      {"?", "AB", 0},
      {"A?C", "abc", 1},
      {"*A*", "BANANA", 1},
      {"*AN", "BANANA", 0},
      {"*ANA", "BANANA", 1},
      {"**?", "X", 1},
      {"A*B*C", "AXBYBZC", 1},
      {"A*B*C", "AXBYBZ", 0},
      {"[ABC]X", "bx", 1},
      {"[abc]X", "BX", 1},
      {"[A-C]1", "b1", 1},
      {"[a-c]1", "D1", 0},
      {"[!A-C]1", "d1", 1},
      {"[!A-C]1", "a1", 0},
      {"[^A-C]1", "a1", 0},
      {"[]]", "]", 1},
      {"[!]]", "]", 0},
      {"[!]]", "X", 1},
      {"[A-]", "-", 1},
      // A class needs 11 characters or more, so it is always cut: the cut
      // "[[:digit:]" is a "[" and then the set of ":digt".
      {"[[:digit:]]", "[d", 1},
      {"[[:nope:]]", "a", 0},
      {"[.a.]", "A", 1},
      {"[abc", "[abc", 1},
      {"[abc", "a", 0},
      {"\\*", "*", 1},
      {"\\*", "X", 0},
      {"\\a", "A", 1},
      {"A\\", "A\\", 0},
      {"A\\", "A", 0},
      {"[\\]]", "]", 1},
      {"A/B", "a/b", 1},
      {".*", ".HIDDEN", 1},
      {"*", ".HIDDEN", 1},
      // Bytes 128-255 are no letters: no case folding, whatever the locale.
      {"\x8e*", "\x8e", 1},
      {"\x8e*", "\x84", 0},
      {"\x84", "\x84", 1},
      {"[\x80-\x90]", "\x8e", 1},
      {"[\x80-\x90]", "\xe0", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsAreaSelected(c.pattern, Named(c.name)), c.selected == 1) << "'" << c.pattern << "' / '" << c.name << "'";
  }
}

TEST(IsAreaSelected, TheLongestNameIsMatchedWhole) {
  // An area name of 39 characters, the longest the area setup gives.
  FileArea area = Named(std::string(39, 'Q'));
  EXPECT_TRUE(IsAreaSelected("Q*", area));
  EXPECT_TRUE(IsAreaSelected("*Q?", area));
  // (A name whose field lacks its NUL is cut to 39 by the area setup reader.)
}

}  // namespace
}  // namespace kelto
