// Byte loops of the FILES.BBS reader, checked against plain loops at every
// length around the chunk size.
#include "filebase/filesbbs_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace kelto::test {
namespace {

std::string RandomBytes(std::mt19937& rnd, size_t n, std::string_view alphabet) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += alphabet[rnd() % alphabet.size()];
  return s;
}

TEST(AsciiUpper, OnlyLowerCaseLettersChange) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  std::string upper(all.size(), '\0');
  AsciiUpper(upper.data(), all.data(), all.size());
  for (int c = 0; c < 256; ++c) {
    const char want = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : static_cast<char>(c);
    EXPECT_EQ(upper[c], want) << c;
  }
}

TEST(AsciiUpper, EveryLengthAndInPlace) {
  std::mt19937 rnd(7);
  for (size_t n = 0; n < 200; ++n) {
    const std::string text = RandomBytes(rnd, n, "aZz{`@ 09\xE1q");
    std::string want = text;
    for (char& c : want) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    std::string copy(n, '\0');
    AsciiUpper(copy.data(), text.data(), n);
    EXPECT_EQ(copy, want) << n;
    std::string same = text;
    AsciiUpper(same.data(), same.data(), n);
    EXPECT_EQ(same, want) << n;
  }
}

TEST(HasCtrlZOrLoneCr, Table) {
  struct Case {
    std::string text;
    bool lone;
  } cases[] = {
      {"", false},
      {"no returns\n", false},
      {"dos\r\nlines\r\n", false},
      {"a\rb\r\n", true},        // inside a line
      {"end\r", true},           // last byte: what follows is unknown
      {"\r", true},
      {"\r\r\n", true},          // the first of two
      {std::string(130, 'x') + "\r\n", false},
      {std::string(130, 'x') + "\rx", true},   // past the first chunks
      {std::string(63, 'x') + "\r\n", false},  // CR last in a chunk, LF first in the next
      {std::string(63, 'x') + "\rx" + std::string(100, 'y'), true},
      {"a\x1a", true},  // Ctrl-Z anywhere, last byte included
      {"\x1a", true},
      {std::string(200, 'x') + "\x1a" + std::string(100, 'y'), true},
      {std::string(200, 'x') + "\r\n\x1a\r\n", true},
  };
  for (const auto& c : cases) EXPECT_EQ(HasCtrlZOrLoneCr(c.text.data(), c.text.size()), c.lone) << c.text.size();
}

TEST(HasCtrlZOrLoneCr, RandomAgainstPlainLoop) {
  std::mt19937 rnd(11);
  for (int round = 0; round < 500; ++round) {
    const std::string text = RandomBytes(rnd, rnd() % 300, round % 3 == 0 ? "ab\n\n\n" : round % 3 == 1 ? "ab\n\r" : "abcdefghijklmnopqrstuvwxyz\x1a");
    bool want = false;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) want = true;
      if (text[i] == '\x1a') want = true;
    }
    // The same with every CR made the end of a line and no Ctrl-Z.
    std::string paired;
    for (char c : text) {
      if (c != '\x1a') paired += c == '\r' ? std::string("\r\n") : std::string(1, c);
    }
    EXPECT_EQ(HasCtrlZOrLoneCr(text.data(), text.size()), want) << text;
    EXPECT_FALSE(HasCtrlZOrLoneCr(paired.data(), paired.size())) << paired;
  }
}

// One odd byte in a long clean DOS text, at every place and with the lines
// at every alignment to the vector steps: a CR whose LF is the first byte
// of the next step is no lone CR.
TEST(HasCtrlZOrLoneCr, OneOddByteAtEveryPlace) {
  for (size_t shift = 0; shift < 4; ++shift) {
    std::string clean(shift, 'x');
    while (clean.size() < 520) clean += "ab\r\n";
    ASSERT_FALSE(HasCtrlZOrLoneCr(clean.data(), clean.size())) << shift;
    for (size_t at = 0; at < clean.size(); ++at) {
      std::string text = clean;
      text[at] = '\x1a';
      ASSERT_TRUE(HasCtrlZOrLoneCr(text.data(), text.size())) << shift << " " << at;
      text = clean;
      if (text[at] == '\r') {
        text[at + 1] = 'c';  // its LF gone
      } else {
        text[at] = '\r';  // before a byte that is no LF, or at the end
        if (at + 1 < text.size() && text[at + 1] == '\n') continue;
      }
      ASSERT_TRUE(HasCtrlZOrLoneCr(text.data(), text.size())) << shift << " " << at;
      // Cut just before the odd byte, the text is clean unless it ends in a
      // CR whose LF was cut off.
      const bool endsInCr = at > 0 && text[at - 1] == '\r';
      ASSERT_EQ(HasCtrlZOrLoneCr(text.data(), at), endsInCr) << shift << " " << at;
    }
  }
}

TEST(DropCrs, KeepsEverythingElseInOrder) {
  std::mt19937 rnd(5);
  for (int round = 0; round < 300; ++round) {
    std::string text = RandomBytes(rnd, rnd() % 200, "ab\r\n\r");
    std::string want;
    for (char c : text) {
      if (c != '\r') want += c;
    }
    const size_t n = DropCrs(text.data(), text.size());
    EXPECT_EQ(text.substr(0, n), want);
  }
}

}  // namespace
}  // namespace kelto::test
