// FormatGrouped: a count with "." between groups of three digits.
#include "listings/listings.h"

namespace kelto {
namespace {

// "-9.223.372.036.854.775.808" and its NUL fit with room to spare.
char groupedText[32];

}  // namespace

const char* FormatGrouped64(int64_t n) {
  // Work on the magnitude as unsigned so that the smallest value has one.
  uint64_t m = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  char digits[32];
  int len = 0;  // built backwards from the end of digits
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
  int pos = 0;
  if (n < 0) groupedText[pos++] = '-';
  for (int i = sizeof digits - len; i < static_cast<int>(sizeof digits); ++i) groupedText[pos++] = digits[i];
  groupedText[pos] = '\0';
  return groupedText;
}

const char* FormatGrouped(int32_t n) { return FormatGrouped64(n); }

}  // namespace kelto
