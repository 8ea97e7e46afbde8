/*
 * Builds one HTML page listing file areas, from CP437 text to UTF-8 markup. The calls run in page
 * order: Create, Begin with the area table, then BeginArea, AddFile and EndArea for an area at a
 * time, and Finish, which adds the footer and script and gives the outcome. Markup and escaped
 * text collect in buf_, which goes to file_ whenever it has grown to the piece size. Names and
 * descriptions pass through AppendHtmlText on the way, so that their bytes cannot be taken for
 * tags.
 */
#include "listings/html_listing.h"

#include <array>
#include <charconv>
#include <cstdio>

#include "common/cp437.h"
#include "common/download_url.h"
#include "common/version.h"
#include "listings/listings.h"

namespace kelto {
namespace {

// The page is written in pieces of this size.
constexpr size_t kBufferSize = 1 << 20;

// Shown for a control character, which HTML has no text for.
constexpr const char* kReplacement = "\uFFFD";

// Stops inside the generator attribute: Begin adds the version and the closing quote.
const char* kPageStart = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="generator" content="Kelto )";

const char* kStyle = R"(<style>
body{margin:0 auto;max-width:72rem;padding:1rem;font:15px/1.4 system-ui,sans-serif;color:#1d1d28;background:#f6f5f0}
h1{margin:.2rem 0 .6rem;font-size:1.6rem}
h2{margin:1.6rem 0 .4rem;font-size:1.2rem;border-bottom:2px solid #2f4f7f}
pre.header{margin:0 0 1rem;padding:.6rem;background:#1d1d28;color:#e8e4d0;overflow-x:auto;font:13px/1.25 monospace}
table{border-collapse:collapse;width:100%;background:#fff}
th,td{padding:.15rem .5rem;border-bottom:1px solid #ddd;text-align:left;vertical-align:top}
th{background:#2f4f7f;color:#fff}
td.n,th.n{text-align:right;white-space:nowrap}
td.f{font-family:monospace;white-space:nowrap}
td.t{white-space:nowrap}
tfoot td{font-weight:bold}
tr.fresh td{background:#fff6e0}
span.new{margin-left:.4rem;padding:0 .3rem;border-radius:.2rem;background:#c0392b;color:#fff;font:bold 11px sans-serif}
p.totals{margin:.3rem 0;color:#555}
#search{margin:0 0 1rem}
#search input{width:20rem;max-width:100%;padding:.3rem}
[hidden]{display:none!important}
footer{margin-top:2rem;color:#777;font-size:.85rem}
</style>
</head>
<body>
)";

// Shows the search box and hides, as one types, every row (and every area
// left without rows) that does not hold all the words typed.
const char* kScript = R"(<script>
(function () {
  var box = document.getElementById('search');
  var input = box.querySelector('input');
  var sections = Array.prototype.slice.call(document.querySelectorAll('main section'));
  var rows = null;
  box.hidden = false;
  input.addEventListener('input', function () {
    if (!rows) {
      rows = Array.prototype.map.call(document.querySelectorAll('main tbody tr'), function (tr) {
        return {tr: tr, text: tr.textContent.toLowerCase()};
      });
    }
    var words = input.value.toLowerCase().split(/\s+/).filter(Boolean);
    rows.forEach(function (r) {
      r.tr.hidden = !words.every(function (w) { return r.text.indexOf(w) >= 0; });
    });
    sections.forEach(function (s) {
      s.hidden = words.length > 0 && !s.querySelector('tbody tr:not([hidden])');
    });
  });
})();
</script>
)";

// How each CP437 byte goes into the page: as it is (ASCII), as an entity
// (the five bytes that mark up, and control characters but tab and line
// feed), or as the UTF-8 form of its character.
enum class HtmlByte : uint8_t { kAsIs, kEntity, kWide };
// Filled at compile time, so that sorting a byte is one lookup.
constexpr std::array<HtmlByte, 256> kHtmlBytes = [] {
  std::array<HtmlByte, 256> kind{};
  for (size_t u = 0; u < kind.size(); ++u) {
    const bool entity = (u < 0x20 && u != '\t' && u != '\n') || u == 0x7F || u == '&' || u == '<' || u == '>' ||
                        u == '"' || u == '\'';
    kind[u] = entity ? HtmlByte::kEntity : u >= 0x80 ? HtmlByte::kWide : HtmlByte::kAsIs;
  }
  return kind;
}();

// The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
HtmlByte KindOf(char c) { return kHtmlBytes[static_cast<unsigned char>(c)]; }

// What stands for a byte the table gives as an entity: the markup's own
// entity, or for a control character the replacement character.
const char* EntityFor(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    // Reached for control characters alone, as long as the caller asks only about bytes marked
    // kEntity.
    default: return kReplacement;
  }
}

void AppendNumber(std::string* out, int64_t n) {
  // The longest value, "-9223372036854775808", takes 20 characters and the ending NUL.
  char digits[24];
  int len = snprintf(digits, sizeof digits, "%lld", static_cast<long long>(n));
  if (len > 0) out->append(digits, static_cast<size_t>(len));
}

}  // namespace

// With "a<b" the first round copies "a" and adds "&lt;"; the second copies "b" and ends. Text is
// appended, so what the string already holds stays.
void AppendHtmlText(std::string* out, std::string_view cp437) {
  // Runs of bytes that go as they are are copied whole.
  size_t i = 0;
  while (i < cp437.size()) {
    size_t next = i;
    while (next < cp437.size() && KindOf(cp437[next]) == HtmlByte::kAsIs) ++next;
    // Appends nothing when two special bytes are adjacent, since next is then still i.
    out->append(cp437.data() + i, next - i);
    if (next == cp437.size()) break;
    if (KindOf(cp437[next]) == HtmlByte::kEntity) {
      out->append(EntityFor(cp437[next]));
    } else {
      AppendCp437AsUtf8(out, cp437.substr(next, 1));
    }
    i = next + 1;
  }
}

// The size is ignored for an offline file, whatever it holds.
void AppendHtmlSize(std::string* out, uint64_t size, bool offline) {
  if (offline) {
    out->append("Offline");
  } else {
    char digits[24];
    // to_chars writes no ending NUL, so the length comes from the end pointer; a 64-bit size has
    // at most 20 digits.
    const char* end = std::to_chars(digits, digits + sizeof digits, size).ptr;
    out->append(digits, static_cast<size_t>(end - digits));
  }
}

// The DOS date holds the day in bits 0-4, the month in bits 5-8 and the years since 1980 above
// them: 0x5821 gives 44, 1 and 1, so 2024-01-01.
void AppendHtmlDate(std::string* out, uint16_t dosDate) {
  // A record without a date (0, say, for an offline file) shows none.
  const int month = (dosDate >> 5) & 15;
  const int day = dosDate & 31;
  if (month < 1 || month > 12 || day < 1) return;
  char text[16];
  int len = snprintf(text, sizeof text, "%04d-%02d-%02d", 1980 + (dosDate >> 9), month, day);
  if (len > 0) out->append(text, static_cast<size_t>(len));
}

Status HtmlListing::Create(const std::string& path) {
  buf_.clear();
  Status made = file_.Create(path);
  // The buffer is checked after text is added and so can pass kBufferSize; the spare room spares
  // it a reallocation unless the last addition is large.
  if (made.ok()) buf_.reserve(kBufferSize + 4096);
  return made;
}

void HtmlListing::Put(std::string_view text) {
  buf_.append(text);
  FlushIfFull();
}

void HtmlListing::FlushIfFull() {
  // Text appended straight to buf_ is not checked until the next Put or FlushIfFull.
  if (buf_.size() < kBufferSize) return;
  // A failed write is remembered by the file and reported by Finish.
  (void)file_.Write(buf_);
  // Emptied even after a failed write, so that the buffer does not keep growing.
  buf_.clear();
}

// The area table with its totals comes before the areas themselves, so the caller must know the
// counts and sizes of all areas by now.
void HtmlListing::Begin(const HtmlHead& head, const std::vector<HtmlAreaSummary>& toc) {
  Put(kPageStart);
  Put(kVersion);
  Put("\">\n<title>");
  AppendHtmlText(&buf_, head.title);
  Put("</title>\n");
  Put(kStyle);
  Put("<header>\n<h1>");
  AppendHtmlText(&buf_, head.title);
  Put("</h1>\n");
  if (!head.header.empty()) {
    Put("<pre class=\"header\">");
    AppendHtmlText(&buf_, head.header);
    Put("</pre>\n");
  }
  // Hidden in the markup and shown by the script, so a browser without scripting offers no dead
  // search box.
  Put("<p id=\"search\" hidden><label>Search: <input type=\"search\" placeholder=\"name or words of the "
      "description\" autocomplete=\"off\"></label></p>\n</header>\n");
  Put("<nav>\n<h2>Areas</h2>\n<table class=\"toc\">\n<thead><tr><th>Area</th><th>Description</th>"
      "<th class=\"n\">Files</th><th class=\"n\">Bytes</th></tr></thead>\n<tbody>\n");
  int64_t files = 0;
  int64_t bytes = 0;
  for (const HtmlAreaSummary& a : toc) {
    Put("<tr><td><a href=\"#");
    // Percent-encoded because it is a URL fragment; the browser decodes it to find the section id
    // that BeginArea writes from the same name.
    AppendPercentEncoded(&buf_, a.name);  // the area's link target
    Put("\">");
    AppendHtmlText(&buf_, a.name);
    Put("</a></td><td>");
    AppendHtmlText(&buf_, a.description);
    Put("</td><td class=\"n\">");
    AppendNumber(&buf_, a.files);
    Put("</td><td class=\"n\">");
    // Needs no escaping: the result holds only digits, dots and perhaps a minus sign, as 1234567
    // gives 1.234.567.
    Put(FormatGrouped64(a.bytes));
    Put("</td></tr>\n");
    files += a.files;
    bytes += a.bytes;
  }
  Put("</tbody>\n<tfoot><tr><td colspan=\"2\">Total</td><td class=\"n\">");
  AppendNumber(&buf_, files);
  Put("</td><td class=\"n\">");
  Put(FormatGrouped64(bytes));
  Put("</td></tr></tfoot>\n</table>\n</nav>\n<main>\n");
}

void HtmlListing::BeginArea(std::string_view name, std::string_view description) {
  // Kept for the download links AddFile makes until the next area begins.
  area_.assign(name);
  Put("<section id=\"");
  AppendHtmlText(&buf_, name);
  Put("\">\n<h2>");
  AppendHtmlText(&buf_, name);
  Put(": ");
  AppendHtmlText(&buf_, description);
  Put("</h2>\n<table>\n<thead><tr><th>Name</th><th class=\"n\">Size</th><th>Date</th><th>Description</th>"
      "</tr></thead>\n<tbody>\n");
}

// Adds the row's parts directly to buf_ and checks the size once at its end, since this runs for
// every file.
void HtmlListing::AddFile(const HtmlFileRow& row) {
  buf_.append(row.isNew ? "<tr class=\"fresh\"><td class=\"f\">" : "<tr><td class=\"f\">");
  if (downloadUrl_.empty()) {
    AppendHtmlText(&buf_, row.name);
  } else {
    buf_.append("<a href=\"");
    // Escaped as well, because a "&" or a quote in the URL would otherwise be read as markup
    // inside the attribute.
    AppendHtmlText(&buf_, DownloadUrl(downloadUrl_, area_, row.name));
    buf_.append("\">");
    AppendHtmlText(&buf_, row.name);
    buf_.append("</a>");
  }
  if (row.isNew) buf_.append("<span class=\"new\">new</span>");
  buf_.append("</td><td class=\"n\">");
  AppendHtmlSize(&buf_, row.size, row.offline);
  buf_.append("</td><td class=\"t\">");
  AppendHtmlDate(&buf_, row.date);
  buf_.append("</td><td>");
  // The description ends at its first NUL, which would otherwise show as a replacement character;
  // without one, find gives npos and the whole text is kept.
  AppendHtmlText(&buf_, row.description.substr(0, row.description.find('\0')));
  buf_.append("</td></tr>\n");
  FlushIfFull();
}

// The totals are the caller's figures, not a sum of the rows added. Closes the table and section
// that BeginArea opened.
void HtmlListing::EndArea(int64_t bytes, int32_t files) {
  Put("</tbody>\n</table>\n<p class=\"totals\">This area contains ");
  Put(FormatGrouped64(bytes));
  Put(" bytes in ");
  AppendNumber(&buf_, files);
  Put(" files.</p>\n</section>\n");
}

Status HtmlListing::Finish() {
  Put("</main>\n<footer>Listing created by Kelto, The Keltora File Finder.</footer>\n");
  // Stands after the search box and the sections because it runs as soon as it is read and looks
  // them up at once.
  Put(kScript);
  Put("</body>\n</html>\n");
  (void)file_.Write(buf_);
  buf_.clear();
  // Must follow the write of the last, partly filled buffer, which no flush has taken yet.
  return file_.Finish();
}

}  // namespace kelto
