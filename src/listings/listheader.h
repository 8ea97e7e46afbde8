// The operator's filelistheader text, copied to the top of both listings.
#pragma once

#include <string>
#include <string_view>

#include "common/cp437_text.h"
#include "common/file.h"

namespace kelto {

class ListingFile;

// Appends a piece of DOS text with its line ends as "\n": a CR directly
// before a LF is dropped, every other byte is kept. *pendingCR carries a CR
// that ends one piece over to the next; call with an empty piece and
// atEnd set to let a final lone CR through.
void AppendDosText(std::string* out, std::string_view piece, bool* pendingCR, bool atEnd = false);

// Copies the file at the (DOS) path into both listings, a UTF-8 text
// converted to CP437. False when it cannot be opened or is a directory;
// nothing is written then.
bool CopyListHeader(FileSystem& fs, std::string_view dospath, ListingFile& allFiles, ListingFile& newFiles,
                    Charset charset = Charset::kCp437);

}  // namespace kelto
