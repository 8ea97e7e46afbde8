#include "filebase/multimatch.h"

#include <algorithm>
#include <cstring>
#include <deque>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kelto {
namespace {

bool IsAsciiLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

unsigned char Fold(unsigned char c) { return IsAsciiLetter(c) ? static_cast<unsigned char>(c & ~0x20) : c; }

// How common a byte is in file lists (higher is more common), for picking
// the bytes of a needle that the vector filter compares.
int Commonness(unsigned char c) {
  static constexpr std::string_view kLettersByUse = "ETAOINSRHLDCUMFPGWYBVKXJQZ";
  if (IsAsciiLetter(c)) return 230 - 8 * static_cast<int>(kLettersByUse.find(static_cast<char>(Fold(c))));
  if (c == ' ' || c == '\t') return 250;
  if (c >= '0' && c <= '9') return 120;
  if (c == '.') return 110;
  if (c >= 128) return 10;
  return 40;
}

// Whether needle `lower` (with the bits `fold` that fold a text byte to it)
// starts at t.
bool MatchesAt(std::string_view lower, std::string_view fold, const unsigned char* t) {
  for (size_t k = 0; k < lower.size(); ++k) {
    if ((t[k] | static_cast<unsigned char>(fold[k])) != static_cast<unsigned char>(lower[k])) return false;
  }
  return true;
}

// A needle's two rare bytes, at offsets rare1 and rare2 of it: a start
// passes when (text byte | fold) == want for both.
struct RareBytes {
  size_t rare1, rare2;
  unsigned char fold1, want1, fold2, want2;
};

// One bit per start t[0..15] (bit j for t + j) that passes on both bytes.
#if defined(__SSE2__)
uint32_t PassingStarts16(const unsigned char* t, const RareBytes& r) {
  const auto at = [t](size_t k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + k)); };
  const auto is = [](__m128i v, unsigned char fold, unsigned char want) {
    return _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(static_cast<char>(fold))),
                          _mm_set1_epi8(static_cast<char>(want)));
  };
  const __m128i both = _mm_and_si128(is(at(r.rare1), r.fold1, r.want1), is(at(r.rare2), r.fold2, r.want2));
  return static_cast<uint32_t>(_mm_movemask_epi8(both));
}
#else
uint32_t PassingStarts16(const unsigned char* t, const RareBytes& r) {
  using Bytes16 = unsigned char __attribute__((vector_size(16)));
  Bytes16 at1, at2;
  std::memcpy(&at1, t + r.rare1, sizeof at1);
  std::memcpy(&at2, t + r.rare2, sizeof at2);
  const auto both = ((at1 | r.fold1) == r.want1) & ((at2 | r.fold2) == r.want2);
  uint32_t bits = 0;
  for (unsigned j = 0; j < 16; ++j) bits |= static_cast<uint32_t>(both[j] & 1) << j;
  return bits;
}
#endif

// The first start of a needle in t[0, size), or npos. Thirty-two starts at
// a time are filtered on the needle's two rare bytes, in two vectors whose
// results come out as one bit mask; only starts that pass both bytes are
// compared whole.
size_t FindFiltered(std::string_view lower, std::string_view fold, const RareBytes& r, const unsigned char* t,
                    size_t size) {
  const size_t m = lower.size();
  if (size < m) return MultiMatcher::npos;
  const size_t last = size - m;  // the last possible start
  size_t i = 0;
  for (; i + r.rare2 + 32 <= size; i += 32) {
    uint32_t bits = PassingStarts16(t + i, r) | PassingStarts16(t + i + 16, r) << 16;
    while (bits) {
      const size_t start = i + static_cast<size_t>(__builtin_ctz(bits));
      if (start <= last && MatchesAt(lower, fold, t + start)) return start;
      bits &= bits - 1;
    }
  }
  for (; i <= last; ++i) {
    if (MatchesAt(lower, fold, t + i)) return i;
  }
  return MultiMatcher::npos;
}

