// Day numbers: dates as the count of days since 1 January 1900.
//
// Records keep dates as a DayNumber, an unsigned 16-bit count of days where 0 is 1 January 1900
// and 65535 is 6 June 2079, the last day that fits. The conversions follow the Gregorian calendar
// over that whole range (1900 is not a leap year, 2000 is). Day numbers from 32768 on are ordinary
// dates, so they are always compared and subtracted as unsigned 16-bit numbers: use DaysBetween
// rather than a plain int subtraction of possibly promoted values.
//
// Dates outside 1 January 1900 .. 6 June 2079 have no day number; the conversions then give
// whatever the arithmetic gives, and callers never pass them.
#pragma once

#include <cstdint>
#include <ctime>

namespace stockhand {

using DayNumber = uint16_t;

// A calendar date: day 1..31, month 1..12, four-digit year.
struct CalendarDate {
  uint16_t month = 1;
  uint16_t day = 1;
  uint16_t year = 1900;
  friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

// The system date in local time.
CalendarDate GetToday();

// The local calendar date of a point in time (GetToday for a given moment).
CalendarDate DateFromTime(std::time_t when);

DayNumber DayNumberFromDate(uint16_t day, uint16_t month, uint16_t year);
inline DayNumber DayNumberFromDate(const CalendarDate& d) {
  return DayNumberFromDate(d.day, d.month, d.year);
}

CalendarDate DateFromDayNumber(DayNumber n);

// Today as taken once at start-up: DayNumberFromDate of GetToday.
inline DayNumber TodayDayNumber() {
  return DayNumberFromDate(GetToday());
}

// later - earlier in unsigned 16-bit arithmetic (wraps like the stored numbers do).
inline uint16_t DaysBetween(DayNumber later, DayNumber earlier) {
  return static_cast<uint16_t>(later - earlier);
}

}  // namespace stockhand
