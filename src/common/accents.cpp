#include "common/accents.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "common/cp437.h"
#include "common/cp437_text.h"
#include "common/text.h"

namespace kelto {
namespace {

constexpr unsigned char kNone = 0;

// The search bytes of CP437: a-z and the accented letters that CP437 has in
// both cases upper-cased.
constexpr std::array<unsigned char, 256> MakeFoldTable() {
  std::array<unsigned char, 256> t{};
  for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<unsigned char>(i);
  for (size_t c = 'a'; c <= 'z'; ++c) t[c] = static_cast<unsigned char>(c - 'a' + 'A');
  constexpr unsigned char kPairs[][2] = {{0x84, 0x8E}, {0x94, 0x99}, {0x81, 0x9A}, {0x82, 0x90},
                                         {0x86, 0x8F}, {0x91, 0x92}, {0x87, 0x80}, {0xA4, 0xA5}};
  for (const auto& p : kPairs) t[p[0]] = p[1];
  return t;
}

constexpr std::array<unsigned char, 256> kFold = MakeFoldTable();

// The Latin-1 letters CP437 has in neither case (upper case), with the
// search bytes they take: lower-case letters that kFold folds away.
constexpr unsigned char kOwnBytes[][2] = {{0xC3, 0x84}, {0xD0, 0x82}, {0xD5, 0x94},
                                          {0xD8, 0x86}, {0xDD, 0x81}, {0xDE, 0x91}};

// The CP437 byte of each Latin-1 character from 128 on, kNone for those
// CP437 lacks.
std::array<unsigned char, 256> MakeLatin1Table() {
  std::array<unsigned char, 256> t{};
  for (int b = 0x80; b <= 0xFF; ++b) {
    const uint32_t cp = Cp437ToUnicode(static_cast<unsigned char>(b));
    if (cp >= 0x80 && cp <= 0xFF) t[cp] = static_cast<unsigned char>(b);
  }
  return t;
}

unsigned char Cp437OfLatin1(unsigned char c) {
  static const std::array<unsigned char, 256> table = MakeLatin1Table();
  return c < 0x80 ? c : table[c];
}

bool IsLatin1Letter(unsigned char c) { return c >= 0xC0 && c != 0xD7 && c != 0xF7; }

// The other case of a Latin-1 letter; itself for ß and ÿ, which have none
// in Latin-1.
unsigned char OtherCase(unsigned char c) {
  if (c == 0xDF || c == 0xFF) return c;
  return static_cast<unsigned char>(c ^ 0x20);
}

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

// Whether folding changes a byte of the text: a-z or above 127. Most text
// is upper-case ASCII already, and every line of a list comes here: the
// chunks are fixed-length loops over bytes without branches, which
// compilers turn into vector code; a short text goes through the small
// chunks, the last of which may end at n and look at some bytes again.
constexpr size_t kChunk = 64;
constexpr size_t kSmallChunk = 16;

unsigned char Changes(unsigned char c) {
  return static_cast<unsigned char>((c >= 0x80) | (static_cast<unsigned char>(c - 'a') < 26));
}

// Whether folding changes a byte of the whole chunks of `size` from i on;
// when not, *next is where they end.
template <size_t size>
bool ChunksChange(const unsigned char* p, size_t i, size_t n, size_t* next) {
  for (; i + size <= n; i += size) {
    unsigned char chunk = 0;
    for (size_t k = 0; k < size; ++k) chunk |= Changes(p[i + k]);
    if (chunk) return true;
  }
  *next = i;
  return false;
}

bool FoldingChanges(const unsigned char* p, size_t n) {
  size_t i = 0;
  if (ChunksChange<kChunk>(p, 0, n, &i) || ChunksChange<kSmallChunk>(p, i, n, &i)) return true;
  if (i < n && n >= kSmallChunk) return ChunksChange<kSmallChunk>(p, n - kSmallChunk, n, &i);
  unsigned char rest = 0;
  for (; i < n; ++i) rest |= Changes(p[i]);
  return rest != 0;
}

}  // namespace

unsigned char FoldCp437(unsigned char c) { return kFold[c]; }

unsigned char FoldLatin1(unsigned char c) {
  if (const unsigned char b = Cp437OfLatin1(c); b != kNone || c == 0) return kFold[b];
  if (!IsLatin1Letter(c)) return '?';
  if (const unsigned char b = Cp437OfLatin1(OtherCase(c)); b != kNone) return kFold[b];
  const auto upper = static_cast<unsigned char>(c & ~0x20);
  for (const auto& own : kOwnBytes) {
    if (own[0] == upper) return own[1];
  }
  return '?';
}

void FoldSearchText(char* s, size_t n, const char* marks) {
  auto* p = reinterpret_cast<unsigned char*>(s);
  if (FoldingChanges(p, n)) {
    for (size_t i = 0; i < n; ++i) p[i] = kFold[p[i]];
  }
  if (!marks) return;
  for (char* q = s; (q = static_cast<char*>(std::memchr(q, '?', static_cast<size_t>(s + n - q)))) != nullptr; ++q) {
    const char c = *marks++;
    if (c != '?') *q = static_cast<char>(FoldLatin1(static_cast<unsigned char>(c)));
  }
}

std::string SearchFormOfUtf8(std::string_view utf8) {
  std::string marks;
  std::string s = Utf8TextToCp437(utf8, &marks);
  FoldSearchText(s.data(), s.size(), marks.data());
  return s;
}

std::string RequestTextAsUtf8(std::string_view text, std::string_view chrs) {
  if ((EqualNoCase(chrs, "UTF-8") || EqualNoCase(chrs, "UTF8")) && IsValidUtf8(text)) return std::string(text);
  if (EqualNoCase(chrs, "LATIN-1") || EqualNoCase(chrs, "ISO-8859-1") || EqualNoCase(chrs, "8859-1")) {
    return Latin1ToUtf8(text);
  }
  return Cp437ToUtf8(text);
}

}  // namespace kelto
