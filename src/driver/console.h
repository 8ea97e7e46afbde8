// Console output. Formats are UTF-8 literals in the sources; what reaches
// standard output are CP437 bytes, or their UTF-8 form when standard output
// is a terminal with a UTF-8 locale (a sysop running Kelto by hand).
#pragma once

#include <cstddef>

namespace kelto {

// Decides once whether the console wants UTF-8. Call before any output.
void ConsoleInit();

// printf to the console; the format is converted to CP437 first, the
// arguments (texts from the BBS's files, already CP437) are not.
void Out(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// CP437 bytes to the console as they are.
void OutBytes(const char* data, size_t n);

}  // namespace kelto