// Where the processor has AVX2, the filter takes 32 starts in one vector
// per rare byte; what is left at the end goes to the loop above.
#if defined(__x86_64__)
__attribute__((target("avx2"))) size_t FindFilteredAvx2(std::string_view lower, std::string_view fold,
                                                         const RareBytes& r, const unsigned char* t, size_t size) {
  const size_t m = lower.size();
  if (size < m) return MultiMatcher::npos;
  const size_t last = size - m;
  const __m256i fold1 = _mm256_set1_epi8(static_cast<char>(r.fold1));
  const __m256i want1 = _mm256_set1_epi8(static_cast<char>(r.want1));
  const __m256i fold2 = _mm256_set1_epi8(static_cast<char>(r.fold2));
  const __m256i want2 = _mm256_set1_epi8(static_cast<char>(r.want2));
  size_t i = 0;
  for (; i + r.rare2 + 32 <= size; i += 32) {
    const __m256i at1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i + r.rare1));
    const __m256i at2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i + r.rare2));
    const __m256i both = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(at1, fold1), want1),
                                          _mm256_cmpeq_epi8(_mm256_or_si256(at2, fold2), want2));
    auto bits = static_cast<uint32_t>(_mm256_movemask_epi8(both));
    while (bits) {
      const size_t start = i + static_cast<size_t>(__builtin_ctz(bits));
      if (start <= last && MatchesAt(lower, fold, t + start)) return start;
      bits &= bits - 1;
    }
  }
  if (i > last) return MultiMatcher::npos;
  const size_t rest = FindFiltered(lower, fold, r, t + i, size - i);
  return rest == MultiMatcher::npos ? rest : i + rest;
}

bool HasAvx2() { return __builtin_cpu_supports("avx2"); }
#else
size_t FindFilteredAvx2(std::string_view lower, std::string_view fold, const RareBytes& r, const unsigned char* t,
                        size_t size) {
  return FindFiltered(lower, fold, r, t, size);
}

bool HasAvx2() { return false; }
#endif

}  // namespace

MultiMatcher::MultiMatcher(const std::vector<std::string_view>& needles) {
  std::vector<std::string_view> kept;
  for (size_t i = 0; i < needles.size(); ++i) {
    if (needles[i].empty()) continue;
    kept.push_back(needles[i]);
    needleIds_.push_back(i);
    needles_.push_back(MakeNeedle(needles[i]));
  }
  useAutomaton_ = kept.size() > kMaxFiltered;
  wide_ = HasAvx2();
  BuildAutomaton(kept);
  for (uint32_t& id : outputs_) id = static_cast<uint32_t>(needleIds_[id]);
}

MultiMatcher::Needle MultiMatcher::MakeNeedle(std::string_view bytes) {
  Needle n;
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    const bool letter = IsAsciiLetter(c);
    n.lower.push_back(static_cast<char>(letter ? (c | 0x20) : c));
    n.fold.push_back(static_cast<char>(letter ? 0x20 : 0));
  }
  auto rarer = [&](size_t a, size_t b) {
    return Commonness(static_cast<unsigned char>(bytes[a])) < Commonness(static_cast<unsigned char>(bytes[b]));
  };
  for (size_t i = 1; i < bytes.size(); ++i) {
    if (rarer(i, n.rare1)) n.rare1 = i;
  }
  n.rare2 = n.rare1 == 0 && bytes.size() > 1 ? 1 : 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i != n.rare1 && rarer(i, n.rare2)) n.rare2 = i;
  }
  if (n.rare1 > n.rare2) std::swap(n.rare1, n.rare2);
  return n;
}

// The start of the first occurrence of one needle, or npos.
size_t MultiMatcher::FindOne(const Needle& n, const unsigned char* t, size_t size, bool wide) {
  const auto byte = [](const std::string& s, size_t i) { return static_cast<unsigned char>(s[i]); };
  const RareBytes r{n.rare1, n.rare2, byte(n.fold, n.rare1), byte(n.lower, n.rare1), byte(n.fold, n.rare2),
                    byte(n.lower, n.rare2)};
  return wide ? FindFilteredAvx2(n.lower, n.fold, r, t, size) : FindFiltered(n.lower, n.fold, r, t, size);
}

MultiMatcher::Cursor::Cursor(const MultiMatcher& matcher, std::string_view text) : m_(matcher), text_(text) {
  for (size_t& start : start_) start = kUnknown;
}

size_t MultiMatcher::Cursor::NextEnd(size_t from) {
  const auto* t = reinterpret_cast<const unsigned char*>(text_.data());
  if (m_.useAutomaton_) return from >= text_.size() ? npos : m_.AutomatonEnd(t, from, text_.size());
  size_t best = npos;
  for (size_t k = 0; k < m_.needles_.size(); ++k) {
    const Needle& n = m_.needles_[k];
    size_t& start = start_[k];
    if (start == kUnknown || (start != npos && start < from)) {
      start = from > text_.size() ? npos : FindOne(n, t + from, text_.size() - from, m_.wide_);
      if (start != npos) start += from;
    }
    if (start != npos) best = std::min(best, start + n.lower.size());
  }
  return best;
}

