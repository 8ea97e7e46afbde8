/*
 * Converts between packed DOS stamps and the ASCII date of a message. Parsing moves a cursor over
 * the text, chooses a layout by what comes first (a letter, a number with a slash, or a plain
 * number), and passes the numbers to one range check that also packs them. Formatting unpacks the
 * same bit fields. Whatever follows a complete clock is ignored.
 */
#include "msgbase/ftsdate.h"

#include <cstdio>

#include "common/text.h"

namespace kelto {
namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// A small cursor over the text; every step checks the end.
struct Cursor {
  std::string_view s;
  size_t pos = 0;

  void SkipBlanks() {
    while (pos < s.size() && s[pos] == ' ') ++pos;
  }
  // One to `maxDigits` digits.
  bool Number(int* out, size_t maxDigits) {
    // The start is kept to cap the digit count and to tell "no digits" from a zero: both leave v
    // at 0, but only the first returns false.
    size_t start = pos;
    int v = 0;
    while (pos < s.size() && pos - start < maxDigits &&
           IsAsciiDigit(static_cast<unsigned char>(s[pos]))) {
      v = v * 10 + (s[pos++] - '0');
    }
    *out = v;
    return pos > start;
  }
  bool Char(char c) {
    if (pos < s.size() && s[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }
  bool Word(std::string_view* out) {
    size_t start = pos;
    while (pos < s.size() && IsAsciiAlpha(static_cast<unsigned char>(s[pos]))) ++pos;
    *out = s.substr(start, pos - start);
    return pos > start;
  }
};

int MonthOf(std::string_view name) {
  for (int i = 0; i < 12; ++i) {
    if (EqualNoCase(name, kMonths[i])) return i + 1;
  }
  return 1;  // an unknown month reads as January
}

// 80 gives 1980 and 99 gives 1999, while 79 gives 2079.
int FullYear(int yy) { return yy >= 80 && yy <= 99 ? 1900 + yy : 2000 + yy; }

bool MakeStamp(int year, int month, int day, int hour, int minute, int second, DosStamp* out) {
  // The year has seven bits counted from 1980, hence the end at 2107. Days are not checked against
  // the month, so 31 Feb passes. On failure *out is left untouched.
  if (year < 1980 || year > 2107 || month < 1 || month > 12 || day < 1 || day > 31 ||
      hour > 23 || minute > 59 || second > 59) {
    return false;
  }
  // 24 Dec 1995 packs as 15 << 9 | 12 << 5 | 24 = 0x1F98.
  out->date = static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
  // Seconds are held in units of two, so 31 is stored as 15 and prints as 30.
  out->time = static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
  return true;
}

// "HH:MM" with optional ":SS".
bool ParseClock(Cursor& c, int* h, int* m, int* s) {
  *s = 0;
  if (!c.Number(h, 2) || !c.Char(':') || !c.Number(m, 2)) return false;
  // Seconds may be missing, but a second colon must have digits after it.
  if (c.Char(':') && !c.Number(s, 2)) return false;
  return true;
}

// "DD Mon YY HH:MM[:SS]" from the cursor.
bool ParseDayMonYear(Cursor& c, DosStamp* out) {
  int day, yy, h, m, s;
  std::string_view mon;
  c.SkipBlanks();
  if (!c.Number(&day, 2)) return false;
  c.SkipBlanks();
  if (!c.Word(&mon)) return false;
  c.SkipBlanks();
  if (!c.Number(&yy, 2)) return false;
  c.SkipBlanks();
  if (!ParseClock(c, &h, &m, &s)) return false;
  return MakeStamp(FullYear(yy), MonthOf(mon), day, h, m, s, out);
}

}  // namespace

std::string FormatFtsDate(DosStamp st) {
  int day = st.date & 0x1F;
  int month = (st.date >> 5) & 0x0F;
  int year = 1980 + (st.date >> 9);
  // The four month bits can hold 0 and 13 to 15, which would index outside kMonths.
  if (month < 1 || month > 12) month = 1;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d %s %02d  %02d:%02d:%02d", day, kMonths[month - 1],
                year % 100, (st.time >> 11) & 0x1F, (st.time >> 5) & 0x3F, (st.time & 0x1F) * 2);
  return buf;
}

bool ParseFtsDate(std::string_view text, DosStamp* stamp) {
  Cursor c{text};
  c.SkipBlanks();
  if (c.pos < text.size() && IsAsciiAlpha(static_cast<unsigned char>(text[c.pos]))) {
    // "Www DD Mon YY HH:MM"
    std::string_view wd;
    c.Word(&wd);
    bool known = false;
    for (const char* w : kWeekdays) known = known || EqualNoCase(wd, w);
    // The weekday must be a known name but is not compared with the date.
    return known && ParseDayMonYear(c, stamp);
  }
  // The slash is looked for on a copy: for "24 Dec 95 10:00" the copy takes 24 and finds no slash,
  // and the other layout then starts from c, still in front of the 24.
  Cursor probe = c;
  int a;
  if (probe.Number(&a, 2) && probe.Char('/')) {
    // "MM/DD/YY HH:MM:SS"
    int month = a, day, yy, h, m, s;
    if (!probe.Number(&day, 2) || !probe.Char('/') || !probe.Number(&yy, 2)) return false;
    probe.SkipBlanks();
    if (!ParseClock(probe, &h, &m, &s)) return false;
    return MakeStamp(FullYear(yy), month, day, h, m, s, stamp);
  }
  return ParseDayMonYear(c, stamp);
}

bool IsPlausibleStamp(DosStamp st) {
  int day = st.date & 0x1F;
  int month = (st.date >> 5) & 0x0F;
  int year = 1980 + (st.date >> 9);
  // Day needs no upper check, since five bits end at 31.
  return day >= 1 && month >= 1 && month <= 12 && year >= 1987 && (st.time >> 11) <= 23 &&
         ((st.time >> 5) & 0x3F) <= 59;
}

}  // namespace kelto
