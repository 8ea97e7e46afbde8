// CP437 conversion: the program's readable texts become the exact bytes.
#include "common/cp437.h"

#include <gtest/gtest.h>

namespace kelto {
namespace {

TEST(Cp437, TextsOfTheProgramBecomeTheirBytes) {
  struct Case {
    const char* utf8;
    std::string bytes;
  } cases[] = {
      {"■ Done. CU!", "\xFE Done. CU!"},
      {"╔═╕║│╙─┘", "\xC9\xCD\xB8\xBA\xB3\xD3\xC4\xD9"},
      {"███▒▒▒░░░ ≡ ┬┴╗╚╝", "\xDB\xDB\xDB\xB1\xB1\xB1\xB0\xB0\xB0 \xF0 \xC2\xC1\xBB\xC8\xBC"},
      {"Ça ü é", "\x80" "a \x81 \x82"},
      {"plain ASCII\r\n\b", "plain ASCII\r\n\b"},
      {"€", "?"},  // no CP437 code
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCp437(c.utf8), c.bytes) << c.utf8;
}

TEST(Cp437, EveryHighByteSurvivesTheRoundTrip) {
  std::string all;
  // The counter is an int so that it can reach 256. Byte 0 is in the text, so both conversions
  // must go by length, not stop at a NUL.
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(all)), all);
}

TEST(Cp437, BrokenUtf8BecomesQuestionMarks) {
  // The literal is split because b is a hex digit and would be read as part of the escape.
  EXPECT_EQ(Utf8ToCp437("a\xFF" "b"), "a?b");
  // The two leftover bytes give one question mark, not one each.
  EXPECT_EQ(Utf8ToCp437("a\xE2\x96"), "a?");  // cut in the middle of a character
}

TEST(Cp437, LiteralsAreConvertedOnceAndAsciiIsNotCopied) {
  const char* ascii = "Scanning area %-8s";
  // Both sides are const char*, so this compares addresses: an ASCII literal must come back as the
  // same pointer.
  EXPECT_EQ(Cp437Literal(ascii), ascii);
  const char* box = "■ %s";
  const char* first = Cp437Literal(box);
  EXPECT_STREQ(first, "\xFE %s");
  EXPECT_EQ(Cp437Literal(box), first);
}

}  // namespace
}  // namespace kelto
