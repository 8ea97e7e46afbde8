// Accented search words: a request read in its character set, and the
// search form in which a letter stands in either case and letters that
// CP437 lacks are told apart.
#include "common/accents.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "common/cp437.h"

namespace kelto {
namespace {

// The UTF-8 form of a Latin-1 character.
std::string Utf8Of(unsigned char c) {
  if (c < 0x80) return std::string(1, static_cast<char>(c));
  return {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
}

TEST(SearchForm, OfCp437AndLatin1Characters) {
  struct Case {
    const char* what;
    unsigned char latin1;
    unsigned char search;
  } cases[] = {
      {"a-z", 'q', 'Q'},
      {"A-Z", 'Q', 'Q'},
      {"ä, which CP437 has in both cases", 0xE4, 0x8E},
      {"Ä", 0xC4, 0x8E},
      {"à, which CP437 has only in lower case", 0xE0, 0x85},
      {"À", 0xC0, 0x85},
      {"Ú", 0xDA, 0xA3},
      {"ß has no other case", 0xDF, 0xE1},
      {"ÿ neither", 0xFF, 0x98},
      {"÷ is no letter", 0xF7, 0xF6},
      {"© has no CP437 form", 0xA9, '?'},
      {"a C1 control neither", 0x85, '?'},
      {"×", 0xD7, '?'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FoldLatin1(c.latin1), c.search);
    EXPECT_EQ(SearchFormOfUtf8(Utf8Of(c.latin1)), std::string(1, static_cast<char>(c.search)));
  }
  EXPECT_EQ(FoldCp437(0x84), 0x8E);  // ä
  EXPECT_EQ(FoldCp437(0x8E), 0x8E);
  EXPECT_EQ(FoldCp437(0x85), 0x85);  // à
  EXPECT_EQ(FoldCp437('z'), 'Z');
  EXPECT_EQ(FoldCp437('?'), '?');
}

// A UTF-8 word and a Latin-1 character give the same search byte, and so do
// the CP437 character and its Latin-1 twin.
TEST(SearchForm, IsTheSameFromUtf8Latin1AndCp437) {
  for (int c = 1; c < 256; ++c) {
    const auto latin1 = static_cast<unsigned char>(c);
    EXPECT_EQ(SearchFormOfUtf8(Utf8Of(latin1)), std::string(1, static_cast<char>(FoldLatin1(latin1)))) << c;
  }
  for (int b = 1; b < 256; ++b) {
    const auto cp437 = static_cast<unsigned char>(b);
    const uint32_t cp = Cp437ToUnicode(cp437);
    if (cp <= 0xFF) {
      EXPECT_EQ(FoldCp437(cp437), FoldLatin1(static_cast<unsigned char>(cp))) << b;
    }
  }
}

// Two letters of Latin-1 share a search byte only when they are one letter
// in two cases, and a letter's search byte is no other CP437 character's.
TEST(SearchForm, TellsLettersApart) {
  auto isLetter = [](int c) { return c >= 0xC0 && c != 0xD7 && c != 0xF7; };
  auto sameLetter = [](int a, int b) { return a == b || ((a ^ b) == 0x20 && a != 0xDF && b != 0xDF); };
  for (int a = 0xC0; a < 256; ++a) {
    if (!isLetter(a)) continue;
    const unsigned char key = FoldLatin1(static_cast<unsigned char>(a));
    EXPECT_NE(key, '?') << a;
    for (int b = 0xC0; b < 256; ++b) {
      if (isLetter(b) && !sameLetter(a, b)) {
        EXPECT_NE(key, FoldLatin1(static_cast<unsigned char>(b))) << a << " " << b;
      }
    }
    for (int byte = 0; byte < 256; ++byte) {
      if (FoldCp437(static_cast<unsigned char>(byte)) != key) continue;
      const uint32_t cp = Cp437ToUnicode(static_cast<unsigned char>(byte));
      EXPECT_TRUE(cp <= 0xFF && sameLetter(a, static_cast<int>(cp))) << a << " " << byte;
    }
  }
}

TEST(SearchForm, OfCp437TextWithWhatItsQuestionMarksStandFor) {
  struct Case {
    const char* what;
    std::string cp437;
    std::string marks;  // what its '?' stand for; empty: none
    std::string search;
  } cases[] = {
      {"folded", "B\x81ro caf\x82", "", "B\x9ARO CAF\x90"},
      {"without a stream a '?' stays", "S?ndag", "", "S?NDAG"},
      {"a '?' for ø, for € and a '?'", "S?ndag S?ndag ?", "\xF8??",
       "S" + std::string(1, static_cast<char>(FoldLatin1(0xD8))) + "NDAG S?NDAG ?"},
      {"a '?' for Ú", "M?SICA", "\xDA", "M\xA3SICA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string s = c.cp437;
    FoldSearchText(s.data(), s.size(), c.marks.empty() ? nullptr : c.marks.data());
    EXPECT_EQ(s, c.search);
  }
}

// Folding looks at long texts in chunks: a letter anywhere is folded.
TEST(SearchForm, FoldsALetterAnywhereInATextOfAnyLength) {
  for (size_t n = 1; n <= 150; ++n) {
    for (size_t at = 0; at < n; ++at) {
      for (const auto& [letter, folded] : {std::pair<char, char>{'z', 'Z'}, {'\x84', '\x8E'}}) {
        std::string s(n, 'A');
        s[at] = letter;
        FoldSearchText(s.data(), s.size());
        std::string expected(n, 'A');
        expected[at] = folded;
        ASSERT_EQ(s, expected) << n << " " << at;
      }
    }
  }
}

TEST(RequestTextAsUtf8, ReadsTheCharsetItsChrsLineNames) {
  struct Case {
    const char* text;
    const char* chrs;
    const char* utf8;
  } cases[] = {
      {"b\xC3\xBCro", "UTF-8", "b\xC3\xBCro"},
      {"b\xC3\xBCro", "utf8", "b\xC3\xBCro"},
      {"b\x81ro", "UTF-8", "b\xC3\xBCro"},  // not UTF-8: read as CP437
      {"b\xFCro", "LATIN-1", "b\xC3\xBCro"},
      {"b\xFCro", "ISO-8859-1", "b\xC3\xBCro"},
      {"b\x81ro", "", "b\xC3\xBCro"},
      {"b\x81ro", "IBMPC", "b\xC3\xBCro"},
  };
  for (const Case& c : cases) EXPECT_EQ(RequestTextAsUtf8(c.text, c.chrs), c.utf8) << c.chrs;
}

}  // namespace
}  // namespace kelto
