#include "listings/layout.h"

#include <cstdarg>
#include <cstdio>

#include "common/cp437.h"
#include "common/linecut.h"
#include "listings/listings.h"

namespace kelto {
namespace {

// Width of the description column.
constexpr size_t kDescriptionWidth = 57;

// Appends printf output; the format is a UTF-8 literal turned into CP437.
__attribute__((format(printf, 2, 3))) void Appendf(std::string* out, const char* fmt, ...) {
  char line[512];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(line, sizeof line, Cp437Literal(fmt), ap);
  va_end(ap);
  if (n < 0) return;
  out->append(line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
}

// A UTF-8 literal as CP437 bytes.
void AppendLiteral(std::string* out, const char* utf8) { out->append(Cp437Literal(utf8)); }

const char* kAreaRule = "────────────┬───────┬─────────────────────────────────────────────────────────\n";
const char* kCloseRule = "────────────┴───────┴─────────────────────────────────────────────────────────\n";

// Blank name and size columns in front of a description's further lines.
const std::string& Continuation() {
  static const std::string text = [] {
    std::string s;
    Appendf(&s, "%-12c│%7c│", ' ', ' ');
    return s;
  }();
  return text;
}

}  // namespace

void AppendBanner(std::string* out, ListingKind kind) {
  AppendLiteral(out, "\n");
  AppendLiteral(out, "    ███▒▒▒░░░ ╔══──── - - - - ────═══≡≡≡≡≡═══──── ─ ─ ─ ─ ────══╗ ░░░▒▒▒███\n");
  if (kind == ListingKind::kAllFiles) {
    AppendLiteral(out, "    ███▒▒▒░░░ ║ AllFiles listing created by Kelto, The Keltora  ║ ░░░▒▒▒███\n");
  } else {
    AppendLiteral(out, "    ███▒▒▒░░░ ║ NewFiles listing created by Kelto, The Keltora  ║ ░░░▒▒▒███\n");
  }
  AppendLiteral(out, "    ███▒▒▒░░░ ║ File Finder.                                    ║ ░░░▒▒▒███\n");
  AppendLiteral(out, "    ███▒▒▒░░░ ╚══──── - - - - ────═══≡≡≡≡≡═══──── ─ ─ ─ ─ ────══╝ ░░░▒▒▒███\n\n\n");
}

void AppendAreaHeading(std::string* out, std::string_view name, std::string_view description) {
  out->append("\nArea ");
  out->append(name);
  out->append(" : ");
  out->append(description);
  out->append("\n");
  AppendLiteral(out, kAreaRule);
  AppendLiteral(out, "    Name    │  Size │  Description\n");
}

void AppendFileColumns(std::string* out, std::string_view name, uint64_t size, bool offline) {
  // Formatted by hand: this runs once per file of the whole file base.
  static const char bar = Cp437Literal("│")[0];
  out->append(name);
  if (name.size() < 12) out->append(12 - name.size(), ' ');
  out->push_back(bar);
  if (offline) {
    out->append("Offline");
  } else {
    char digits[24];
    int len = 0;
    uint64_t v = size;
    do {
      digits[sizeof digits - 1 - len++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v > 0);
    if (len < 7) out->append(7 - len, ' ');
    out->append(digits + sizeof digits - len, len);
  }
  out->push_back(bar);
}

void AppendDescriptionLines(std::string* out, std::string_view description) {
  // The reader bounds the length: 255 characters, or 1023 from the BBS's
  // own compiler.
  std::string_view line = description.substr(0, description.find('\0'));
  // A line of 58 characters with nothing after the cut gives an empty
  // continuation line, as the layout has it.
  while (line.size() > kDescriptionWidth) {
    LineCut cut = SplitAtBlank(line, kDescriptionWidth);
    out->append(cut.kept);
    out->append("\n");
    out->append(Continuation());
    line = cut.rest;
  }
  out->append(line);
  out->append("\n");
}

void AppendAreaClose(std::string* out) { AppendLiteral(out, kCloseRule); }

void AppendAreaTotals(std::string* out, int64_t bytes, int32_t files) {
  Appendf(out, "This area contains %s bytes in %li files.\n", FormatGrouped64(bytes).c_str(),
          static_cast<long>(files));
  AppendLiteral(out, "══════════════════════════════════════════════════════════════════════════════\n");
}

void AppendGrandTotal(std::string* out, int64_t bytes, int32_t files) {
  char totals[128];
  snprintf(totals, sizeof totals, "Totals : %s bytes in %li files", FormatGrouped64(bytes).c_str(),
           static_cast<long>(files));
  AppendLiteral(out, "╔════════════════════════════════════════════════════════════════════════════╗\n");
  Appendf(out, "║ %-74s ║\n", totals);
  AppendLiteral(out, "╚════════════════════════════════════════════════════════════════════════════╝\n\n");
}

}  // namespace kelto
