#include "common/dosdate.h"

#include <ctime>

namespace kelto {

int32_t DosToTime(uint16_t date, uint16_t time) {
  struct tm tm = {};
  tm.tm_year = 80 + (date >> 9);
  tm.tm_mon = ((date >> 5) & 0x0F) - 1;
  tm.tm_mday = date & 0x1F;
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 0x3F;
  tm.tm_sec = (time & 0x1F) * 2;
  tm.tm_isdst = -1;
  return static_cast<int32_t>(mktime(&tm));
}

DosStamp TimeToDos(int32_t t) {
  time_t tt = t;
  struct tm tm = {};
  localtime_r(&tt, &tm);
  int year = tm.tm_year - 80;
  if (year < 0) year = 0;
  if (year > 127) year = 127;
  DosStamp s;
  s.date = static_cast<uint16_t>((year << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  s.time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  return s;
}

int32_t Now() { return static_cast<int32_t>(time(nullptr)); }

}  // namespace kelto
