// UTF-8 text files to CP437: characters with and without a CP437 form,
// broken UTF-8 kept byte for byte, and characters cut between two reads;
// what each '?' stands for beside the text.
#include "common/cp437_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kelto {
namespace {

// Each row feeds both the whole-text test and the cut-reads test, so a new row is tried at every
// pair of cuts as well. In marks, a character that CP437 lacks stands as its Latin-1 byte if it
// has one, and as '?' otherwise: C3 B8 (U+00F8) gives F8, the en dash gives '?'.
struct Case {
  const char* what;
  std::string utf8;
  std::string cp437;
  std::string marks = {};  // what its '?' stand for; empty: '?' each
};

// A row without '?' in its cp437 text gets an empty string here, so the tests then demand that no
// mark is written. A row that spells its marks must give one for each '?', in text order.
std::string MarksOf(const Case& c) {
  if (!c.marks.empty()) return c.marks;
  return std::string(static_cast<size_t>(std::count(c.cp437.begin(), c.cp437.end(), '?')), '?');
}

// Where a letter from a to f follows a hex escape, the literal is split, as in "a\x82" "b":
// written together, the b would be read as another digit of the escape.
const Case kCases[] = {
    {"ASCII", "UTIL.ZIP Disk tools\r\n\t", "UTIL.ZIP Disk tools\r\n\t"},
    {"e acute and friends", "caf\xC3\xA9 \xC3\x87\xC3\xBC \xC3\xB1", "caf\x82 \x80\x81 \xA4"},
    {"en dash has no CP437 form", "a \xE2\x80\x93 b", "a ? b"},
    {"box drawing and shade", "\xE2\x95\x94\xE2\x96\x91\xE2\x96\xA0", "\xC9\xB0\xFE"},
    {"no-break space", "\xC2\xA0", "\xFF"},
    {"four bytes without a form", "\xF0\x9F\x98\x80!", "?!"},
    {"byte-order mark dropped", "\xEF\xBB\xBFUTIL.ZIP", "UTIL.ZIP"},
    {"a control picture does not become a control byte", "\xE2\x98\xBA", "?"},
    {"a lone continuation byte stays", "a\x82" "b", "a\x82" "b"},
    {"a CP437 byte that is no UTF-8 stays", "caf\x82", "caf\x82"},
    {"a lead byte without its continuation stays", "\xC3(", "\xC3("},
    {"an overlong form stays", "\xC0\xAF\xE0\x80\xAF", "\xC0\xAF\xE0\x80\xAF"},
    {"a surrogate stays", "\xED\xA0\x80", "\xED\xA0\x80"},
    {"above U+10FFFF stays", "\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},
    {"cut at the end of the text stays", "ab\xE2\x80", "ab\xE2\x80"},
    {"bytes that begin nothing", "\xF8\xFF\xFE", "\xF8\xFF\xFE"},
    {"Latin-1 characters without a CP437 form", "S\xC3\xB8ndag M\xC3\x9Asica \xC2\xA9 \xC2\x85",
     "S?ndag M?sica ? ?", "\xF8\xDA\xA9\x85"},
    {"a '?' and characters without a Latin-1 form", "? \xE2\x82\xAC \xC3\xB8", "? ? ?", "??\xF8"},
};

TEST(Utf8TextToCp437, Table) {
  for (const Case& c : kCases) {
    EXPECT_EQ(Utf8TextToCp437(c.utf8), c.cp437) << c.what;
    // Asking for the marks must leave the text the same as the call without them gives.
    std::string marks;
    EXPECT_EQ(Utf8TextToCp437(c.utf8, &marks), c.cp437) << c.what;
    EXPECT_EQ(marks, MarksOf(c)) << c.what;
  }
}

TEST(Utf8ToCp437Reader, AnyCutBetweenReadsGivesTheSameText) {
  for (const Case& c : kCases) {
    for (size_t cut = 0; cut <= c.utf8.size(); ++cut) {
      // Starting at cut lets the middle read be empty, and cut 0 with cut2 0 leaves the whole text
      // to the last read. Two cuts can also spread one character over all three reads, such as F0,
      // 9F 98 and 80.
      for (size_t cut2 = cut; cut2 <= c.utf8.size(); ++cut2) {
        Utf8ToCp437Reader reader;
        std::string out;
        reader.Convert(std::string_view(c.utf8).substr(0, cut), false, &out);
        // A character never gives more bytes than it took, and the start of a cut one is held
        // back, so the output cannot be longer than the input read so far.
        EXPECT_LE(out.size(), cut);
        reader.Convert(std::string_view(c.utf8).substr(cut, cut2 - cut), false, &out);
        // The true tells the reader that the text ends here. What it still holds must then come
        // out as it stands, as E2 80 does at the end of "ab\xE2\x80", and held() must drop to 0.
        reader.Convert(std::string_view(c.utf8).substr(cut2), true, &out);
        EXPECT_EQ(out, c.cp437) << c.what << " cut at " << cut << " and " << cut2;
        EXPECT_EQ(reader.held(), 0u);
        // The marks come out with the text, one for each '?'.
        Utf8ToCp437Reader both;
        std::string text, marks;
        both.Convert(std::string_view(c.utf8).substr(0, cut), false, &text, &marks);
        // Checked after the first read already, since a mark that came a read late would go unseen
        // in the final comparison.
        EXPECT_EQ(marks.size(), static_cast<size_t>(std::count(text.begin(), text.end(), '?')));
        both.Convert(std::string_view(c.utf8).substr(cut, cut2 - cut), false, &text, &marks);
        both.Convert(std::string_view(c.utf8).substr(cut2), true, &text, &marks);
        EXPECT_EQ(text, c.cp437) << c.what << " cut at " << cut << " and " << cut2;
        EXPECT_EQ(marks, MarksOf(c)) << c.what << " cut at " << cut << " and " << cut2;
      }
    }
  }
}

TEST(Utf8ToCp437Reader, HoldsAnIncompleteCharacterUntilTheNextRead) {
  Utf8ToCp437Reader reader;
  std::string out;
  reader.Convert("x\xE2\x80", false, &out);
  EXPECT_EQ(out, "x");
  EXPECT_EQ(reader.held(), 2u);
  reader.Convert("\x93y", false, &out);
  // The 93 completes the held E2 80 to the en dash, U+2013, which becomes a single '?' between x
  // and y.
  EXPECT_EQ(out, "x?y");
  EXPECT_EQ(reader.held(), 0u);
}

}  // namespace
}  // namespace kelto
