// The listing texts over outside bytes: a description as the compiled list
// gives it (any bytes, up to a NUL) is wrapped into lines of at
// most 58 characters after the columns, and the operator's header text
// keeps every byte but the CR of a CR LF, however it is cut into pieces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "listings/layout.h"
#include "listings/listheader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelto;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // The description as the compiled list may give it: any bytes, a NUL
  // ending the text; the listing keeps every one of them.
  std::string_view description = bytes.substr(0, 300);
  description = description.substr(0, description.find('\0'));
  std::string out;
  AppendDescriptionLines(&out, bytes.substr(0, 300));
  if (out.empty() || out.back() != '\n') abort();
  // Without line feeds of its own (which are passed on unchanged), every
  // line but the first starts with the 21 columns of blanks and column
  // marks, no line carries more than 58 description bytes, and none of
  // them is lost.
  if (description.find('\n') == std::string_view::npos) {
    size_t start = 0;
    size_t kept = 0;
    for (size_t lf; (lf = out.find('\n', start)) != std::string::npos; start = lf + 1) {
      size_t prefix = start == 0 ? 0 : 21;
      if (start != 0 && out.compare(start, 12, std::string(12, ' ')) != 0) abort();
      if (lf - start < prefix) abort();
      size_t text = lf - start - prefix;
      if (text > 58) abort();
      kept += text;
    }
    if (kept != description.size()) abort();
  }

  // The header text: split anywhere, the result is the same.
  std::string whole, split;
  bool pending = false;
  AppendDosText(&whole, bytes, &pending, true);
  pending = false;
  size_t cut = size ? data[0] % (size + 1) : 0;
  AppendDosText(&split, bytes.substr(0, cut), &pending);
  AppendDosText(&split, bytes.substr(cut), &pending, true);
  if (whole != split) abort();
  size_t crlf = 0;
  for (size_t i = 0; i + 1 < size; ++i) crlf += bytes[i] == '\r' && bytes[i + 1] == '\n';
  if (whole.size() != size - crlf) abort();
  return 0;
}
