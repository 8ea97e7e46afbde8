// Area selection patterns. The matcher is written here rather than taken
// from fnmatch(3) so that the locale cannot change it: it follows fnmatch
// with FNM_CASEFOLD and no other flag, folding only the ASCII letters.
#include "filebase/patterns.h"

#include <string_view>

#include "common/text.h"

namespace kelto {
namespace {

constexpr size_t kMaxPatternLength = 10;
constexpr size_t kNone = std::string_view::npos;

// The other case of an ASCII letter; any other byte is itself.
unsigned char OtherCase(unsigned char c) {
  if (IsAsciiUpper(c)) return static_cast<unsigned char>(c + 32);
  if (IsAsciiLower(c)) return static_cast<unsigned char>(c - 32);
  return c;
}

bool SameFolded(unsigned char a, unsigned char b) { return a == b || OtherCase(a) == b; }

// Whether c is in the named character class, ASCII only; an unknown class
// holds nothing.
bool InClass(std::string_view name, unsigned char c) {
  if (name == "alpha") return IsAsciiAlpha(c);
  if (name == "digit") return IsAsciiDigit(c);
  if (name == "alnum") return IsAsciiAlnum(c);
  if (name == "upper") return IsAsciiUpper(c);
  if (name == "lower") return IsAsciiLower(c);
  if (name == "space") return IsAsciiSpace(c);
  if (name == "blank") return c == ' ' || c == '\t';
  if (name == "cntrl") return c < 32 || c == 127;
  if (name == "print") return c >= 32 && c < 127;
  if (name == "graph") return c > 32 && c < 127;
  if (name == "punct") return c > 32 && c < 127 && !IsAsciiAlnum(c);
  if (name == "xdigit") return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  return false;
}

// Reads a bracket expression whose "[" stands just before pat[i] and tests
// the name character c against it (c or its other case). Returns the index
// after the closing "]", or kNone when the expression is not closed, in
// which case the "[" is an ordinary character.
size_t MatchBracket(std::string_view pat, size_t i, unsigned char c, bool* matched) {
  const unsigned char alt = OtherCase(c);
  bool negate = false;
  if (i < pat.size() && (pat[i] == '!' || pat[i] == '^')) {
    negate = true;
    ++i;
  }
  bool found = false;
  bool first = true;
  for (;;) {
    if (i >= pat.size()) return kNone;
    unsigned char lo = static_cast<unsigned char>(pat[i]);
    if (lo == ']' && !first) break;
    first = false;

    // "[:class:]", "[.c.]" and "[=c=]"; the last two stand for the one
    // character c (the only collating elements there are here).
    if (lo == '[' && i + 1 < pat.size() && (pat[i + 1] == ':' || pat[i + 1] == '.' || pat[i + 1] == '=')) {
      const char kind = pat[i + 1];
      const char closing[3] = {kind, ']', 0};
      size_t close = pat.find(closing, i + 2);
      if (close != kNone) {
        std::string_view inner = pat.substr(i + 2, close - (i + 2));
        if (kind == ':') {
          found = found || InClass(inner, c) || InClass(inner, alt);
          i = close + 2;
          continue;
        }
        i = close + 2;
        if (inner.size() != 1) continue;  // no multi-character elements
        lo = static_cast<unsigned char>(inner[0]);
        // fall through to the range test with this character as its start
      } else {
        ++i;  // a lone "[" inside a bracket is an ordinary member
      }
    } else if (lo == '\\' && i + 1 < pat.size()) {
      lo = static_cast<unsigned char>(pat[i + 1]);
      i += 2;
    } else {
      ++i;
    }

    unsigned char hi = lo;
    if (i + 1 < pat.size() && pat[i] == '-' && pat[i + 1] != ']') {
      size_t j = i + 1;
      if (pat[j] == '\\' && j + 1 < pat.size()) ++j;
      hi = static_cast<unsigned char>(pat[j]);
      i = j + 1;
    }
    if ((c >= lo && c <= hi) || (alt >= lo && alt <= hi)) found = true;
  }
  *matched = found != negate;
  return i + 1;
}

// fnmatch(pat, name, FNM_CASEFOLD) with ASCII folding. Every element but
// "*" takes exactly one character, so one remembered star is enough for
// backtracking.
bool MatchPattern(std::string_view pat, std::string_view name) {
  size_t p = 0;
  size_t s = 0;
  size_t starPat = kNone;
  size_t starName = 0;
  while (s < name.size()) {
    if (p < pat.size()) {
      const unsigned char pc = static_cast<unsigned char>(pat[p]);
      const unsigned char c = static_cast<unsigned char>(name[s]);
      if (pc == '*') {
        starPat = ++p;
        starName = s;
        continue;
      }
      bool ok = false;
      size_t next = p + 1;
      if (pc == '?') {
        ok = true;
      } else if (pc == '[') {
        size_t end = MatchBracket(pat, p + 1, c, &ok);
        if (end == kNone) {
          ok = c == '[';
        } else {
          next = end;
        }
      } else if (pc == '\\') {
        // A backslash at the end of the pattern matches nothing.
        ok = p + 1 < pat.size() && SameFolded(static_cast<unsigned char>(pat[p + 1]), c);
        next = p + 2;
      } else {
        ok = SameFolded(pc, c);
      }
      if (ok) {
        p = next;
        ++s;
        continue;
      }
    }
    if (starPat == kNone) return false;
    p = starPat;
    s = ++starName;
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

}  // namespace

// Patterns longer than 10 characters are cut to their first 10 and the rest
// up to the next comma is passed over: a long pattern never turns its tail
// into a pattern of its own.
bool IsAreaSelected(std::string_view areapatterns, const FileArea& area) {
  bool selected = false;
  size_t p = 0;
  while (p < areapatterns.size()) {
    bool negative = false;
    if (areapatterns[p] == '!') {
      negative = true;
      if (++p == areapatterns.size()) break;  // a "!" at the end of the list has no effect
    }
    size_t end = areapatterns.find(',', p);
    if (end == kNone) end = areapatterns.size();
    std::string_view pattern = areapatterns.substr(p, end - p).substr(0, kMaxPatternLength);
    if (MatchPattern(pattern, area.name)) selected = !negative;
    p = end + 1;
  }
  return selected;
}

}  // namespace kelto
