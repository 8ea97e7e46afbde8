// Cutting a long line at a blank, for the message texts (column 77) and the
// listings' description column (57).
#pragma once

#include <cstddef>
#include <string_view>

namespace kelto {

// How far below the column a blank may still take the cut.
constexpr size_t kSplitReach = 11;

struct LineCut {
  std::string_view kept;  // what stays in the line, a blank at the cut included
  std::string_view rest;  // everything after the cut
};

// A line not longer than column stays whole, with an empty rest. A longer
// one is cut after the highest blank or tab at positions column down to
// column - 11 (counted from 0), or after position column when none of them
// holds one; a blank 12 positions before the column does not serve.
inline LineCut SplitAtBlank(std::string_view line, size_t column) {
  if (line.size() <= column) return {line, {}};
  size_t cut = column;
  for (size_t p = column + 1; p-- > 0 && p + kSplitReach >= column;) {
    if (line[p] == ' ' || line[p] == '\t') {
      cut = p;
      break;
    }
  }
  return {line.substr(0, cut + 1), line.substr(cut + 1)};
}

}  // namespace kelto
