// GTime: packed words, conversions, calendar arithmetic with its units,
// saturation at the ends of the second count, and the date-time texts.
#include "common/base/public/gtime.h"

#include <doctest/doctest.h>

#include <cstring>

#include "common/base/internal/fatal_test_helper.h"
#include "testing/test_device.h"
#include "wince_errors.h"

namespace {

// Checks GTime against hand-computed values, from the bit layout up to the platform's texts. At
// builds a time from 0-based month and day, so At(2009, 2, 19) is 20 March 2009, and CheckFields
// compares the seven fields one by one. The arithmetic cases are tables of start, amount, unit and
// expected result, with separate cases for days past the month's end and for saturation. Invalid
// fields and a failing platform call are run through ExpectFatal.
GTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
  GTime t;
  t.Set(year, month, day, hour, minute, second, ms);
  return t;
}

void CheckFields(const GTime& t, int year, int month, int day, int hour, int minute, int second, int ms) {
  CHECK(t.Year() == year);
  CHECK(t.Month() == month);
  CHECK(t.Day() == day);
  CHECK(t.Hour() == hour);
  CHECK(t.Minute() == minute);
  CHECK(t.Second() == second);
  CHECK(t.Millisecond() == ms);
}

}  // namespace

TEST_CASE("GTime packs its fields into two words") {
  GTime zero;
  CHECK(zero.word0() == 0);
  CHECK(zero.word1() == 0);
  // 2009-03-20 13:45:30.250 (month and day 0-based).
  GTime t = At(2009, 2, 19, 13, 45, 30, 250);
  // 39 years << 9 is 19968, month 2 << 5 is 64, and day 19 brings the sum to 20051.
  CHECK(t.word0() == 20051u);
  // 13 << 22, 45 << 16, 30 << 10 and 250 add up to this.
  CHECK(t.word1() == 57506042u);
  t.SetMillisecond(999);
  // The low ten bits change from 250 to 999, and the seconds above them stay.
  CHECK(t.word1() == 57506042u - 250 + 999);
  t.SetYear(1970);
  t.SetMonth(11);
  // 1970 is stored as offset 0, so the old year bits must have been cleared; the day remains 19.
  CHECK(t.word0() == (19u | 11u << 5));
}

