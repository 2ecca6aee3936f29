// The time calls under a frozen device clock.
#include <doctest/doctest.h>

#include <string>

#include "testing/test_device.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_time.h"

namespace {

// 2009-03-20 13:45:30.250 UTC, a Friday.
constexpr int64_t kFriday = 1237556730250LL;

// Fields left at their defaults give midnight, and wDayOfWeek stays 0 whatever the date is. The
// conversions below therefore have to accept a weekday that does not match the date.
SYSTEMTIME Make(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0, WORD ms = 0) {
  SYSTEMTIME st{};
  st.wYear = year;
  st.wMonth = month;
  st.wDay = day;
  st.wHour = hour;
  st.wMinute = minute;
  st.wSecond = second;
  st.wMilliseconds = ms;
  return st;
}

// The cast comes before the shift, since a 32-bit DWORD cannot be shifted by 32 bits.
uint64_t Units(const FILETIME& ft) { return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

}  // namespace

TEST_CASE("the counters follow the device's monotonic clock") {
  TestDevice device("clock.frozen = 1\n");
  LARGE_INTEGER frequency, before, after;
  REQUIRE(QueryPerformanceFrequency(&frequency));
  // At 1,000,000 counts a second one count is a microsecond, so the 1500 ms advanced below must
  // show as 1,500,000 counts.
  CHECK(frequency.QuadPart == 1000000);
  REQUIRE(QueryPerformanceCounter(&before));
  DWORD tick = GetTickCount();
  WinceClockAdvance(1500);
  REQUIRE(QueryPerformanceCounter(&after));
  CHECK(after.QuadPart - before.QuadPart == 1500000);
  // The unsigned difference stays right even if the tick count wraps between the two reads.
  CHECK(GetTickCount() - tick == 1500);

  // The armed fault makes the next call fail with the given code.
  WinceFaultArm("QueryPerformanceFrequency", 1, ERROR_NOT_SUPPORTED, false);
  CHECK_FALSE(QueryPerformanceFrequency(&frequency));
  CHECK(GetLastError() == ERROR_NOT_SUPPORTED);
}

TEST_CASE("the tick count wraps at 32 bits") {
  TestDevice device("clock.frozen = 1\n");
  int64_t ms = WinceClockTickMicros() / 1000;
  // The distance to the next multiple of 2^32 ms. With low bits 0x10 it is 0xFFFFFFF0, and 5 ms
  // more leaves a tick count of 5. With low bits 0 it is a full 2^32, which ends at 5 as well.
  int64_t to_wrap = 0x100000000LL - (ms & 0xFFFFFFFF);
  WinceClockAdvance(to_wrap + 5);
  CHECK(GetTickCount() == 5);
}

TEST_CASE("the system time is the device's UTC wall clock with its weekday") {
  TestDevice device("clock.frozen = 1\nclock.utc_ms = 1237556730250\n");
  SYSTEMTIME st;
  GetSystemTime(&st);
  CHECK(st.wYear == 2009);
  CHECK(st.wMonth == 3);
  CHECK(st.wDay == 20);
  // Weekdays count from Sunday as 0, so Friday is 5.
  CHECK(st.wDayOfWeek == 5);
  CHECK(st.wHour == 13);
  CHECK(st.wMinute == 45);
  CHECK(st.wSecond == 30);
  CHECK(st.wMilliseconds == 250);

  WinceClockSetUtc(951782400000LL);  // 2000-02-29, a Tuesday
  GetSystemTime(&st);
  CHECK(st.wMonth == 2);
  CHECK(st.wDay == 29);
  CHECK(st.wDayOfWeek == 2);
}

TEST_CASE("FILETIME counts 100-ns units since 1601 in both directions") {
  TestDevice device;
  // The expected weekday stands apart from st because Make leaves wDayOfWeek at 0.
  struct Case {
    SYSTEMTIME st;
    uint64_t units;
    WORD weekday;
  };
  // 116444736000000000 is the 11,644,473,600 seconds from 1601 to 1970 in 100-ns units. A
  // millisecond is 10,000 units and a second 10,000,000. The last entry lies 2^31 seconds after
  // 1970, one past what a signed 32-bit second count holds.
  const Case cases[] = {
      {Make(1601, 1, 1), 0, 1},
      {Make(1970, 1, 1), 116444736000000000ull, 4},
      {Make(2009, 3, 20, 13, 45, 30, 250), 116444736000000000ull + kFriday * 10000, 5},
      {Make(2038, 1, 19, 3, 14, 8), 116444736000000000ull + 2147483648ull * 10000000, 2},
  };
  for (const Case& c : cases) {
    FILETIME ft;
    REQUIRE(SystemTimeToFileTime(&c.st, &ft));
    CHECK(Units(ft) == c.units);
    SYSTEMTIME back;
    REQUIRE(FileTimeToSystemTime(&ft, &back));
    CHECK(back.wYear == c.st.wYear);
    CHECK(back.wMonth == c.st.wMonth);
    CHECK(back.wDay == c.st.wDay);
    CHECK(back.wHour == c.st.wHour);
    CHECK(back.wMinute == c.st.wMinute);
    CHECK(back.wSecond == c.st.wSecond);
    CHECK(back.wMilliseconds == c.st.wMilliseconds);
    // The weekday has to be worked out from the date, as the input carried 0.
    CHECK(back.wDayOfWeek == c.weekday);
  }
}

TEST_CASE("invalid times fail the conversions") {
  TestDevice device;
  // One field is out of range in each entry: the year before 1601, month 0 and 13, 29 February of
  // a common year, 31 April, day 0, hour 24, minute 60, second 60, millisecond 1000.
  const SYSTEMTIME bad[] = {
      Make(1600, 12, 31), Make(2009, 0, 1),         Make(2009, 13, 1),        Make(2009, 2, 29),
      Make(2009, 4, 31),  Make(2009, 1, 0),         Make(2009, 1, 1, 24),     Make(2009, 1, 1, 0, 60),
      Make(2009, 1, 1, 0, 0, 60), Make(2009, 1, 1, 0, 0, 0, 1000),
  };
  for (const SYSTEMTIME& st : bad) {
    FILETIME ft{};
    // Without the reset, the code left by the previous entry would satisfy the check below.
    SetLastError(0);
    CHECK_FALSE(SystemTimeToFileTime(&st, &ft));
    CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
  }
  // The counterpart of the refused 2009-02-29: 2008 is a leap year.
  SYSTEMTIME leap = Make(2008, 2, 29);
  FILETIME ft;
  CHECK(SystemTimeToFileTime(&leap, &ft));

  // The low half comes first in FILETIME, so this is 2^63, the smallest value with the top bit
  // set.
  FILETIME too_large{0, 0x80000000u};
  SYSTEMTIME st;
  CHECK_FALSE(FileTimeToSystemTime(&too_large, &st));
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
}

TEST_CASE("the time zone defaults to UTC and comes from the profile") {
  TestDevice device;
  TIME_ZONE_INFORMATION tz;
  // Without a daylight name in the profile the zone has no daylight time, hence UNKNOWN and not
  // STANDARD.
  CHECK(GetTimeZoneInformation(&tz) == TIME_ZONE_ID_UNKNOWN);
  CHECK(tz.Bias == 0);
  CHECK(std::u16string(tz.StandardName) == u"UTC");
  CHECK(tz.DaylightName[0] == 0);

  // The profile is rewritten while the device is in use, and the next call must already answer
  // from it. The bias is in minutes to add to local time to get UTC, so -60 is one hour ahead of
  // UTC.
  device.WriteProfile(
      "timezone.bias = -60\ntimezone.standard_name = Central Europe\n"
      "timezone.daylight_name = Central Europe Summer\ntimezone.daylight_bias = -60\n");
  CHECK(GetTimeZoneInformation(&tz) == TIME_ZONE_ID_STANDARD);
  CHECK(tz.Bias == -60);
  CHECK(tz.StandardBias == 0);
  CHECK(tz.DaylightBias == -60);
  CHECK(std::u16string(tz.DaylightName) == u"Central Europe Summer");

  device.WriteProfile("timezone.bias = -60\ntimezone.daylight_name = S\ntimezone.in_daylight = 1\n");
  CHECK(GetTimeZoneInformation(&tz) == TIME_ZONE_ID_DAYLIGHT);

  WinceFaultArm("GetTimeZoneInformation", 1, ERROR_GEN_FAILURE, false);
  // Failure has its own value here, because 0 is TIME_ZONE_ID_UNKNOWN, a valid answer.
  CHECK(GetTimeZoneInformation(&tz) == TIME_ZONE_ID_INVALID);
  CHECK(GetLastError() == ERROR_GEN_FAILURE);
}

TEST_CASE("date and time texts in the default locale") {
  TestDevice device;
  WCHAR text[64];
  SYSTEMTIME st = Make(2009, 3, 5, 13, 7, 9);
  // The count includes the terminating null: 8 characters and 1.
  CHECK(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, text, 64) == 9);
  CHECK(std::u16string(text) == u"3/5/2009");
  CHECK(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, text, 64) == 11);
  CHECK(std::u16string(text) == u"1:07:09 PM");
  // Hour 0 is written as 12 AM on the 12-hour clock.
  st.wHour = 0;
  GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, text, 64);
  CHECK(std::u16string(text) == u"12:07:09 AM");

  // A size of 0 asks for the length needed and writes nothing.
  CHECK(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, nullptr, 0) == 9);
  // 8 units hold the text but not its terminator, one short of the 9 needed.
  CHECK(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, text, 8) == 0);
  CHECK(GetLastError() == ERROR_INSUFFICIENT_BUFFER);
  CHECK(GetDateFormatW(LOCALE_USER_DEFAULT, 1, &st, nullptr, text, 64) == 0);
  CHECK(GetLastError() == ERROR_INVALID_FLAGS);
  CHECK(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &st, u"yyyy", text, 64) == 0);
  CHECK(GetLastError() == ERROR_NOT_SUPPORTED);
  st.wMonth = 2;
  st.wDay = 30;
  CHECK(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, text, 64) == 0);
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
}

TEST_CASE("a text without a time is the local time now") {
  // Local time is UTC minus the bias: 13:45:30 less 120 minutes is 11:45:30.
  TestDevice device("clock.frozen = 1\nclock.utc_ms = 1237556730250\ntimezone.bias = 120\n");
  WCHAR text[64];
  REQUIRE(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, text, 64) > 0);
  CHECK(std::u16string(text) == u"11:45:30 AM");
}
