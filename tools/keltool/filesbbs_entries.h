// The entries of a FILES.BBS as the BBS's file-base compiler takes them:
// the name field, and the description with its continuation lines joined
// and its download counter and "/t" "/b" taken out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace keltool {

constexpr size_t kLongestJoinedDescription = 1023;

struct CompilerEntry {
  std::string nameField;    // as listed: may hold a directory, may be a wildcard
  std::string description;  // at most 1023 characters
  uint32_t counter = 0;     // the download counter the line gave
  uint16_t flags = 0;       // 0x40 (a counter), 0x10 ("/t"), 0x20 ("/b")
};

// The entries of a list's text (DOS text: CRs dropped, Ctrl-Z ends it). An
// entry line begins with an ASCII letter or digit; a line indented by
// blanks or tabs whose first other character is "|" or "+" continues the
// entry before it: the marker is dropped and the rest appended after one
// blank (none when it begins with one), unless it would take the
// description past 1023 characters. Every other line ends the entry.
std::vector<CompilerEntry> ParseCompilerEntries(std::string_view text);

}  // namespace keltool
