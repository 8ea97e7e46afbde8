/*
 * Finds the address to reply to by trying the MSGID, then the Origin line, then the stored header,
 * and stops at the first with a net or node other than 0. Both text sources go through
 * ParseNetAddress, whose small takers eat what they match from the front of a view. A source that
 * is absent, malformed or zero yields nothing, which moves the search on.
 */
#include "compose/requester.h"

#include <string>

namespace kelto {
namespace {

constexpr int kMaxAddressNumber = 32767;  // the numbers are signed 16-bit

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Takes a number of 1..5 digits from the front of *s.
bool TakeNumber(std::string_view* s, int16_t* value) {
  size_t n = 0;
  int v = 0;
  while (n < s->size() && n < 6 && IsDigit((*s)[n])) v = v * 10 + ((*s)[n++] - '0');
  // The loop reads up to six digits so that a sixth is noticed and refused here: 123456 stops with
  // n at 6, while 32768 fails on its value.
  if (n == 0 || n > 5 || v > kMaxAddressNumber) return false;
  *value = static_cast<int16_t>(v);
  s->remove_prefix(n);
  return true;
}

bool TakeChar(std::string_view* s, char c) {
  if (s->empty() || s->front() != c) return false;
  s->remove_prefix(1);
  return true;
}

bool IsUsable(const NetAddress& a) { return a.net != 0 || a.node != 0; }

std::optional<NetAddress> Completed(std::optional<NetAddress> a, int16_t ownZone) {
  if (!a || !IsUsable(*a)) return std::nullopt;
  if (a->zone == 0) a->zone = ownZone;
  return a;
}

// The address of the request's first MSGID item: its first word.
std::optional<NetAddress> MsgIdAddress(std::string_view control) {
  constexpr std::string_view kTag = "\x01MSGID:";
  size_t at = control.find(kTag);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = control.substr(at + kTag.size());
  // The item ends at the next \x01; without this cut an item holding no blank would run into its
  // neighbour.
  rest = rest.substr(0, rest.find('\x01'));
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return ParseNetAddress(rest.substr(0, rest.find(' ')));
}

// The last address in the text's last Origin line (" * Origin: name
// (2:250/2.3)"), taken word by word between blanks and brackets.
std::optional<NetAddress> OriginLineAddress(std::string_view text) {
  constexpr std::string_view kTag = " * Origin: ";
  size_t at = text.rfind(kTag);
  // Only at the start of a line.
  while (at != std::string_view::npos && at != 0 && text[at - 1] != '\r' && text[at - 1] != '\n') {
    // Searching from one before the last hit moves left each time, so the loop ends; the loop's
    // test for 0 keeps at - 1 from wrapping.
    at = text.rfind(kTag, at - 1);
  }
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view line = text.substr(at + kTag.size());
  line = line.substr(0, line.find_first_of("\r\n"));
  std::optional<NetAddress> last;
  constexpr std::string_view kBreaks = " \t()[],";
  size_t pos = 0;
  while (pos < line.size()) {
    size_t end = line.find_first_of(kBreaks, pos);
    if (end == std::string_view::npos) end = line.size();
    // Later hits replace earlier ones: "Node 1/2 (2:250/2.3)" gives 1/2 first, then returns
    // 2:250/2.3. Empty words between adjacent breaks do not parse and change nothing.
    if (std::optional<NetAddress> a = ParseNetAddress(line.substr(pos, end - pos))) last = a;
    pos = end + 1;
  }
  return last;
}

}  // namespace

std::optional<NetAddress> ParseNetAddress(std::string_view s) {
  if (size_t hash = s.find('#'); hash != std::string_view::npos) s.remove_prefix(hash + 1);
  if (size_t at = s.find('@'); at != std::string_view::npos) s = s.substr(0, at);
  NetAddress a;
  int16_t first = 0;
  if (!TakeNumber(&s, &first)) return std::nullopt;
  if (TakeChar(&s, ':')) {
    a.zone = first;
    if (!TakeNumber(&s, &a.net)) return std::nullopt;
  } else {
    a.net = first;
  }
  if (!TakeChar(&s, '/') || !TakeNumber(&s, &a.node)) return std::nullopt;
  if (TakeChar(&s, '.') && !TakeNumber(&s, &a.point)) return std::nullopt;
  if (!s.empty()) return std::nullopt;
  return a;
}

std::optional<NetAddress> RequesterAddress(const StoredMessage& request, int16_t ownZone) {
  if (auto a = Completed(MsgIdAddress(request.control), ownZone)) return a;
  if (auto a = Completed(OriginLineAddress(request.text), ownZone)) return a;
  return Completed(request.header.orig, ownZone);
}

}  // namespace kelto
