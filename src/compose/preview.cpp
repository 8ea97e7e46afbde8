/*
 * Prints a planned message's header fields and part count and, when verbose, every part under a
 * rule line with its own subject. It writes to the reporter alone and leaves the message as it is.
 */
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
  // Ends an unfinished last line so that the next rule line starts in the first column; an empty
  // text stays empty.
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

}  // namespace

void ShowPlannedMessage(const PlannedMessage& m, const Preview& preview, Charset charset, Reporter& reporter) {
  const MessageHeader& h = m.header;
  reporter.Say(LineKind::kResult, "■ Would post in %s\n", m.area.c_str());
  reporter.Say(LineKind::kResult, "    From    : %s\n", h.from.c_str());
  reporter.Say(LineKind::kResult, "    To      : %s\n", h.to.c_str());
  reporter.Say(LineKind::kResult, "    Subject : %s\n", h.subject.c_str());
  reporter.Say(LineKind::kResult, "    Parts   : %zu\n", m.parts.size());
  if (!preview.verbose) return;
  for (size_t k = 0; k < m.parts.size(); ++k) {
    // Parts count from 1: k = 1 of three gives " (2/3)".
    const std::string subject = PartSubject(h.subject, k + 1, m.parts.size());
    reporter.Say(LineKind::kResult, "──── Part %zu of %zu: %s\n", k + 1, m.parts.size(), subject.c_str());
    reporter.Console(LineKind::kResult, ConsoleText(m.parts[k], charset));
  }
  reporter.Say(LineKind::kResult, "──── End of message\n");
}

}  // namespace kelto
