// The multi-needle matcher on needles and text of any bytes (a request's
// terms and a file list's lines): its answers must be those of a plain
// byte-by-byte search. The input is needles, each ended by a 0x00 byte,
// then the text; the first byte picks how many needles are read at most.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "filebase/multimatch.h"

namespace {

unsigned char Fold(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

bool At(std::string_view text, size_t at, std::string_view needle) {
  if (at + needle.size() > text.size()) return false;
  for (size_t k = 0; k < needle.size(); ++k) {
    if (Fold(static_cast<unsigned char>(text[at + k])) != Fold(static_cast<unsigned char>(needle[k]))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t most = 1 + data[0] % 24;  // both ways of searching
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string_view> needles;
  while (needles.size() < most) {
    const size_t nul = rest.find('\0');
    if (nul == std::string_view::npos) break;
    needles.push_back(rest.substr(0, std::min<size_t>(nul, 40)));
    rest.remove_prefix(nul + 1);
  }
  const std::string_view text = rest;

  kelto::MultiMatcher matcher(needles);
  size_t count = 0;
  size_t firstEnd = kelto::MultiMatcher::npos;
  for (size_t n = 0; n < needles.size(); ++n) {
    if (needles[n].empty()) continue;
    for (size_t at = 0; at < text.size(); ++at) {
      if (!At(text, at, needles[n])) continue;
      ++count;
      firstEnd = std::min(firstEnd, at + needles[n].size());
    }
  }
  if (matcher.FindFirstEnd(text) != firstEnd) __builtin_trap();
  size_t reported = 0;
  matcher.ForEachMatch(text, [&](size_t n, size_t end) {
    if (n >= needles.size() || end < needles[n].size() || !At(text, end - needles[n].size(), needles[n])) {
      __builtin_trap();
    }
    ++reported;
  });
  if (reported != count) __builtin_trap();
  // From every later position the cursor agrees with a search of the rest.
  kelto::MultiMatcher::Cursor cursor(matcher, text);
  for (size_t from = 0; from < text.size(); from += 1 + from / 8) {
    const size_t want = kelto::MultiMatcher(needles).FindFirstEnd(text.substr(from));
    const size_t got = cursor.NextEnd(from);
    if (got != (want == kelto::MultiMatcher::npos ? want : want + from)) __builtin_trap();
  }
  return 0;
}
