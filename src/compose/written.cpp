/*
 * Keeps one run's messages apart by their write stamps and gathers the tags of the echo areas
 * written to. DistinctStamp remembers a key for every stamp it returns, so a later message with
 * the same key gets a later stamp.
 */
#include "compose/written.h"

#include <algorithm>
#include <cstdint>


namespace kelto {
namespace {

// DOS times count seconds in twos, so a step of 1 could give the same stamp again.
constexpr int64_t kDosStampStep = 2;  // seconds

std::string Folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view FirstWord(std::string_view s) {
  // On an empty or all-blank text the search gives npos; min turns that into the size, leaving an
  // empty word.
  const size_t start = std::min(s.size(), s.find_first_not_of(' '));
  s.remove_prefix(start);
  return s.substr(0, s.find(' '));
}

std::string Key(std::string_view area, const MessageHeader& h, DosStamp written) {
  std::string key(area);
  for (std::string_view part : {FirstWord(h.from), FirstWord(h.to), std::string_view(h.subject)}) {
    // The NUL between fields keeps "ab", "c" distinct from "a", "bc".
    key.append(1, '\0').append(Folded(part));
  }
  key.append(1, '\0').append(std::to_string(written.date)).append(1, ':').append(std::to_string(written.time));
  return key;
}

}  // namespace

DosStamp WrittenMessages::DistinctStamp(std::string_view area, const MessageHeader& h) {
  DosStamp stamp = h.written;
  int64_t t = DosToTime(stamp.date, stamp.time);
  // Each key taken rules out one stamp: this ends within keys_.size() steps.
  while (!keys_.insert(Key(area, h, stamp)).second) {
    t += kDosStampStep;
    stamp = TimeToDos(static_cast<int32_t>(t));
  }
  return stamp;
}

std::string EchoTag(std::string_view echotag, std::string_view name, std::string_view path) {
  if (!echotag.empty()) return std::string(echotag);
  if (!name.empty()) return std::string(name);
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  // Trailing separators are already gone, so "C:\MSG\GENERAL\" gives "GENERAL", not an empty tag.
  const size_t slash = path.find_last_of("/\\:");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

void WrittenMessages::WroteEchoArea(std::string_view tag) {
  if (std::find(tags_.begin(), tags_.end(), tag) == tags_.end()) tags_.emplace_back(tag);
}

}  // namespace kelto
