// The operator's filelistheader text, copied to the top of both listings.
#pragma once

#include <string>
#include <string_view>

#include "common/cp437_text.h"
#include "common/file.h"

namespace kelto {

// Appends a piece of DOS text with its line ends as "\n": a CR directly
// before a LF is dropped, every other byte is kept. *pendingCR carries a CR
// that ends one piece over to the next; call with an empty piece and
// atEnd set to let a final lone CR through.
void AppendDosText(std::string* out, std::string_view piece, bool* pendingCR, bool atEnd = false);

// The text of the file at the (DOS) path as CP437 with "\n" line ends (a
// UTF-8 text converted). Anything but kOk leaves text empty: the file
// cannot be opened, is no regular file, or holds more than kMaxCopiedText
// bytes (it is then left out whole, not cut). *failure (when given) gets
// why, with the errno behind a failed open or read.
InputStatus ReadListHeader(FileSystem& fs, std::string_view dospath, Charset charset, std::string* text,
                           Status* failure = nullptr);

}  // namespace kelto
