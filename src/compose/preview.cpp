#include "compose/preview.h"

#include "compose/message.h"

namespace kelto {
namespace {

// A message text as console lines: every CR a line end, the text CP437.
std::string ConsoleText(std::string_view text, Charset charset) {
  std::string out = charset == Charset::kUtf8 ? Utf8TextToCp437(text) : std::string(text);
  for (char& c : out) {
    if (c == '\r') c = '\n';
  }
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

}  // namespace

void ShowPlannedMessage(const PlannedMessage& m, const Preview& preview, Charset charset, Reporter& reporter) {
  const MessageHeader& h = m.header;
  reporter.Out("■ Would post in %s\n", m.area.c_str());
  reporter.Out("    From    : %s\n", h.from.c_str());
  reporter.Out("    To      : %s\n", h.to.c_str());
  reporter.Out("    Subject : %s\n", h.subject.c_str());
  reporter.Out("    Parts   : %zu\n", m.parts.size());
  if (!preview.verbose) return;
  for (size_t k = 0; k < m.parts.size(); ++k) {
    const std::string subject = PartSubject(h.subject, k + 1, m.parts.size());
    reporter.Out("──── Part %zu of %zu: %s\n", k + 1, m.parts.size(), subject.c_str());
    reporter.Console(LineKind::kInfo, ConsoleText(m.parts[k], charset));
  }
  reporter.Out("──── End of message\n");
}

}  // namespace kelto
