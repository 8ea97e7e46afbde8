/*
 * Filters console text by kind; when quiet, a warning made up of only CR and LF characters comes
 * out empty, so RunReporter writes nothing.
 */
#include "driver/quiet.h"

namespace kelto {

bool ConsoleShowsKind(LineKind kind, bool quiet) {
  return !quiet || kind == LineKind::kResult || kind == LineKind::kWarning || kind == LineKind::kError;
}

std::string_view ConsoleTextShown(LineKind kind, std::string_view cp437, bool quiet) {
  if (!quiet || kind == LineKind::kResult) return cp437;
  if (!ConsoleShowsKind(kind, quiet)) return {};
  while (!cp437.empty() && (cp437.front() == '\r' || cp437.front() == '\n')) cp437.remove_prefix(1);
  return cp437;
}

}  // namespace kelto
