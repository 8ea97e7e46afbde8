#include "config/values.h"

#include "common/text.h"

namespace kelto {
namespace {

// Reads [white space][sign]digits at *p and moves *p behind them. False when
// there are no digits or the value leaves the signed 16-bit range.
bool ReadNumber(const char** p, int16_t* out) {
  const char* s = *p;
  while (IsAsciiSpace(static_cast<unsigned char>(*s))) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  if (!IsAsciiDigit(static_cast<unsigned char>(*s))) return false;
  long v = 0;
  bool tooBig = false;
  for (; IsAsciiDigit(static_cast<unsigned char>(*s)); ++s) {
    v = v * 10 + (*s - '0');
    if (v > 32768) {
      tooBig = true;
      v = 32768;  // saturate: a long run of digits must not overflow
    }
  }
  if (negative) v = -v;
  *p = s;
  if (tooBig || v < -32768 || v > 32767) return false;
  *out = static_cast<int16_t>(v);
  return true;
}

}  // namespace

bool ParseNumber(const char* v, int16_t* out) {
  int16_t n = 0;
  if (!ReadNumber(&v, &n)) return false;
  *out = n;
  return true;
}

std::string_view FirstWord(const char* v) {
  while (IsAsciiSpace(static_cast<unsigned char>(*v))) ++v;
  const char* e = v;
  while (*e && !IsAsciiSpace(static_cast<unsigned char>(*e))) ++e;
  return {v, static_cast<size_t>(e - v)};
}

const char* AfterFirstWord(const char* v) {
  std::string_view w = FirstWord(v);
  const char* p = w.data() + w.size();
  while (IsAsciiSpace(static_cast<unsigned char>(*p))) ++p;
  return p;
}

bool IsSquishWord(const char* v) {
  while (IsAsciiSpace(static_cast<unsigned char>(*v))) ++v;
  return StartsWithNoCase(v, "squish");
}

bool ParseAddress(const char* v, NetAddress* out) {
  NetAddress a;
  if (!ReadNumber(&v, &a.zone) || *v++ != ':') return false;
  if (!ReadNumber(&v, &a.net) || *v++ != '/') return false;
  if (!ReadNumber(&v, &a.node)) return false;
  if (*v == '.') {
    ++v;
    const char* p = v;
    int16_t point = 0;
    if (ReadNumber(&p, &point)) {
      a.point = point;
    } else if (p != v) {
      return false;  // digits were there, but beyond 16 bits
    }
  }
  *out = a;
  return true;
}

}  // namespace kelto
