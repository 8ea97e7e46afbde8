// Search words with letters above 127 (opt-in): a request's text read in
// the character set its CHRS line names, and texts turned into a search
// form in which a letter stands in either case, so that "büro" finds
// "BÜRO" and "música" finds "MÚSICA".
//
// The search form has one byte per character: the CP437 byte, with a-z and
// the accented lower-case letters that CP437 has in both cases (ä Ä, ö Ö,
// ü Ü, é É, å Å, æ Æ, ç Ç, ñ Ñ) upper-cased. A Latin-1 letter that CP437 has
// in one case only (à but not À, ú but not Ú ...) stands as that case. The
// six that CP437 has in neither (Ã Ð Õ Ø Ý Þ, either case) take bytes of
// their own among those that no folded text holds: the lower-case forms
// folded away. Other characters without a CP437 form are '?', as in the
// CP437 text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelto {

// The search byte of a CP437 character.
unsigned char FoldCp437(unsigned char c);

// The search byte of a Latin-1 character.
unsigned char FoldLatin1(unsigned char c);

// CP437 text in place into its search form, FoldCp437 on each byte; with
// `marks`, what each '?' of the text stands for (one byte each, in order;
// see Utf8ToCp437Reader), a '?' that stands for a Latin-1 character
// becomes FoldLatin1 of it.
void FoldSearchText(char* s, size_t n, const char* marks = nullptr);

// The search form of a UTF-8 text (a search word).
std::string SearchFormOfUtf8(std::string_view utf8);

// A request text as UTF-8: read as UTF-8 or Latin-1 when `chrs` (the first
// word of its CHRS line, any case) says so, else as CP437. UTF-8 that is
// not valid UTF-8 is read as CP437.
std::string RequestTextAsUtf8(std::string_view text, std::string_view chrs);

}  // namespace kelto
