// Fixed-size text fields and ASCII-only character classes. Bytes 128-255
// are neither letters, digits nor white space, whatever the locale says.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelto {

inline bool IsAsciiUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
inline bool IsAsciiLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
inline bool IsAsciiAlpha(unsigned char c) { return IsAsciiUpper(c) || IsAsciiLower(c); }
inline bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool IsAsciiAlnum(unsigned char c) { return IsAsciiAlpha(c) || IsAsciiDigit(c); }
// Blank, tab, line feed, vertical tab, form feed, carriage return.
inline bool IsAsciiSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline char AsciiUpper(char c) {
  return IsAsciiLower(static_cast<unsigned char>(c)) ? static_cast<char>(c - 32) : c;
}
inline char AsciiLower(char c) {
  return IsAsciiUpper(static_cast<unsigned char>(c)) ? static_cast<char>(c + 32) : c;
}

// Copies src into a field of `size` bytes, cut to size-1 characters, always
// NUL-terminated, the rest of the field zeroed. size must be at least 1.
void CopyField(char* dst, size_t size, std::string_view src);

// The text of a field: up to its first NUL, never past its end.
std::string_view FieldText(const char* field, size_t size);

// Upper-cases the ASCII letters of s in place.
void AsciiUpperInPlace(char* s);

// True when s begins with prefix, ASCII case folded (compared over the
// length of prefix).
bool StartsWithNoCase(std::string_view s, std::string_view prefix);

// True when a and b are equal, ASCII case folded.
bool EqualNoCase(std::string_view a, std::string_view b);

// How many times c occurs in text; quick where it is rare.
size_t CountOf(std::string_view text, char c);

// The byte that stands for a control character in a shown text.
constexpr char kControlPlaceholder = '?';

// True for the control characters: bytes below 32, and 127.
inline bool IsControl(unsigned char c) { return c < 32 || c == 127; }

// Outside text (a message's From or Subject, a file name, a description)
// as the console or the log may show it: every control character (CR, LF,
// ESC, ...) replaced by the placeholder, so that it can neither start a
// line of its own nor drive the terminal.
std::string Shown(std::string_view text);

}  // namespace kelto
