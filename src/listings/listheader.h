// The operator's filelistheader text, copied to the top of both listings.
#pragma once

#include <functional>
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

// Reads the file at the (DOS) path in pieces and hands each, as CP437 text
// with "\n" line ends (a UTF-8 text converted), to put. False when it cannot
// be opened or is a directory; put is not called then.
bool CopyListHeader(FileSystem& fs, std::string_view dospath, Charset charset,
                    const std::function<void(std::string_view)>& put);

}  // namespace kelto
