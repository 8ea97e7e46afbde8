// Search words with letters above 127 (opt-in): a request's text read in
// the character set its CHRS line names, and the CP437 letters that have an
// upper-case form folded to it, so that "büro" finds "BÜRO".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelto {

// The CP437 upper-case form of an accented lower-case letter that CP437 has
// in both cases (ä Ä, ö Ö, ü Ü, é É, å Å, æ Æ, ç Ç, ñ Ñ); any other byte as
// it is.
unsigned char FoldCp437Accent(unsigned char c);

// FoldCp437Accent over n bytes in place.
void FoldCp437Accents(char* s, size_t n);

// A request text as UTF-8: read as UTF-8 or Latin-1 when `chrs` (the first
// word of its CHRS line, any case) says so, else as CP437. UTF-8 that is
// not valid UTF-8 is read as CP437.
std::string RequestTextAsUtf8(std::string_view text, std::string_view chrs);

}  // namespace kelto
