#include "msgbase/control.h"

namespace kelto {
namespace {

constexpr std::string_view kAreaTag = "AREA:";

bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\x8d'; }

// Walks the leading control lines of a body into *ctrl (stored form); where
// the walk stopped. *any tells whether there was a control line.
size_t WalkControl(std::string_view body, std::string* ctrl, bool* any) {
  size_t pos = 0;
  while (pos < body.size() && IsLineEnd(body[pos])) ++pos;
  *any = false;
  while (pos < body.size() && (body[pos] == '\x01' || body.substr(pos, kAreaTag.size()) == kAreaTag)) {
    if (body[pos] == '\x01') ++pos;
    size_t end = pos;
    while (end < body.size() && !IsLineEnd(body[end]) && body[end] != '\0') ++end;
    if (end > pos) {
      *ctrl += '\x01';
      ctrl->append(body.substr(pos, end - pos));
    }
    *any = true;
    pos = end;
    // One line end: CR, LF, CR LF, and any soft CRs with them.
    if (pos < body.size() && body[pos] == '\r') ++pos;
    if (pos < body.size() && body[pos] == '\n') ++pos;
    while (pos < body.size() && body[pos] == '\x8d') ++pos;
  }
  return pos;
}

}  // namespace

std::string ControlToLines(std::string_view stored) {
  std::string out;
  size_t pos = 0;
  while (pos < stored.size()) {
    if (stored[pos] != '\x01') {
      ++pos;  // bytes before the first 0x01 are not an item
      continue;
    }
    size_t end = stored.find('\x01', pos + 1);
    if (end == std::string_view::npos) end = stored.size();
    std::string_view item = stored.substr(pos + 1, end - pos - 1);
    if (!item.empty()) {
      if (item.substr(0, 5) != "AREA:") out += '\x01';
      out.append(item);
      out += '\r';
    }
    pos = end;
  }
  return out;
}

std::string SplitControl(std::string_view body, size_t* textStart) {
  std::string ctrl;
  bool any = false;
  size_t pos = WalkControl(body, &ctrl, &any);
  *textStart = any ? pos : 0;
  return ctrl;
}

// The walk decides on each byte it passes and looks at most "AREA:" far
// beyond where it stops; when that lies inside the head, more bytes after
// it change nothing.
bool ControlEndsWithin(std::string_view head) {
  std::string ctrl;
  bool any = false;
  return WalkControl(head, &ctrl, &any) + kAreaTag.size() <= head.size();
}

bool FindControlItem(std::string_view stored, std::string_view name, std::string* value) {
  size_t pos = 0;
  while ((pos = stored.find('\x01', pos)) != std::string_view::npos) {
    ++pos;
    size_t end = stored.find('\x01', pos);
    if (end == std::string_view::npos) end = stored.size();
    std::string_view item = stored.substr(pos, end - pos);
    if (item.size() > name.size() && item.substr(0, name.size()) == name &&
        (item[name.size()] == ' ' || item[name.size()] == ':')) {
      size_t v = name.size() + 1;
      while (v < item.size() && item[v] == ' ') ++v;
      value->assign(item.substr(v));
      return true;
    }
    pos = end;
  }
  return false;
}

}  // namespace kelto
