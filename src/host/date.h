// The host's calendar date and time of day, 4 bytes each.
//
// A date is a serial day number, 0 meaning "no date"; day 1 is 1 January 1801. A time is the
// number of hundredths of a second since midnight plus one, 0 meaning "no time".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kpl52 {

// A calendar date by its parts.
struct Ymd {
  int year = 0;   // 1801 and later
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to the month's last day
};

using Date = std::int32_t;
using Time = std::int32_t;

Date date_from_ymd(int year, int month, int day);  // 0 when not a calendar date
Ymd ymd_of(Date d);                                // {0,0,0} for 0
Date today();
Time time_now();

// ISO text "YYYY-MM-DD" (a longer text such as a timestamp is read by its first ten
// characters); an unreadable text gives 0.
Date date_from_iso(std::string_view iso);
std::string iso_of(Date d);  // empty for 0
// "HH:MM:SS" from a time; empty for 0. And back.
std::string iso_of_time(Time t);
Time time_from_iso(std::string_view hms);

}  // namespace kpl52
