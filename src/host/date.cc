/*
 * Converts between serial day numbers, calendar parts, ISO text and the local clock. Both today()
 * and date_from_iso() end in date_from_ymd(), which checks the calendar and the year range, so an
 * impossible date becomes 0 there; iso_of() goes the other way through ymd_of(). Time text carries
 * whole seconds, so a time written out and read back loses its hundredths.
 */
#include "host/date.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace kpl52 {

namespace {
using namespace std::chrono;
// Subtracting this day makes 1 January 1801 day 1 and leaves 0 free for "no date".
constexpr sys_days kDayZero = sys_days{year{1800} / December / 31};

bool digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}
int to_int(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}
}  // namespace

Date date_from_ymd(int y, int m, int d) {
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
  // 29 February 2023 fails ok() and gives 0.
  if (y < 1801 || y > 9999 || !ymd.ok()) return 0;
  return static_cast<Date>((sys_days{ymd} - kDayZero).count());
}

Ymd ymd_of(Date d) {
  if (d <= 0) return {};
  const year_month_day ymd{kDayZero + days{d}};
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

Date today() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return date_from_ymd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

Time time_now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  const long seconds = (tm.tm_hour * 60L + tm.tm_min) * 60L + tm.tm_sec;
  // The added one keeps midnight apart from "no time": 12:34:56.78 gives 4529600 + 78 + 1 =
  // 4529679.
  return static_cast<Time>(seconds * 100 + ts.tv_nsec / 10000000 + 1);
}

Date date_from_iso(std::string_view s) {
  if (s.size() < 10 || s[4] != '-' || s[7] != '-') return 0;
  // to_int() does not check its characters, so digits() must pass first.
  if (!digits(s.substr(0, 4)) || !digits(s.substr(5, 2)) || !digits(s.substr(8, 2))) return 0;
  return date_from_ymd(to_int(s.substr(0, 4)), to_int(s.substr(5, 2)), to_int(s.substr(8, 2)));
}

std::string iso_of(Date d) {
  if (d <= 0) return {};
  const Ymd v = ymd_of(d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", v.year, v.month, v.day);
  return buf;
}

std::string iso_of_time(Time t) {
  if (t <= 0) return {};
  // Takes the added one off again: 4529679 becomes 4529678, then 45296 seconds, printed as
  // 12:34:56.
  const int cs = t - 1;
  const int s = cs / 100;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", s / 3600 % 100, s / 60 % 60, s % 60);
  return buf;
}

Time time_from_iso(std::string_view s) {
  if (s.size() < 8 || s[2] != ':' || s[5] != ':') return 0;
  if (!digits(s.substr(0, 2)) || !digits(s.substr(3, 2)) || !digits(s.substr(6, 2))) return 0;
  const int h = to_int(s.substr(0, 2)), m = to_int(s.substr(3, 2)), sec = to_int(s.substr(6, 2));
  if (h > 23 || m > 59 || sec > 59) return 0;
  return ((h * 60 + m) * 60 + sec) * 100 + 1;
}

}  // namespace kpl52
