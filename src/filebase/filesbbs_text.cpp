#include "filebase/filesbbs_text.h"

#include <cstring>

namespace kelto {
namespace {

// Bytes per inner loop: a whole number of vectors of any width, so that even
// the cheap cost model of -O2 vectorizes the loop without a scalar epilogue.
constexpr size_t kChunk = 64;

unsigned char UpperOf(unsigned char c) {
  // 32 is subtracted from a-z only: the comparison gives 0 or 1.
  return static_cast<unsigned char>(c - ((static_cast<unsigned char>(c - 'a') < 26) << 5));
}

}  // namespace

void AsciiUpper(char* dst, const char* src, size_t n) {
  auto* d = reinterpret_cast<unsigned char*>(dst);
  const auto* s = reinterpret_cast<const unsigned char*>(src);
  size_t i = 0;
  for (; i + kChunk <= n; i += kChunk) {
    // Through a local chunk, so that dst and src may be the same bytes.
    unsigned char chunk[kChunk];
    std::memcpy(chunk, s + i, kChunk);
    for (size_t j = 0; j < kChunk; ++j) chunk[j] = UpperOf(chunk[j]);
    std::memcpy(d + i, chunk, kChunk);
  }
  for (; i < n; ++i) d[i] = UpperOf(s[i]);
}

bool HasLoneCr(const char* text, size_t n) {
  if (n == 0) return false;
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  // Each chunk looks one byte past its end, so the last byte is left out
  // of the chunks and checked on its own.
  const size_t body = n - 1;
  unsigned lone = 0;
  size_t i = 0;
  for (; i + kChunk <= body; i += kChunk) {
    unsigned chunk = 0;
    for (size_t j = 0; j < kChunk; ++j) {
      chunk |= static_cast<unsigned>(t[i + j] == '\r') & static_cast<unsigned>(t[i + j + 1] != '\n');
    }
    lone |= chunk;
    if (lone) return true;
  }
  for (; i < body; ++i) lone |= static_cast<unsigned>(t[i] == '\r') & static_cast<unsigned>(t[i + 1] != '\n');
  return lone || t[body] == '\r';
}

size_t DropCrs(char* text, size_t n) {
  char* cr = static_cast<char*>(std::memchr(text, '\r', n));
  if (!cr) return n;
  // From the first CR on, every byte is copied and the output advances
  // past it only when it is no CR.
  size_t out = static_cast<size_t>(cr - text);
  for (size_t i = out + 1; i < n; ++i) {
    text[out] = text[i];
    out += text[i] != '\r';
  }
  return out;
}

}  // namespace kelto