TEST_CASE("GTime from and to seconds since 1970") {
  struct Case {
    int64_t millis;
    int year, month, day, hour, minute, second, ms;
  };
  // The second row is 29 February 2000, a leap day in a year divisible by 100. The rows from
  // 2147483647000 on pin the upper limit, where the 999 ms are dropped as well, and the last shows
  // negative input becoming 0.
  const Case cases[] = {
      {0, 1970, 0, 0, 0, 0, 0, 0},
      {951782400000LL, 2000, 1, 28, 0, 0, 0, 0},
      {1237556730250LL, 2009, 2, 19, 13, 45, 30, 250},
      {2147483647000LL, 2038, 0, 18, 3, 14, 7, 0},
      {2147483647999LL, 2038, 0, 18, 3, 14, 7, 0},
      {4000000000000LL, 2038, 0, 18, 3, 14, 7, 0},
      {-5, 1970, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    CAPTURE(c.millis);
    CheckFields(GTime::FromMillisSinceEpoch(c.millis), c.year, c.month, c.day, c.hour, c.minute, c.second, c.ms);
  }
  CHECK(At(2009, 2, 19, 13, 45, 30).ToSecondsSinceEpoch() == 1237556730);
  CHECK(At(2038, 0, 18, 3, 14, 7).ToSecondsSinceEpoch() == 2147483647);
  // Half a second rounds up and 499 ms rounds down, so one millisecond moves the result by a full
  // second.
  CHECK(At(2000, 0, 0, 12, 0, 0, 500).ToSecondsSinceEpoch() - At(2000, 0, 0, 12, 0, 0, 499).ToSecondsSinceEpoch() ==
        1);
}

TEST_CASE("GTime gives its milliseconds since 1970 without rounding the second") {
  // The values ending in 499 and 500 lie on both sides of the rounding limit of
  // ToSecondsSinceEpoch and must both come back unchanged.
  for (int64_t millis : {0LL, 999LL, 1262304000000LL, 1237556730499LL, 1237556730500LL, 2147483647000LL}) {
    CAPTURE(millis);
    CHECK(GTime::FromMillisSinceEpoch(millis).ToMillisSinceEpoch() == millis);
  }
  CHECK(GTime::FromMillisSinceEpoch(4000000000000LL).ToMillisSinceEpoch() == 2147483647000LL);
}

TEST_CASE("GTime adds and subtracts in every unit") {
  struct Case {
    GTime from;
    int32_t amount;
    TimeUnit unit;
    bool add;
    GTime to;
  };
  // The rows aim at carries: 800 + 300 ms moves into the next second, 13 months from December
  // crosses two year ends, and 300 ms taken from 0.100 s goes back over midnight and shows 800.
  // Add also takes a negative count of hours. The last row adds nothing.
  const Case cases[] = {
      {At(2000, 1, 27, 12, 0, 0, 250), 1, kTimeUnitDays, true, At(2000, 1, 28, 12, 0, 0, 250)},
      {At(2000, 0, 0, 12, 0, 0, 800), 300, kTimeUnitMilliseconds, true, At(2000, 0, 0, 12, 0, 1, 100)},
      {At(2000, 0, 0, 12, 0, 0, 800), 2300, kTimeUnitMilliseconds, true, At(2000, 0, 0, 12, 0, 3, 100)},
      {At(2009, 11, 14), 13, kTimeUnitMonths, true, At(2011, 0, 14)},
      {At(2009, 11, 14), 2, kTimeUnitYears, true, At(2011, 11, 14)},
      {At(2009, 11, 30, 23, 59, 59, 999), 1, kTimeUnitSeconds, true, At(2010, 0, 0, 0, 0, 0, 999)},
      {At(2009, 5, 0, 23, 30), 45, kTimeUnitMinutes, true, At(2009, 5, 1, 0, 15)},
      {At(2009, 5, 0, 23), 25, kTimeUnitHours, true, At(2009, 5, 2, 0)},
      {At(2009, 5, 0, 23), -25, kTimeUnitHours, true, At(2009, 4, 30, 22)},
      {At(2009, 2, 5), 5, kTimeUnitMonths, false, At(2008, 9, 5)},
      {At(2009, 2, 5), 1, kTimeUnitYears, false, At(2008, 2, 5)},
      {At(2009, 2, 1, 0, 0, 0, 100), 300, kTimeUnitMilliseconds, false, At(2009, 2, 0, 23, 59, 59, 800)},
      {At(2009, 2, 0), 1, kTimeUnitDays, false, At(2009, 1, 27)},
      {At(2009, 2, 1, 10, 0, 0, 7), 0, kTimeUnitDays, true, At(2009, 2, 1, 10, 0, 0, 7)},
  };
  for (const Case& c : cases) {
    GTime result = c.add ? c.from.Add(c.amount, c.unit) : c.from.Subtract(c.amount, c.unit);
    CAPTURE(c.amount);
    CAPTURE(static_cast<int>(c.unit));
    // Comparing the packed words covers the whole time at once, including fields the operation
    // should have left alone.
    CHECK(result.word0() == c.to.word0());
    CHECK(result.word1() == c.to.word1());
  }
}

TEST_CASE("GTime month arithmetic keeps the day, which reads on into the next month") {
  GTime t = At(2009, 0, 30);
  t.AddMonths(1);
  CHECK(t.Month() == 1);
  CHECK(t.Day() == 30);
  // February starts at day 31 of the year, so its day 30 is day 61; March starts at 59, which
  // makes this March day 2. In leap year 2008 March starts at 60, hence day 1 below.
  CHECK(t.ToSecondsSinceEpoch() == At(2009, 2, 2).ToSecondsSinceEpoch());
  GTime leap = At(2008, 0, 30);
  leap.AddMonths(1);
  CHECK(leap.ToSecondsSinceEpoch() == At(2008, 2, 1).ToSecondsSinceEpoch());
  GTime back = At(2009, 2, 30);
  back.SubtractMonths(1);
  CHECK(back.Month() == 1);
  CHECK(back.Day() == 30);
}

TEST_CASE("GTime arithmetic saturates at the ends of the second count") {
  GTime last = GTime::FromMillisSinceEpoch(2147483647000LL);
  CHECK(At(2038, 0, 18).Add(30, kTimeUnitDays).ToSecondsSinceEpoch() == 2147483647);
  // Days are added to whole seconds, so the 400 ms survive the cap.
  CheckFields(At(2038, 0, 18, 0, 0, 0, 400).Add(365, kTimeUnitDays), 2038, 0, 18, 3, 14, 7, 400);
  // Milliseconds are part of the sum here, and the cap lies at 999 ms past the last second.
  CheckFields(last.Add(2000, kTimeUnitMilliseconds), 2038, 0, 18, 3, 14, 7, 999);
  CheckFields(last.Add(2147483647, kTimeUnitHours), 2038, 0, 18, 3, 14, 7, 0);
  CheckFields(At(1970, 0, 1, 0, 0, 0, 10).Subtract(3, kTimeUnitDays), 1970, 0, 0, 0, 0, 0, 10);
  // Unlike the day case above, the fraction is consumed too and ends at 0.
  CheckFields(At(1970, 0, 0, 0, 0, 0, 10).Subtract(20, kTimeUnitMilliseconds), 1970, 0, 0, 0, 0, 0, 0);
  GTime later = At(2030, 5, 0).Add(20, kTimeUnitYears);
  // Year arithmetic does not pass through seconds and may go beyond 2038; the conversion on the
  // next line is what saturates.
  CHECK(later.Year() == 2050);
  CHECK(later.ToSecondsSinceEpoch() == 2147483647);
  CHECK(At(2009, 0, 0).Add(2147483647, kTimeUnitYears).Year() == 2225);
  CHECK(At(2009, 0, 0).Subtract(100, kTimeUnitYears).Year() == 1970);
}

TEST_CASE("GTime calendar helpers") {
  CHECK(IsLeapYear(2000));
  CHECK(IsLeapYear(2008));
  CHECK_FALSE(IsLeapYear(1900));
  CHECK_FALSE(IsLeapYear(2009));
  CHECK(DaysBeforeMonth(2, false) == 59);
  CHECK(DaysBeforeMonth(2, true) == 60);
  CHECK(DaysBeforeMonth(11, false) == 334);
  CHECK(DaysBeforeMonth(11, true) == 335);
  GTime t;
  t.Set(2009, 1, 27, 0, 0, 0, 0);
  // The day has to be checked against the new year 2008, not the 2009 still stored: day 28 of
  // February exists in leap years alone.
  t.Set(2008, 1, 28, 0, 0, 0, 0);
  CHECK(t.Day() == 28);
}

TEST_CASE("GTime fields out of range are fatal") {
  // Day 28 is 29 February, missing in 2009; the day 30 tried below for month 3 would be 31 April.
  ExpectFatal([] { At(2009, 1, 28); });
  ExpectFatal([] { At(1969, 0, 0); });
  ExpectFatal([] { At(2009, 12, 0); });
  ExpectFatal([] { At(2009, 3, 30); });
  ExpectFatal([] { At(2009, 0, 0, 24); });
  ExpectFatal([] { At(2009, 0, 0, 0, 60); });
  ExpectFatal([] { At(2009, 0, 0, 0, 0, 60); });
  ExpectFatal([] { At(2009, 0, 0, 0, 0, 0, 1000); });
  ExpectFatal([] { At(2009, 0, 0).AddMonths(-1); });
  // Negative amounts are refused for years and months, though hours accept them.
  ExpectFatal([] { At(2009, 0, 0).Add(-1, kTimeUnitYears); });
}

TEST_CASE("GTime as SYSTEMTIME and as texts of the UTC value") {
  // A zone away from UTC would show up as a shifted hour; the expected values stay at 13:45.
  TestDevice device("timezone.bias = -120\n");
  SYSTEMTIME st;
  REQUIRE(GTimeToSystemTime(At(2009, 2, 19, 13, 45, 30, 250), &st));
  // SYSTEMTIME counts months and days from 1 and places the weekday, 5 for Friday, before the day.
  const SYSTEMTIME friday = {2009, 3, 5, 20, 13, 45, 30, 250};
  CHECK(std::memcmp(&st, &friday, sizeof st) == 0);
  CHECK(FormatTimeText(At(2009, 2, 19, 13, 45, 30)).EqualsUtf8("1:45:30 PM"));
  CHECK(FormatDateTimeText(At(2009, 2, 19, 9, 5, 0)).EqualsUtf8("3/20/2009 9:05:00 AM"));
}

TEST_CASE("a date-time text the platform cannot produce is fatal") {
  ExpectFatal([] {
    // FormatDateTimeText asks for the date first, and PlatformText insists on a positive length.
    WinceFaultArm("GetDateFormatW", 1, ERROR_GEN_FAILURE, false);
    FormatDateTimeText(GTime());
  });
}
