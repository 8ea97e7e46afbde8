/*
 * Splits the text of a file list into entries, one line at a time. A line that begins with a
 * letter or digit goes through EntryOf, which cuts off the name and then takes counters and
 * switches from the front of the rest until neither matches. A continuation line is joined to the
 * last entry, which is allowed only while inEntry is set. The Take functions shorten the caller's
 * view only when they succeed, so a failed attempt leaves the text for the next one.
 */
#include "keltool/filesbbs_entries.h"

#include "common/text.h"

namespace keltool {
namespace {

using kelto::IsAsciiAlnum;

constexpr char kCtrlZ = 26;

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

std::string_view SkipBlanks(std::string_view s) {
  while (!s.empty() && IsBlankOrTab(s.front())) s.remove_prefix(1);
  return s;
}

// A download counter at the start: "[12]", "(12)" or "<12>", digits and
// blanks inside (a blank counter counts 0). Takes it out of *text.
bool TakeCounter(std::string_view* text, uint32_t* value) {
  if (text->empty()) return false;
  const char open = text->front();
  const char close = open == '[' ? ']' : open == '(' ? ')' : open == '<' ? '>' : '\0';
  if (close == '\0') return false;
  uint64_t n = 0;
  size_t i = 1;
  // Blanks are skipped wherever they stand, so "[1 2]" counts 12; any other character, a tab
  // included, makes the bracket part of the description.
  for (; i < text->size() && (*text)[i] != close; ++i) {
    const char c = (*text)[i];
    if (c >= '0' && c <= '9') {
      n = n * 10 + static_cast<uint64_t>(c - '0');
      // Capping after each digit keeps the 64-bit sum from overflowing however long the number is:
      // "[99999999999]" gives 4294967295.
      if (n > UINT32_MAX) n = UINT32_MAX;
    } else if (c != ' ') {
      return false;
    }
  }
  if (i == text->size()) return false;
  *value = static_cast<uint32_t>(n);
  text->remove_prefix(i + 1);
  return true;
}

// "/t" or "/b" standing as a word at the start; takes it out of *text.
bool TakeSwitch(std::string_view* text, uint16_t* flags) {
  if (text->size() < 2 || (*text)[0] != '/') return false;
  // Without this check a description such as "/text" would lose its first two characters.
  if (text->size() > 2 && !IsBlankOrTab((*text)[2])) return false;
  // Setting bit 0x20 turns an upper-case letter into lower case, so "/T" counts as "/t".
  const char c = static_cast<char>((*text)[1] | 0x20);
  if (c == 't') {
    *flags |= 0x10;
  } else if (c == 'b') {
    *flags |= 0x20;
  } else {
    return false;
  }
  text->remove_prefix(2);
  return true;
}

CompilerEntry EntryOf(std::string_view line) {
  CompilerEntry e;
  size_t nameEnd = 0;
  while (nameEnd < line.size() && !IsBlankOrTab(line[nameEnd])) ++nameEnd;
  e.nameField = line.substr(0, nameEnd);
  std::string_view rest = SkipBlanks(line.substr(nameEnd));
  // Counters and switches may come in any order and be repeated, the last counter winning. "A.ZIP
  // [12] /t Tool" gives counter 12, flags 0x50 and the description "Tool".
  for (;;) {
    if (TakeCounter(&rest, &e.counter)) {
      e.flags |= 0x40;
    } else if (!TakeSwitch(&rest, &e.flags)) {
      break;
    }
    rest = SkipBlanks(rest);
  }
  e.description = rest.substr(0, kLongestJoinedDescription);
  return e;
}

// The text of a continuation line after its marker, or false for a line
// that is none.
bool ContinuationText(std::string_view line, std::string_view* text) {
  if (line.empty() || !IsBlankOrTab(line.front())) return false;
  line = SkipBlanks(line);
  if (line.empty() || (line.front() != '|' && line.front() != '+')) return false;
  *text = line.substr(1);
  return true;
}

void Join(CompilerEntry* e, std::string_view text) {
  const bool blank = !text.empty() && text.front() == ' ';
  const size_t added = text.size() + (blank ? 0 : 1);
  // A continuation that does not fit is dropped whole, not cut: at 1020 characters "abc" would
  // need 4 more with its blank and is left out, while a later, shorter one may still fit.
  if (e->description.size() + added > kLongestJoinedDescription) return;
  if (!blank) e->description += ' ';
  e->description.append(text);
}

}  // namespace

std::vector<CompilerEntry> ParseCompilerEntries(std::string_view text) {
  text = text.substr(0, text.find(kCtrlZ));
  std::vector<CompilerEntry> entries;
  bool inEntry = false;
  std::string line;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    line.clear();
    for (char c : text.substr(pos, end - pos)) {
      if (c != '\r') line += c;
    }
    pos = end + 1;
    std::string_view more;
    if (inEntry && ContinuationText(line, &more)) {
      Join(&entries.back(), more);
    } else if (!line.empty() && IsAsciiAlnum(static_cast<unsigned char>(line.front()))) {
      entries.push_back(EntryOf(line));
      inEntry = true;
    } else {
      inEntry = false;
    }
  }
  return entries;
}

}  // namespace keltool
