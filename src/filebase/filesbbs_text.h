// Byte loops of the FILES.BBS reader, written so that the compiler turns
// them into vector code at -O2: fixed-length inner loops over chunks, no
// branches in them, and a short plain loop for the rest.
#pragma once

#include <cstddef>

namespace kelto {

// Copies n bytes, a-z turned into A-Z; every other byte is kept. dst may
// equal src; the two must not overlap otherwise.
void AsciiUpper(char* dst, const char* src, size_t n);

// True when text[0, n) holds a Ctrl-Z, or a CR that is not directly
// followed by an LF inside the same n bytes (a CR as the last byte counts as
// such a lone CR).
bool HasCtrlZOrLoneCr(const char* text, size_t n);

// Drops every CR of text[0, n) in place, keeping the order of the other
// bytes; the new length.
size_t DropCrs(char* text, size_t n);

}  // namespace kelto
