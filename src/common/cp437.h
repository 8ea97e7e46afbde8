// Code page 437. The program's own texts are written in the sources as
// readable UTF-8 and turned into CP437 bytes here, in one place; everything
// the program writes (console, log, listings, messages) is CP437.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelto {

// The Unicode code point of a CP437 byte of 128..255 (below 128: the byte).
uint32_t Cp437ToUnicode(unsigned char c);

// UTF-8 text to CP437 bytes. Bytes below 128 pass unchanged; a character
// without a CP437 code becomes '?'.
std::string Utf8ToCp437(std::string_view utf8);

// CP437 bytes to UTF-8. Control characters (below 32) pass unchanged.
std::string Cp437ToUtf8(std::string_view cp437);

// The same, appended to *out (no copy for a writer that streams).
void AppendCp437AsUtf8(std::string* out, std::string_view cp437);

// The CP437 form of a UTF-8 string literal (a printf format, say), converted
// once and kept for the life of the process; keyed by the literal's address.
const char* Cp437Literal(const char* utf8);

}  // namespace kelto
