/*
 * Helpers for fixed-size text fields, ASCII case-blind comparison, counting and display.
 */
#include "common/text.h"

#include <cstring>

namespace kelto {

void CopyField(char* dst, size_t size, std::string_view src) {
  // size must be at least 1, since size - 1 is unsigned.
  size_t n = src.size() < size - 1 ? src.size() : size - 1;
  std::memcpy(dst, src.data(), n);
  // Clears the whole tail, so the field always ends in a NUL and keeps no old bytes: "abc" in 8
  // bytes leaves five zeros.
  std::memset(dst + n, 0, size - n);
}

std::string_view FieldText(const char* field, size_t size) {
  const void* nul = std::memchr(field, 0, size);
  // A field filled to its end has no NUL and is taken whole.
  return {field, nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : size};
}

void AsciiUpperInPlace(char* s) {
  for (; *s; ++s) *s = AsciiUpper(*s);
}

size_t CountOf(std::string_view text, char c) {
  size_t n = 0;
  // Stepping past each hit keeps memchr from finding it again.
  for (const char *p = text.data(), *end = p + text.size();
       (p = static_cast<const char*>(std::memchr(p, c, static_cast<size_t>(end - p)))) != nullptr; ++p) {
    ++n;
  }
  return n;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  return EqualNoCase(s.substr(0, prefix.size()), prefix);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

std::string Shown(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    // One byte replaces one byte, so the length is kept.
    if (IsControl(static_cast<unsigned char>(c))) c = kControlPlaceholder;
  }
  return shown;
}

}  // namespace kelto
