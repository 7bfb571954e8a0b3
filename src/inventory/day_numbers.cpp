#include "inventory/day_numbers.h"

namespace stockhand {

CalendarDate DateFromTime(std::time_t when) {
  std::tm parts{};
  localtime_r(&when, &parts);
  CalendarDate d;
  d.day = static_cast<uint16_t>(parts.tm_mday);
  d.month = static_cast<uint16_t>(parts.tm_mon + 1);
  d.year = static_cast<uint16_t>(parts.tm_year + 1900);
  return d;
}

CalendarDate GetToday() {
  return DateFromTime(std::time(nullptr));
}

DayNumber DayNumberFromDate(uint16_t day, uint16_t month, uint16_t year) {
  // January and February 1900 lie before the first 29 February the formula below would assume.
  if (year == 1900 && (month == 1 || month == 2)) {
    return static_cast<DayNumber>(month == 1 ? day - 1 : day + 30);
  }
  // Count years from March, so that the leap day falls at the end of the counted year.
  uint32_t m, y;
  if (month > 2) {
    m = month - 3u;
    y = year - 1900u;
  } else {
    m = month + 9u;
    y = year - 1901u;
  }
  uint32_t n = (y * 1461u) / 4u + (153u * m + 2u) / 5u + day + 58u;
  return static_cast<DayNumber>(n);
}

CalendarDate DateFromDayNumber(DayNumber n) {
  CalendarDate d;
  if (n <= 58) {
    d.year = 1900;
    if (n <= 30) {
      d.month = 1;
      d.day = static_cast<uint16_t>(n + 1);
    } else {
      d.month = 2;
      d.day = static_cast<uint16_t>(n - 30);
    }
    return d;
  }
  uint32_t t = 4u * n - 233u;
  uint32_t y = t / 1461u;
  uint32_t dd = ((t % 1461u) / 4u) * 5u + 2u;
  uint32_t month = dd / 153u;
  d.day = static_cast<uint16_t>((dd % 153u) / 5u + 1u);
  uint32_t year = y + 1900u;
  if (month < 10) {
    month += 3;
  } else {
    month -= 9;
    year += 1;
  }
  d.month = static_cast<uint16_t>(month);
  d.year = static_cast<uint16_t>(year);
  return d;
}

}  // namespace stockhand
