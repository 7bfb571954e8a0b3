/*
 * Checks the day-number conversions in both directions, first on a table of known dates, then
 * against std::chrono for all 65536 values. Unsigned differences and the step from a time_t to a
 * local date are tested separately. The tests share no changing state, so their order is free.
 */
#include "inventory/day_numbers.h"

#include <gtest/gtest.h>

#include <chrono>

namespace stockhand {
namespace {

struct KnownDay {
  CalendarDate date;  // month, day, year
  DayNumber number;
};

// 28 February 1900 is 58 and 1 March is 59, with no leap day between; 32767 and 32768 straddle the
// 16-bit sign bit.
const KnownDay kKnownDays[] = {
    {{1, 1, 1900}, 0},      {{1, 31, 1900}, 30},    {{2, 1, 1900}, 31},      {{2, 28, 1900}, 58},
    {{3, 1, 1900}, 59},     {{1, 1, 1901}, 365},    {{12, 31, 1999}, 36523}, {{1, 1, 2000}, 36524},
    {{2, 29, 2000}, 36583}, {{9, 18, 1989}, 32767}, {{9, 19, 1989}, 32768},  {{6, 6, 2079}, 65535},
};

TEST(DayNumbers, KnownDatesConvertBothWays) {
  for (const KnownDay& k : kKnownDays) {
    EXPECT_EQ(DayNumberFromDate(k.date), k.number)
        << k.date.day << "." << k.date.month << "." << k.date.year;
    EXPECT_EQ(DateFromDayNumber(k.number), k.date) << k.number;
  }
}

// Every day number agrees with the standard library's proleptic Gregorian calendar, and the
// two conversions are exact inverses over the whole 16-bit range.
TEST(DayNumbers, WholeRangeMatchesGregorianCalendarAndRoundTrips) {
  using namespace std::chrono;
  const sys_days origin = sys_days{year{1900} / January / 1};
  // The counter is wider than DayNumber: a 16-bit one would wrap from 65535 to 0 and never end the
  // loop.
  for (uint32_t n = 0; n <= 65535; ++n) {
    year_month_day ymd{origin + days{n}};
    CalendarDate expected{static_cast<uint16_t>(unsigned(ymd.month())),
                          static_cast<uint16_t>(unsigned(ymd.day())),
                          static_cast<uint16_t>(int(ymd.year()))};
    CalendarDate got = DateFromDayNumber(static_cast<DayNumber>(n));
    ASSERT_EQ(got, expected) << n;
    ASSERT_EQ(DayNumberFromDate(got), n);
  }
}

TEST(DayNumbers, DifferencesAcrossTheSignBoundaryArePositive) {
  EXPECT_EQ(DaysBetween(32768, 32767), 1);
  EXPECT_EQ(DaysBetween(65535, 32767), 32768);
  // Arguments go day first, unlike CalendarDate's fields; 46374 - 32767 gives 13607.
  EXPECT_GT(DaysBetween(DayNumberFromDate(20, 12, 2026), 32767), 0);
}

TEST(DayNumbers, DateFromTimeGivesTheLocalCalendarDay) {
  std::tm noon{};
  noon.tm_year = 2026 - 1900;
  noon.tm_mon = 11;
  noon.tm_mday = 20;
  noon.tm_hour = 12;
  // A negative value lets mktime work out daylight saving; noon keeps an hour's shift within the
  // same day.
  noon.tm_isdst = -1;
  EXPECT_EQ(DateFromTime(std::mktime(&noon)), (CalendarDate{12, 20, 2026}));
}

}  // namespace
}  // namespace stockhand
