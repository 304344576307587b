#include <sys/time.h>

#include "dos.h"

// Local time with daylight saving as the system applies it, both ways, so a file keeps its
// wall-clock time whatever the season.
void unix_to_dos_time(time_t t, uint16_t* date, uint16_t* time) {
  struct tm tm {};
  localtime_r(&t, &tm);
  *time = uint16_t(tm.tm_sec / 2 | tm.tm_min << 5 | tm.tm_hour << 11);
  *date = uint16_t(tm.tm_mday | (tm.tm_mon + 1) << 5 | (tm.tm_year - 80) << 9);
}

time_t dos_to_unix_time(uint16_t date, uint16_t time, time_t* t) {
  struct tm tm {};
  tm.tm_sec = 2 * (time & 0x1F);
  tm.tm_min = time >> 5 & 0x3F;
  tm.tm_hour = time >> 11;
  tm.tm_mday = date & 0x1F;
  tm.tm_mon = (date >> 5 & 0x0F) - 1;
  tm.tm_year = 80 + (date >> 9);
  tm.tm_isdst = -1;
  *t = mktime(&tm);
  return *t;
}

uint32_t get_file_td() { return uint32_t(dos_info.record.date) << 16 | dos_info.record.time; }

int set_file_td(const char* path, uint32_t td) {
  time_t t;
  dos_to_unix_time(uint16_t(td >> 16), uint16_t(td), &t);
  struct timeval times[2] = {{t, 0}, {t, 0}};
  return utimes(path, times);
}
