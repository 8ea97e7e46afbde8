/*
 * Folds accented CP437 letters to upper case through a table built while compiling, and turns a
 * request's text into UTF-8 by the character set named with it. Both folding functions read the
 * same table, so a single byte and a buffer fold alike. The conversion ends in CP437 when no other
 * set applies, so it needs no error result.
 */
#include "common/accents.h"

#include <array>

#include "common/cp437.h"
#include "common/text.h"

namespace kelto {
namespace {

constexpr std::array<unsigned char, 256> MakeFoldTable() {
  std::array<unsigned char, 256> t{};
  for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<unsigned char>(i);
  // Each pair is lower case, then upper case: 0x84 becomes 0x8E, while 0x8E keeps its identity
  // entry. ASCII letters have no pair, so 'a' stays 'a'.
  constexpr unsigned char kPairs[][2] = {{0x84, 0x8E}, {0x94, 0x99}, {0x81, 0x9A}, {0x82, 0x90},
                                         {0x86, 0x8F}, {0x91, 0x92}, {0x87, 0x80}, {0xA4, 0xA5}};
  for (const auto& p : kPairs) t[p[0]] = p[1];
  return t;
}

constexpr std::array<unsigned char, 256> kFold = MakeFoldTable();

// The number of continuation bytes a UTF-8 lead byte takes; -1 for a byte
// that leads no well-formed character.
int ContinuationBytes(unsigned char c) {
  if (c < 0x80) return 0;
  if (c >= 0xC2 && c <= 0xDF) return 1;
  if (c >= 0xE0 && c <= 0xEF) return 2;
  if (c >= 0xF0 && c <= 0xF4) return 3;
  return -1;
}

// Well-formed UTF-8 (shortest forms, no surrogates, up to U+10FFFF).
bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int n = ContinuationBytes(c);
    // i is below s.size() here, so the subtraction cannot wrap; a three-byte lead with one byte
    // behind it fails before anything past the end is read.
    if (n < 0 || static_cast<size_t>(n) > s.size() - i - 1) return false;
    for (int k = 1; k <= n; ++k) {
      if ((static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0xC0) != 0x80) return false;
    }
    const auto d = n > 0 ? static_cast<unsigned char>(s[i + 1]) : 0;
    if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0) || (c == 0xF0 && d < 0x90) || (c == 0xF4 && d >= 0x90)) {
      return false;
    }
    i += static_cast<size_t>(n) + 1;
  }
  return true;
}

std::string Latin1ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      // 0xE4 becomes 0xC3 0xA4: the top two bits go into the lead byte, the low six into the
      // second.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

unsigned char FoldCp437Accent(unsigned char c) { return kFold[c]; }

void FoldCp437Accents(char* s, size_t n) {
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(kFold[static_cast<unsigned char>(s[i])]);
}

std::string RequestTextAsUtf8(std::string_view text, std::string_view chrs) {
  if ((EqualNoCase(chrs, "UTF-8") || EqualNoCase(chrs, "UTF8")) && IsValidUtf8(text)) return std::string(text);
  if (EqualNoCase(chrs, "LATIN-1") || EqualNoCase(chrs, "ISO-8859-1") || EqualNoCase(chrs, "8859-1")) {
    return Latin1ToUtf8(text);
  }
  return Cp437ToUtf8(text);
}

}  // namespace kelto
