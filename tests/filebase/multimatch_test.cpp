// Multi-needle matcher: every answer checked against a plain byte-by-byte
// search, for hand-picked cases and for many random ones that exercise
// both the vector filter (few needles) and the automaton (more).
#include "filebase/multimatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace kelto::test {
namespace {

unsigned char Fold(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

bool SameAt(std::string_view text, size_t at, std::string_view needle) {
  if (at + needle.size() > text.size()) return false;
  for (size_t k = 0; k < needle.size(); ++k) {
    if (Fold(static_cast<unsigned char>(text[at + k])) != Fold(static_cast<unsigned char>(needle[k]))) return false;
  }
  return true;
}

using Match = std::pair<size_t, size_t>;  // needle, end

std::vector<Match> NaiveMatches(const std::vector<std::string_view>& needles, std::string_view text) {
  std::vector<Match> all;
  for (size_t n = 0; n < needles.size(); ++n) {
    if (needles[n].empty()) continue;
    for (size_t at = 0; at < text.size(); ++at) {
      if (SameAt(text, at, needles[n])) all.emplace_back(n, at + needles[n].size());
    }
  }
  return all;
}

size_t NaiveFirstEnd(const std::vector<std::string_view>& needles, std::string_view text) {
  size_t best = MultiMatcher::npos;
  for (const Match& m : NaiveMatches(needles, text)) best = std::min(best, m.second);
  return best;
}

// The plain search's first end among the occurrences that begin at or
// after `from`, out of all occurrences found once.
size_t FirstEndFrom(const std::vector<std::string_view>& needles, const std::vector<Match>& all, size_t from) {
  size_t best = MultiMatcher::npos;
  for (const Match& m : all) {
    if (m.second - needles[m.first].size() >= from) best = std::min(best, m.second);
  }
  return best;
}

// Compares both answers of the matcher with the plain search.
void ExpectLikeNaive(const std::vector<std::string_view>& needles, std::string_view text) {
  MultiMatcher matcher(needles);
  EXPECT_EQ(matcher.FindFirstEnd(text), NaiveFirstEnd(needles, text));
  std::vector<Match> got;
  matcher.ForEachMatch(text, [&](size_t needle, size_t end) { got.emplace_back(needle, end); });
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end(),
                             [](const Match& a, const Match& b) { return a.second < b.second; }));
  std::vector<Match> want = NaiveMatches(needles, text);
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

// n bytes drawn at random from the alphabet.
std::string Pick(std::mt19937& rnd, const std::string& alphabet, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += alphabet[rnd() % alphabet.size()];
  return s;
}

// The cursor's answers from positions that grow by 1 to `stride` bytes,
// against the plain search's.
void ExpectCursorLikeNaive(const std::vector<std::string_view>& needles, std::string_view text, std::mt19937& rnd,
                           size_t stride) {
  MultiMatcher matcher(needles);
  MultiMatcher::Cursor cursor(matcher, text);
  const std::vector<Match> all = NaiveMatches(needles, text);
  for (size_t from = 0; from <= text.size(); from += 1 + rnd() % stride) {
    ASSERT_EQ(cursor.NextEnd(from), FirstEndFrom(needles, all, from)) << "from " << from;
  }
}

std::string Describe(const std::vector<std::string_view>& needles, std::string_view text) {
  std::string d = "needles:";
  for (auto n : needles) d += " [" + std::string(n) + "]";
  return d + " text: [" + std::string(text) + "]";
}

TEST(MultiMatcher, TableAgainstPlainSearch) {
  const std::string longLine = std::string(100, 'x') + "Zebrafish" + std::string(40, 'y') + "KELTO";
  struct Case {
    std::vector<std::string_view> needles;
    std::string text;
  } cases[] = {
      {{"ZEBRAFISH"}, "GAMES.ZIP a zebrafish game"},
      {{"zebrafish"}, "GAMES.ZIP A ZEBRAFISH GAME"},
      {{"ZEBRAFISH"}, "GAMES.ZIP a zebrafis"},           // cut short at the end
      {{"ZQ"}, "ZQ000001.ZIP zq zQ Zq"},                   // several on one line
      {{"Q"}, "q"},                                        // one byte, whole text
      {{"Q"}, ""},
      {{"ABC"}, "AB"},                                     // text shorter than needle
      {{"@"}, "`@`"},                                      // 0x40 and 0x60 are no letters
      {{"`"}, "@`@"},
      {{"["}, "{[{"},
      {{"\xE9"}, "\xC9\xE9"},                              // bytes above 127 only as themselves
      {{"A.B"}, "a.b A-B"},
      {{"AAA"}, "aaaaa"},                                  // overlapping occurrences
      {{"MODEM", "DEM"}, "terminal modem program"},        // one inside another
      {{"HE", "SHE", "HIS", "HERS"}, "ushers and his hershey"},
      {{"UTIL", "UTIL"}, "util.zip"},                      // the same needle twice
      {{"", "DISK"}, "disk tools"},                        // the empty needle is never reported
      {{""}, "anything"},
      {{}, "anything"},
      {{"KELTO", "ZEBRAFISH", "NOTHERE"}, longLine},       // hits past the first 16-byte blocks
      {{"KELTO", "ZEBRAFISH", "NOTHERE", "XY"}, longLine},
      {{"A", "B", "C", "D", "E"}, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxe"},
      {{"LINE\nNEXT"}, "line\nnext"},                     // needles may hold any byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Describe(c.needles, c.text));
    ExpectLikeNaive(c.needles, c.text);
  }
}

TEST(MultiMatcher, RandomTextsAgainstPlainSearch) {
  // A small alphabet makes many occurrences, overlaps and shared prefixes.
  const std::string alphabet = "aAbBcC@`[{\xE1\xC1 \n";
  std::mt19937 rnd(4711);
  for (int round = 0; round < 400; ++round) {
    std::vector<std::string> owned;
    const size_t count = 1 + rnd() % (round % 2 ? MultiMatcher::kMaxFiltered : 20);  // both ways of searching
    for (size_t i = 0; i < count; ++i) owned.push_back(Pick(rnd, alphabet, 1 + rnd() % 5));
    std::vector<std::string_view> needles(owned.begin(), owned.end());
    const std::string text = Pick(rnd, alphabet, rnd() % 200);
    SCOPED_TRACE(Describe(needles, text));
    ExpectLikeNaive(needles, text);
  }
}

TEST(MultiMatcher, LongTextsWithRareHits) {
  // Mostly text without any needle, as in a file list, with an occurrence
  // placed at every offset around the vector blocks.
  const std::string filler = "Disk tools, a modem terminal and a text editor. ";
  for (size_t at = 0; at < 80; ++at) {
    std::string text;
    while (text.size() < 300) text += filler;
    text.insert(at, "zEbRaFiSh");
    for (size_t count : {1, 2, 4}) {
      std::vector<std::string_view> needles = {"ZEBRAFISH", "QUUX", "XYZZY", "PLUGH"};
      needles.resize(count);
      SCOPED_TRACE(Describe(needles, text));
      ExpectLikeNaive(needles, text);
    }
  }
}

// Few needles over texts of many vector blocks, a hit near every block
// edge and in the bytes left after the last whole block: asked from
// growing positions, as the file list reader asks.
TEST(MultiMatcher, FewNeedlesOverLongTextsFromGrowingPositions) {
  const std::string alphabet = "aAbBcCxyz \n";
  std::mt19937 rnd(2718);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> owned;
    const size_t count = 1 + rnd() % MultiMatcher::kMaxFiltered;
    for (size_t i = 0; i < count; ++i) owned.push_back(Pick(rnd, alphabet, 1 + rnd() % (round % 2 ? 4 : 40)));
    std::vector<std::string_view> needles(owned.begin(), owned.end());
    std::string text = Pick(rnd, alphabet, rnd() % 700);
    // Rarely a needle in the random bytes: a few placed across the blocks.
    for (int k = 0; k < 3 && !text.empty(); ++k) {
      const size_t at = (rnd() % 2 ? 32 * (rnd() % 22) + rnd() % 3 - 1 : text.size() - rnd() % 40) % text.size();
      text.insert(at, owned[rnd() % owned.size()]);
    }
    SCOPED_TRACE(Describe(needles, text));
    ASSERT_NO_FATAL_FAILURE(ExpectCursorLikeNaive(needles, text, rnd, 29));
  }
}

// Many needles of two bytes and more, as many requests give them: the
// window filter in front of the automaton passes over the text and the
// automaton confirms. Checked from every position against the plain
// search, with a small alphabet (many near hits, shared prefixes, needles
// inside needles, windows of 2, 3 and 4 bytes side by side) and with
// needles up to 30 bytes long.
TEST(MultiMatcher, ManyNeedlesFilteredAgainstPlainSearch) {
  const std::string alphabet = "aAbBcC@`[{\xE1\xC1 \n";
  std::mt19937 rnd(1407);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> owned;
    const size_t count = MultiMatcher::kMaxFiltered + 1 + rnd() % (round % 3 ? 30 : 200);
    const size_t longest = round % 4 == 0 ? 30 : 6;
    for (size_t i = 0; i < count; ++i) owned.push_back(Pick(rnd, alphabet, 2 + rnd() % (longest - 1)));
    std::vector<std::string_view> needles(owned.begin(), owned.end());
    const std::string text = Pick(rnd, alphabet, rnd() % 300);
    SCOPED_TRACE(Describe(needles, text));
    ASSERT_NO_FATAL_FAILURE(ExpectCursorLikeNaive(needles, text, rnd, 7));
  }
}

