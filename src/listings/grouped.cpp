// FormatGrouped: a count with "." between groups of three digits.
#include "listings/listings.h"

namespace kelto {

std::string FormatGrouped64(int64_t n) {
  // Work on the magnitude as unsigned so that the smallest value has one.
  uint64_t m = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  char digits[32];  // "-9.223.372.036.854.775.808" fits with room to spare
  size_t len = 0;   // built backwards from the end of digits
  int inGroup = 0;
  do {
    if (inGroup == 3) {
      digits[sizeof digits - 1 - len++] = '.';
      inGroup = 0;
    }
    digits[sizeof digits - 1 - len++] = static_cast<char>('0' + m % 10);
    m /= 10;
    ++inGroup;
  } while (m > 0);
  if (n < 0) digits[sizeof digits - 1 - len++] = '-';
  return std::string(digits + sizeof digits - len, len);
}

std::string FormatGrouped(int32_t n) { return FormatGrouped64(n); }

}  // namespace kelto
