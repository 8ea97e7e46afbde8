// Finds several needles in a text at once, without regard to ASCII letter
// case: a-z match A-Z, every other byte matches only itself.
//
// A few needles are looked for one by one with a vector filter on two rare
// bytes of each; more are matched together by an Aho-Corasick automaton
// over classes of case-folded bytes. In front of the automaton a filter of
// hashed windows (the first 2, 3 or 4 bytes of every needle) passes over
// the text without a dependent load per byte; the automaton confirms from
// each start the filter lets through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelto {

class MultiMatcher {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  // Needles are numbered in the order given, duplicates included. An empty
  // needle is never reported (it would be in every text): callers that
  // accept one handle it themselves. The automaton takes about
  // 4 bytes x (the needles' total length) x (their distinct bytes).
  explicit MultiMatcher(const std::vector<std::string_view>& needles);

  size_t size() const { return needleIds_.size(); }

  // Up to this many needles are looked for one by one with the vector
  // filter; beyond, the automaton's single pass is faster.
  static constexpr size_t kMaxFiltered = 8;

  // Successive searches in one text from positions that only grow, as a
  // reader that skips from hit to hit makes them. What each needle's own
  // search found is kept, so no needle looks at a byte twice.
  class Cursor {
   public:
    Cursor(const MultiMatcher& matcher, std::string_view text);
    // The end (one past the last byte) of the occurrence that ends first
    // among those that begin at or after `from`; npos when there is none.
    // `from` must not be less than in the call before.
    size_t NextEnd(size_t from);

   private:
    static constexpr size_t kUnknown = npos - 1;
    const MultiMatcher& m_;
    std::string_view text_;
    size_t start_[kMaxFiltered];  // per filtered needle: its next start, npos, or kUnknown
  };

  // The end of the occurrence that ends first, or npos when no needle
  // occurs in text.
  size_t FindFirstEnd(std::string_view text) const { return Cursor(*this, text).NextEnd(0); }

  // Calls report(needle, end) for every occurrence of every needle, in
  // order of end; occurrences that end at the same byte in no fixed order.
  template <typename Report>
  void ForEachMatch(std::string_view text, Report&& report) const {
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    uint32_t s = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      s = next_[s + classOf_[t[i]]];
      if (s < matchFrom_) continue;
      for (uint32_t state = s / classCount_; state != kNoState; state = dictLink_[state]) {
        for (uint32_t k = outputStart_[state]; k < outputStart_[state + 1]; ++k) report(outputs_[k], i + 1);
      }
    }
  }

 private:
  static constexpr uint32_t kNoState = UINT32_MAX;

  // A needle for the vector filter: its bytes as lower-case letters, the
  // bit that folds a text byte to them (0x20 for letters, else 0), and the
  // two rarest positions.
  struct Needle {
    std::string lower;
    std::string fold;
    size_t rare1 = 0;
    size_t rare2 = 0;
  };
  static Needle MakeNeedle(std::string_view bytes);
  // wide: with the processor's 32-byte vectors (AVX2).
  static size_t FindOne(const Needle& n, const unsigned char* t, size_t size, bool wide);
  void BuildAutomaton(const std::vector<std::string_view>& needles);
  void AssignClasses(const std::vector<std::string_view>& needles);
  struct Trie;
  Trie BuildTrie(const std::vector<std::string_view>& needles) const;
  void LinkFailures(Trie& trie) const;
  void Flatten(Trie& trie);
  void BuildWindowFilter(const std::vector<std::string_view>& needles);
  // The automaton's answer for Cursor::NextEnd from `from`, through the
  // window filter when there is one.
  size_t AutomatonEnd(const unsigned char* t, size_t from, size_t size) const;
  size_t NextCandidate(const unsigned char* t, size_t from, size_t size) const;

  std::vector<Needle> needles_;  // empty needles left out
  std::vector<size_t> needleIds_;
  bool useAutomaton_ = false;
  bool wide_ = false;  // the processor has AVX2

  uint8_t classOf_[256] = {};
  uint32_t classCount_ = 1;
  std::vector<uint32_t> next_;  // state x class -> state x classCount_
  uint32_t matchFrom_ = UINT32_MAX;  // states from here on (times classCount_) end a needle
  std::vector<uint32_t> dictLink_;   // the next shorter suffix state that ends a needle
  std::vector<uint32_t> outputStart_;
  std::vector<uint32_t> outputs_;  // needle numbers ending at each state
  std::vector<uint8_t> depth_;     // per state: the length of the text it stands for, at most 255

  // The window filter: for each window width (2, 3, 4) that some needle's
  // first bytes give, a bit per hash of those bytes folded with 0xDF (a
  // coarser fold than the automaton's, so it lets through every start that
  // may match). Off for one-byte needles and for needles too many for it.
  static constexpr unsigned kWindowHashBits = 16;
  static constexpr size_t kWindowWords = (size_t{1} << kWindowHashBits) / 64;
  bool windowed_ = false;
  bool widths_[5] = {};
  std::vector<uint64_t> windows_;  // kWindowWords per width, 2 to 4
  size_t longest_ = 0;             // the longest needle's length
};

}  // namespace kelto