// A thousand made-up words over a long file-list-like text in which a few
// of them stand, in any case and at every offset around the windows.
TEST(MultiMatcher, AThousandWordsOverALongText) {
  std::mt19937 rnd(99);
  std::vector<std::string> owned;
  while (owned.size() < 1000) {
    std::string w;
    for (int k = 0; k < 3; ++k) w += {"bcdfghjklmnpqrstvwxz"[rnd() % 20], "aeiou"[rnd() % 5]};
    owned.push_back(w);
  }
  owned.push_back("ZQ");
  std::vector<std::string_view> needles(owned.begin(), owned.end());
  MultiMatcher matcher(needles);
  const std::string filler = "UTIL0001.ZIP Disk tools, a modem terminal and a text editor.\r\n";
  for (size_t at = 0; at < 70; at += 9) {
    std::string text;
    while (text.size() < 3000) text += filler;
    text.insert(at + 1500, rnd() % 2 ? owned[rnd() % 1000] : "zQ");
    MultiMatcher::Cursor cursor(matcher, text);
    const std::vector<Match> all = NaiveMatches(needles, text);
    ASSERT_FALSE(all.empty());
    for (size_t from : {size_t{0}, size_t{1499}, at + 1500, at + 1501, text.size() - 3}) {
      EXPECT_EQ(cursor.NextEnd(from), FirstEndFrom(needles, all, from)) << at << " " << from;
    }
  }
}

TEST(MultiMatcher, CursorFromGrowingPositions) {
  // From every position on, as a reader that goes from line to line asks.
  const std::string text = "UTIL.ZIP disk util\nMODEM.ARJ modem driver\nGAME.ZIP no hit here\nutil modem";
  for (std::vector<std::string_view> needles :
       {std::vector<std::string_view>{"UTIL"}, {"UTIL", "MODEM"}, {"MODEM", "UTIL", "ZIP"},
        {"A", "B", "C", "D", "E", "F", "G", "H", "I"}}) {
    MultiMatcher matcher(needles);
    MultiMatcher::Cursor cursor(matcher, text);
    for (size_t from = 0; from <= text.size() + 1; ++from) {
      SCOPED_TRACE(Describe(needles, text) + " from " + std::to_string(from));
      const std::string_view rest = from <= text.size() ? std::string_view(text).substr(from) : "";
      const size_t want = NaiveFirstEnd(needles, rest);
      EXPECT_EQ(cursor.NextEnd(from), want == MultiMatcher::npos ? want : want + from);
    }
  }
}

}  // namespace
}  // namespace kelto::test
