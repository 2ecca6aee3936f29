// GTime: a calendar date-time (UTC) packed into two 32-bit words, with the
// conversions to and from seconds since 1970 and the date-time texts.
//
// Word 0: bits 0-4 day of the month (0-based), 5-8 month (0-based), 9-16 year
// minus 1970. Word 1: bits 0-9 millisecond, 10-15 second, 16-21 minute, 22-26
// hour. Arithmetic in seconds stays within 1970-01-01 00:00:00 and
// 2038-01-19 03:14:07 (the range of a signed 32-bit second count): results
// beyond either end saturate there.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"
#include "wince_types.h"

enum TimeUnit {
  kTimeUnitYears = 0,
  kTimeUnitMonths = 1,
  kTimeUnitDays = 2,
  kTimeUnitHours = 3,
  kTimeUnitMinutes = 4,
  kTimeUnitSeconds = 5,
  kTimeUnitMilliseconds = 6,
};

bool IsLeapYear(int year);
// Days of the year before the 0-based month.
int DaysBeforeMonth(int month, bool leap);

class GTime {
 public:
  // 1970-01-01 00:00:00.000.
  GTime() = default;

  // Month and day are 0-based; every field out of range is fatal.
  void Set(int year, int month, int day, int hour, int minute, int second, int millisecond);
  void SetYear(int year);
  void SetMonth(int month);
  void SetMillisecond(int millisecond);

  int Year() const { return 1970 + static_cast<int>((word0_ >> 9) & 0xFF); }
  int Month() const { return static_cast<int>((word0_ >> 5) & 0xF); }
  int Day() const { return static_cast<int>(word0_ & 0x1F); }
  int Hour() const { return static_cast<int>((word1_ >> 22) & 0x1F); }
  int Minute() const { return static_cast<int>((word1_ >> 16) & 0x3F); }
  int Second() const { return static_cast<int>((word1_ >> 10) & 0x3F); }
  int Millisecond() const { return static_cast<int>(word1_ & 0x3FF); }
  uint32_t word0() const { return word0_; }
  uint32_t word1() const { return word1_; }

  // Values above 2147483647000 are taken as 2147483647000, negative ones as 0.
  static GTime FromMillisSinceEpoch(int64_t millis);
  // Millisecond 0; a negative count is taken as 0.
  void SetSecondsSinceEpoch(int32_t seconds);
  // To the nearest second (a millisecond of 500 or more rounds up).
  int32_t ToSecondsSinceEpoch() const;
  // Whole seconds times 1000 plus the millisecond, without rounding.
  int64_t ToMillisSinceEpoch() const;

  // Years and months need amount >= 0 (fatal otherwise).
  GTime Add(int32_t amount, TimeUnit unit) const;
  GTime Subtract(int32_t amount, TimeUnit unit) const;
  // In place; months >= 0. The day is kept as it is, so 31 January plus one
  // month holds day 31 in February, which reads as the first days of March.
  void AddMonths(int32_t months);
  void SubtractMonths(int32_t months);

 private:
  int32_t WholeSeconds() const;
  // Seconds since 1970 without rounding, saturated, the millisecond kept.
  void SetWholeSeconds(int64_t seconds);
  // Days to milliseconds, in either direction.
  GTime Shift(int64_t amount, TimeUnit unit) const;
  // Whole months in either direction, the day kept.
  void ShiftMonths(int64_t delta);

  uint32_t word0_ = 0;
  uint32_t word1_ = 0;
};

static_assert(sizeof(GTime) == 8, "GTime is two words");

// The time as the platform's SYSTEMTIME (UTC); false when the platform's
// conversion fails.
bool GTimeToSystemTime(const GTime& time, SYSTEMTIME* system_time);
// The user's locale's time text of the (UTC) time.
GString FormatTimeText(const GTime& time);
// The locale's date text, a blank and the time text.
GString FormatDateTimeText(const GTime& time);
