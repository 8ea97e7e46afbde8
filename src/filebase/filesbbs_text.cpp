#include "filebase/filesbbs_text.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kelto {
namespace {

// Bytes per inner loop: a whole number of vectors of any width, so that even
// the cheap cost model of -O2 vectorizes the loop without a scalar epilogue.
// Short texts (a line) go through the small chunks.
constexpr size_t kChunk = 64;
constexpr size_t kSmallChunk = 16;

unsigned char UpperOf(unsigned char c) {
  // 32 is subtracted from a-z only: the comparison gives 0 or 1.
  return static_cast<unsigned char>(c - ((static_cast<unsigned char>(c - 'a') < 26) << 5));
}

// Upper-cases whole chunks of `size` bytes from i on; the new i.
template <size_t size>
size_t UpperChunks(unsigned char* d, const unsigned char* s, size_t i, size_t n) {
  for (; i + size <= n; i += size) {
    // Through a local chunk, so that dst and src may be the same bytes.
    unsigned char chunk[size];
    std::memcpy(chunk, s + i, size);
    for (size_t j = 0; j < size; ++j) chunk[j] = UpperOf(chunk[j]);
    std::memcpy(d + i, chunk, size);
  }
  return i;
}

}  // namespace

void AsciiUpper(char* dst, const char* src, size_t n) {
  auto* d = reinterpret_cast<unsigned char*>(dst);
  const auto* s = reinterpret_cast<const unsigned char*>(src);
  size_t i = UpperChunks<kChunk>(d, s, 0, n);
  i = UpperChunks<kSmallChunk>(d, s, i, n);
  // The bytes left over go with a last chunk that ends at n: it goes over
  // some bytes again, which gives the same bytes (also when dst is src).
  if (i < n && n >= kSmallChunk) i = UpperChunks<kSmallChunk>(d, s, n - kSmallChunk, n);
  for (; i < n; ++i) d[i] = UpperOf(s[i]);
}

namespace {

// Whether t[i, n) holds an odd byte (a Ctrl-Z, or a CR not followed by an
// LF): 64 bytes per step, the last byte checked on its own.
bool HasOddByteFrom(const unsigned char* t, size_t i, size_t n) {
  // In bytes, not wider integers, so that a vector holds as many as it can.
  auto odd = [&](size_t k) {
    return static_cast<unsigned char>((t[k] == 26) | ((t[k] == '\r') & (t[k + 1] != '\n')));
  };
  // Each chunk looks one byte past its end, so the last byte is left out
  // of the chunks and checked on its own.
  const size_t body = n - 1;
  for (; i + kChunk <= body; i += kChunk) {
    unsigned char chunk = 0;
    for (size_t j = 0; j < kChunk; ++j) chunk |= odd(i + j);
    if (chunk) return true;
  }
  unsigned rest = 0;
  for (; i < body; ++i) rest |= odd(i);
  return rest || t[body] == '\r' || t[body] == 26;
}

#if defined(__x86_64__)
// The odd bytes of p[0, 32) as 0xFF (p[32] is read too).
__attribute__((target("avx2"))) __m256i OddBytes32(const unsigned char* p) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
  const __m256i loneCr = _mm256_andnot_si256(_mm256_cmpeq_epi8(after, _mm256_set1_epi8('\n')),
                                             _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r')));
  return _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(26)), loneCr);
}

// Every byte of a file list passes here: where the processor has AVX2,
// 128 bytes are tested per step (the tail goes to the loop above).
__attribute__((target("avx2"))) bool HasOddByteAvx2(const unsigned char* t, size_t n) {
  size_t i = 0;
  // The last vector of a step reads one byte past it: that byte is in t.
  for (; i + 128 < n; i += 128) {
    const __m256i any = _mm256_or_si256(_mm256_or_si256(OddBytes32(t + i), OddBytes32(t + i + 32)),
                                        _mm256_or_si256(OddBytes32(t + i + 64), OddBytes32(t + i + 96)));
    if (!_mm256_testz_si256(any, any)) return true;
  }
  return HasOddByteFrom(t, i, n);
}

bool HasAvx2() { return __builtin_cpu_supports("avx2"); }
#else
bool HasOddByteAvx2(const unsigned char* t, size_t n) { return HasOddByteFrom(t, 0, n); }
bool HasAvx2() { return false; }
#endif

}  // namespace

bool HasCtrlZOrLoneCr(const char* text, size_t n) {
  if (n == 0) return false;
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  return HasAvx2() ? HasOddByteAvx2(t, n) : HasOddByteFrom(t, 0, n);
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
