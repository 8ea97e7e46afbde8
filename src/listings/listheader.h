// The operator's filelistheader text, copied to the top of both listings.
#pragma once

#include <string>
#include <string_view>

#include "common/cp437_text.h"
#include "common/file.h"
#include "common/result.h"

namespace kelto {

// Appends a piece of DOS text with its line ends as "\n": a CR directly
// before a LF is dropped, every other byte is kept. *pendingCR carries a CR
// that ends one piece over to the next; call with an empty piece and
// atEnd set to let a final lone CR through.
void AppendDosText(std::string* out, std::string_view piece, bool* pendingCR, bool atEnd = false);

// The text of the file at the (DOS) path as CP437 with "\n" line ends (a
// UTF-8 text converted), or why there is none, with the errno behind a
// failed open or read: the file is not there (NotFound), cannot be opened,
// is no regular file, or holds more than kMaxCopiedText bytes (it is then
// left out whole, not cut).
Result<std::string> ReadListHeader(FileSystem& fs, std::string_view dospath, Charset charset);

}  // namespace kelto
