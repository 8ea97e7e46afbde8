/*
 * Converts text between CP437 and UTF-8 with one table, kHigh, which is indexed by byte in one
 * direction and searched by code point in the other. ASCII bypasses the table both ways.
 * Cp437ToUtf8 wraps AppendCp437AsUtf8, and Cp437Literal runs Utf8ToCp437 once for each literal
 * address whose text goes beyond ASCII, then answers from a cache.
 */
#include "common/cp437.h"

#include <map>
#include <memory>

namespace kelto {
namespace {

// Code points of the bytes 0x80..0xFF.
constexpr uint16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Three bytes are the longest form needed, since the code points passed in come from kHigh or
// ASCII and lie below 0x10000. U+2592 becomes E2 96 92.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char UnicodeToCp437(uint32_t cp) {
  if (cp < 0x80) return static_cast<char>(cp);
  for (int i = 0; i < 128; ++i) {
    // The index is the byte less 0x80: U+00FC stands at index 1 and gives 0x81.
    if (kHigh[i] == cp) return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

uint32_t Cp437ToUnicode(unsigned char c) { return c < 0x80 ? c : kHigh[c - 0x80]; }

std::string Utf8ToCp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    uint32_t cp;
    size_t len;
    if (c < 0x80) {
      cp = c, len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F, len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F, len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07, len = 4;
    } else {
      out += '?';
      ++i;
      continue;
    }
    // A character cut off by the end gives a single '?' for all its bytes, and stopping here keeps
    // the loop below from reading past the text.
    if (i + len > utf8.size()) {
      out += '?';
      break;
    }
    // For C3 BC the lead leaves 3, and (3 << 6) | 0x3C is 0xFC, which becomes the byte 0x81.
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out += UnicodeToCp437(cp);
    i += len;
  }
  return out;
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  AppendCp437AsUtf8(&out, cp437);
  return out;
}

void AppendCp437AsUtf8(std::string* out, std::string_view cp437) {
  // ASCII is the same in both: runs of it are copied whole.
  size_t i = 0;
  while (i < cp437.size()) {
    size_t high = i;
    while (high < cp437.size() && static_cast<unsigned char>(cp437[high]) < 0x80) ++high;
    out->append(cp437.data() + i, high - i);
    if (high == cp437.size()) break;
    AppendUtf8(*out, Cp437ToUnicode(static_cast<unsigned char>(cp437[high])));
    i = high + 1;
  }
}

const char* Cp437Literal(const char* utf8) {
  // Plain ASCII needs no copy.
  const char* p = utf8;
  while (*p && static_cast<unsigned char>(*p) < 0x80) ++p;
  if (!*p) return utf8;
  static std::map<const char*, std::unique_ptr<std::string>> cache;
  // The key is the pointer, not the text, so the argument must keep its content: a buffer refilled
  // with other text would get the form of its first content. Each string sits behind its own
  // pointer and is not changed once made, so results handed out earlier stay valid as the cache
  // grows.
  auto& slot = cache[utf8];
  if (!slot) slot = std::make_unique<std::string>(Utf8ToCp437(utf8));
  return slot->c_str();
}

}  // namespace kelto