// The trie of the needles over the byte classes, as the automaton's rows
// are completed from it: `go` holds a row of k moves per state (kNoState
// where the trie has none), `own` the needles that end at each state.
struct MultiMatcher::Trie {
  std::vector<uint32_t> go;
  std::vector<std::vector<uint32_t>> own;
  std::vector<uint32_t> depth;
  std::vector<uint32_t> dict;  // the next shorter suffix state that ends a needle
};

void MultiMatcher::BuildAutomaton(const std::vector<std::string_view>& needles) {
  AssignClasses(needles);
  Trie trie = BuildTrie(needles);
  LinkFailures(trie);
  Flatten(trie);
  BuildWindowFilter(needles);
}

// Byte classes: one per folded byte that some needle holds; 0 for the rest.
void MultiMatcher::AssignClasses(const std::vector<std::string_view>& needles) {
  for (std::string_view needle : needles) {
    for (char ch : needle) {
      const unsigned char f = Fold(static_cast<unsigned char>(ch));
      if (classOf_[f] == 0) classOf_[f] = static_cast<uint8_t>(classCount_++);
    }
  }
  for (int c = 'a'; c <= 'z'; ++c) classOf_[c] = classOf_[c - 32];
}

MultiMatcher::Trie MultiMatcher::BuildTrie(const std::vector<std::string_view>& needles) const {
  const uint32_t k = classCount_;
  Trie trie;
  trie.go.assign(k, kNoState);
  trie.own.resize(1);
  trie.depth.assign(1, 0);
  for (uint32_t id = 0; id < needles.size(); ++id) {
    uint32_t s = 0;
    for (char ch : needles[id]) {
      const uint32_t c = classOf_[static_cast<unsigned char>(ch)];
      if (trie.go[s * k + c] == kNoState) {
        trie.go[s * k + c] = static_cast<uint32_t>(trie.own.size());
        trie.own.emplace_back();
        trie.depth.push_back(trie.depth[s] + 1);
        trie.go.resize(trie.go.size() + k, kNoState);
      }
      s = trie.go[s * k + c];
    }
    trie.own[s].push_back(id);
  }
  return trie;
}

// Failure and dictionary links breadth first, completing each state's row
// into automaton moves.
void MultiMatcher::LinkFailures(Trie& trie) const {
  const uint32_t k = classCount_;
  std::vector<uint32_t>& go = trie.go;
  const auto states = static_cast<uint32_t>(trie.own.size());
  std::vector<uint32_t> fail(states, 0);
  trie.dict.assign(states, kNoState);
  std::deque<uint32_t> queue;
  for (uint32_t c = 0; c < k; ++c) {
    uint32_t& t = go[c];
    if (t == kNoState) {
      t = 0;
    } else {
      queue.push_back(t);
    }
  }
  while (!queue.empty()) {
    const uint32_t s = queue.front();
    queue.pop_front();
    for (uint32_t c = 0; c < k; ++c) {
      uint32_t& t = go[s * k + c];
      if (t == kNoState) {
        t = go[fail[s] * k + c];
        continue;
      }
      fail[t] = go[fail[s] * k + c];
      trie.dict[t] = trie.own[fail[t]].empty() ? trie.dict[fail[t]] : fail[t];
      queue.push_back(t);
    }
  }
}

// Renumbers the states so that every state that ends a needle comes after
// all that do not (the scan then needs one comparison per byte) and lays
// out the tables.
void MultiMatcher::Flatten(Trie& trie) {
  const uint32_t k = classCount_;
  const auto states = static_cast<uint32_t>(trie.own.size());
  const auto plainState = [&trie](uint32_t s) { return trie.own[s].empty() && trie.dict[s] == kNoState; };
  std::vector<uint32_t> order(states);
  uint32_t plain = 0;
  for (uint32_t s = 0; s < states; ++s) plain += plainState(s);
  uint32_t nextPlain = 0;
  uint32_t nextMatch = plain;
  for (uint32_t s = 0; s < states; ++s) order[s] = plainState(s) ? nextPlain++ : nextMatch++;
  matchFrom_ = plain == states ? UINT32_MAX : plain * k;
  next_.assign(static_cast<size_t>(states) * k, 0);
  dictLink_.assign(states, kNoState);
  depth_.assign(states, 0);
  std::vector<std::vector<uint32_t>> outputsOf(states);
  for (uint32_t s = 0; s < states; ++s) {
    for (uint32_t c = 0; c < k; ++c) next_[order[s] * k + c] = order[trie.go[s * k + c]] * k;
    if (trie.dict[s] != kNoState) dictLink_[order[s]] = order[trie.dict[s]];
    depth_[order[s]] = static_cast<uint8_t>(std::min<uint32_t>(trie.depth[s], 255));
    outputsOf[order[s]] = std::move(trie.own[s]);
  }
  outputStart_.assign(1, 0);
  for (const auto& list : outputsOf) {
    outputs_.insert(outputs_.end(), list.begin(), list.end());
    outputStart_.push_back(static_cast<uint32_t>(outputs_.size()));
  }
}

namespace {

constexpr uint32_t kWindowFold = 0xDFDFDFDF;
constexpr uint32_t kWidthMask[5] = {0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF};

// The hash of a window's folded bytes (little-endian, first byte lowest).
uint32_t WindowHash(uint32_t folded) { return (folded * 0x9E3779B1u) >> (32 - 16); }

bool TestBit(const uint64_t* words, uint32_t bit) { return (words[bit >> 6] >> (bit & 63)) & 1; }

}  // namespace

void MultiMatcher::BuildWindowFilter(const std::vector<std::string_view>& needles) {
  static_assert(kWindowHashBits == 16);
  longest_ = 0;
  for (std::string_view n : needles) longest_ = std::max(longest_, n.size());
  // A one-byte needle passes nearly every start; a needle longer than a
  // depth can tell would not leave a resumed scan its place.
  if (needles.size() <= kMaxFiltered || longest_ > 255) return;
  windows_.assign(5 * kWindowWords, 0);
  size_t set = 0;
  for (std::string_view n : needles) {
    if (n.size() < 2) return;
    const size_t width = std::min<size_t>(n.size(), 4);
    uint32_t v = 0;
    for (size_t k = 0; k < width; ++k) v |= static_cast<uint32_t>(static_cast<unsigned char>(n[k])) << (8 * k);
    const uint32_t bit = WindowHash(v & kWindowFold & kWidthMask[width]);
    uint64_t& word = windows_[width * kWindowWords + (bit >> 6)];
    if (!((word >> (bit & 63)) & 1)) ++set;
    word |= uint64_t{1} << (bit & 63);
    widths_[width] = true;
  }
  // Past an eighth of the bits the filter lets through too much to pay.
  windowed_ = set <= (size_t{1} << kWindowHashBits) / 8;
}

// The first start at or after `from` whose window of some width passes
// the filter; `size` when there is none. Starts with fewer bytes left than
// the width are no starts of a needle of that width.
size_t MultiMatcher::NextCandidate(const unsigned char* t, size_t from, size_t size) const {
  const uint64_t* w2 = widths_[2] ? windows_.data() + 2 * kWindowWords : nullptr;
  const uint64_t* w3 = widths_[3] ? windows_.data() + 3 * kWindowWords : nullptr;
  const uint64_t* w4 = widths_[4] ? windows_.data() + 4 * kWindowWords : nullptr;
  const auto passes = [&](uint32_t v, size_t left) {
    v &= kWindowFold;
    return (w4 && left >= 4 && TestBit(w4, WindowHash(v))) ||
           (w3 && left >= 3 && TestBit(w3, WindowHash(v & kWidthMask[3]))) ||
           (w2 && left >= 2 && TestBit(w2, WindowHash(v & kWidthMask[2])));
  };
  size_t i = from;
  for (; i + 4 <= size; ++i) {
    uint32_t v;
    std::memcpy(&v, t + i, sizeof v);
    if (passes(v, 4)) return i;
  }
  for (; i + 2 <= size; ++i) {
    uint32_t v = 0;
    for (size_t k = 0; i + k < size && k < 4; ++k) v |= static_cast<uint32_t>(t[i + k]) << (8 * k);
    if (passes(v, size - i)) return i;
  }
  return size;
}

// The automaton runs from each start the filter passes for as many bytes as
// the longest needle has; without a hit, the state's depth tells where the
// text it still holds began, and the filter goes on from there.
size_t MultiMatcher::AutomatonEnd(const unsigned char* t, size_t from, size_t size) const {
  if (!windowed_) {
    uint32_t s = 0;
    for (size_t i = from; i < size; ++i) {
      s = next_[s + classOf_[t[i]]];
      if (s >= matchFrom_) return i + 1;
    }
    return npos;
  }
  size_t p = from;
  for (;;) {
    p = NextCandidate(t, p, size);
    if (p >= size) return npos;
    uint32_t s = 0;
    const size_t stop = std::min(size, p + longest_);
    size_t i = p;
    for (; i < stop; ++i) {
      s = next_[s + classOf_[t[i]]];
      if (s >= matchFrom_) return i + 1;
    }
    if (i == size) return npos;
    p = i - depth_[s / classCount_];
  }
}

}  // namespace kelto
