// Packed date-times: validation, conversion to and from seconds since 1970,
// calendar arithmetic and the date-time texts.
#include "common/base/public/gtime.h"

#include "common/base/public/logging.h"
#include "windows.h"

namespace {

// Keeps a calendar time in two packed words and does arithmetic on it by two routes. Set checks
// the seven fields together and packs them, while the single-field setters patch their own bits.
// Days down to milliseconds travel through a count since 1970 (WholeSeconds out,
// SetSecondsSinceEpoch back) and so saturate at the 32-bit limit in January 2038. Years and months
// go through ShiftMonths, which edits the year and month bits directly and reaches 2225.
// SYSTEMTIME and the texts are built from the millisecond count, so they share its 2038 limit.
constexpr int kFirstYear = 1970;
constexpr int kLastYear = kFirstYear + 255;
constexpr int64_t kMaxSeconds = 2147483647;
constexpr int64_t kMaxMillis = kMaxSeconds * 1000;
// Indexed by the unit in Shift, so the order must match TimeUnit. The two leading zeros are not
// used, as Shift insists on days to seconds.
constexpr int64_t kSecondsPerUnit[] = {0, 0, 86400, 3600, 60, 1};
constexpr int kTextBufferSize = 256;

// Takes a 0-based month. December works because the table in DaysBeforeMonth has a thirteenth
// entry; February 2008 gives 60 - 31 = 29.
int DaysInMonth(int year, int month) {
  return DaysBeforeMonth(month + 1, IsLeapYear(year)) - DaysBeforeMonth(month, IsLeapYear(year));
}

int64_t Clamp(int64_t v, int64_t low, int64_t high) { return v < low ? low : (v > high ? high : v); }

// The platform's text for the time; fatal when it produces nothing.
typedef int (*FormatCall)(LCID, DWORD, const SYSTEMTIME*, LPCWSTR, LPWSTR, int);
GString PlatformText(const GTime& time, FormatCall call) {
  SYSTEMTIME st;
  bool converted = GTimeToSystemTime(time, &st);
  KDASSERT(converted);
  WCHAR buffer[kTextBufferSize];
  int n = call(LOCALE_USER_DEFAULT, 0, &st, nullptr, buffer, kTextBufferSize);
  KDASSERT(n > 0);
  return GString::FromWide(buffer);
}

}  // namespace

bool IsLeapYear(int year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

int DaysBeforeMonth(int month, bool leap) {
  static const int kCommon[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
  // The leap day ends month 1, so it counts from month 2 on.
  return kCommon[month] + (leap && month >= 2 ? 1 : 0);
}

void GTime::Set(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  KDASSERT(year >= kFirstYear && year <= kLastYear);
  KDASSERT(month >= 0 && month <= 11);
  // Relies on the month check above, which keeps DaysInMonth inside its table.
  KDASSERT(day >= 0 && day < DaysInMonth(year, month));
  KDASSERT(hour >= 0 && hour <= 23);
  KDASSERT(minute >= 0 && minute <= 59);
  KDASSERT(second >= 0 && second <= 59);
  KDASSERT(millisecond >= 0 && millisecond <= 999);
  // Day takes bits 0 to 4, month 5 to 8 and the year offset 9 to 16.
  word0_ = static_cast<uint32_t>(day) | static_cast<uint32_t>(month) << 5 |
           static_cast<uint32_t>(year - kFirstYear) << 9;
  // Milliseconds take bits 0 to 9, seconds 10 to 15, minutes 16 to 21 and the hour starts at 22.
  word1_ = static_cast<uint32_t>(millisecond) | static_cast<uint32_t>(second) << 10 |
           static_cast<uint32_t>(minute) << 16 | static_cast<uint32_t>(hour) << 22;
}

// The setters of single fields check only their own range: AddMonths leaves
// the day as it is, even where the new month is shorter.
void GTime::SetYear(int year) {
  KDASSERT(year >= kFirstYear && year <= kLastYear);
  word0_ = (word0_ & ~(0xFFu << 9)) | static_cast<uint32_t>(year - kFirstYear) << 9;
}

void GTime::SetMonth(int month) {
  KDASSERT(month >= 0 && month <= 11);
  word0_ = (word0_ & ~(0xFu << 5)) | static_cast<uint32_t>(month) << 5;
}

void GTime::SetMillisecond(int millisecond) {
  KDASSERT(millisecond >= 0 && millisecond <= 999);
  word1_ = (word1_ & ~0x3FFu) | static_cast<uint32_t>(millisecond);
}

GTime GTime::FromMillisSinceEpoch(int64_t millis) {
  if (millis > kMaxMillis) {
    LogWarningIfEnabled("Rounding millis_since_epoch down to max int32.");
    millis = kMaxMillis;
  }
  if (millis < 0) millis = 0;
  GTime t;
  t.SetSecondsSinceEpoch(static_cast<int32_t>(millis / 1000));
  // Has to follow SetSecondsSinceEpoch, which resets the milliseconds to 0.
  t.SetMillisecond(static_cast<int>(millis % 1000));
  return t;
}

void GTime::SetSecondsSinceEpoch(int32_t seconds) {
  if (seconds < 0) seconds = 0;
  int rest = seconds / 86400;
  int year = kFirstYear;
  // Peels off whole years, then months. For 1237556730 there are 14323 days; 1970 to 2008 use up
  // 14245, and the remaining 78 lie between 59 and 90, giving month 2, day 19.
  for (;;) {
    int days = IsLeapYear(year) ? 366 : 365;
    if (rest < days) break;
    rest -= days;
    ++year;
  }
  bool leap = IsLeapYear(year);
  int month = 0;
  while (month < 11 && DaysBeforeMonth(month + 1, leap) <= rest) ++month;
  int in_day = seconds % 86400;
  Set(year, month, rest - DaysBeforeMonth(month, leap), in_day / 3600, in_day / 60 % 60, in_day % 60, 0);
}

int32_t GTime::WholeSeconds() const {
  int64_t y = Year() - 1;
  // The subtracted constant makes 1 January 1970 day 0: 365 * 1970 + 492 - 19 + 4 = 719527. The
  // day is simply added, so one past the end of its month runs on into the next.
  int64_t days = 365 * static_cast<int64_t>(Year()) + y / 4 - y / 100 + y / 400 +
                 DaysBeforeMonth(Month(), IsLeapYear(Year())) + Day() - 719527;
  int64_t seconds = ((days * 24 + Hour()) * 60 + Minute()) * 60 + Second();
  return static_cast<int32_t>(Clamp(seconds, 0, kMaxSeconds));
}

int32_t GTime::ToSecondsSinceEpoch() const {
  int64_t seconds = WholeSeconds() + (Millisecond() >= 500 ? 1 : 0);
  return static_cast<int32_t>(Clamp(seconds, 0, kMaxSeconds));
}

// Uses the truncated second: with a rounded one, 1.500 s would come out as 2500 instead of 1500.
int64_t GTime::ToMillisSinceEpoch() const { return static_cast<int64_t>(WholeSeconds()) * 1000 + Millisecond(); }

void GTime::SetWholeSeconds(int64_t seconds) {
  // Saved first because SetSecondsSinceEpoch clears it; a saturated result therefore keeps its old
  // milliseconds.
  int millisecond = Millisecond();
  SetSecondsSinceEpoch(static_cast<int32_t>(Clamp(seconds, 0, kMaxSeconds)));
  SetMillisecond(millisecond);
}

GTime GTime::Shift(int64_t amount, TimeUnit unit) const {
  GTime t = *this;
  // Returning here leaves the fields untouched, where the trip through seconds would normalize a
  // day past its month's end or cap a year after 2038.
  if (amount == 0) return t;
  if (unit == kTimeUnitMilliseconds) {
    // The upper bound allows 999 extra because ToMillisSinceEpoch adds the fraction to a capped
    // second.
    int64_t millis = Clamp(ToMillisSinceEpoch() + amount, 0, kMaxMillis + 999);
    t.SetWholeSeconds(millis / 1000);
    t.SetMillisecond(static_cast<int>(millis % 1000));
  } else {
    KDASSERT(unit >= kTimeUnitDays && unit <= kTimeUnitSeconds);
    t.SetWholeSeconds(WholeSeconds() + amount * kSecondsPerUnit[unit]);
  }
  return t;
}

GTime GTime::Add(int32_t amount, TimeUnit unit) const {
  if (unit != kTimeUnitYears && unit != kTimeUnitMonths) return Shift(amount, unit);
  KDASSERT(amount >= 0);
  GTime t = *this;
  t.ShiftMonths(static_cast<int64_t>(amount) * (unit == kTimeUnitYears ? 12 : 1));
  return t;
}

GTime GTime::Subtract(int32_t amount, TimeUnit unit) const {
  // Widened before the negation, since the lowest int32 has no positive counterpart in 32 bits.
  if (unit != kTimeUnitYears && unit != kTimeUnitMonths) return Shift(-static_cast<int64_t>(amount), unit);
  KDASSERT(amount >= 0);
  GTime t = *this;
  t.ShiftMonths(-static_cast<int64_t>(amount) * (unit == kTimeUnitYears ? 12 : 1));
  return t;
}

void GTime::ShiftMonths(int64_t delta) {
  // Counts months from January 1970. December 2009 plus 13 is 39 * 12 + 11 + 13 = 492, which
  // splits into 41 years and month 0, January 2011. Out-of-range results stop at January 1970 or
  // December 2225.
  int64_t months = static_cast<int64_t>(Year() - kFirstYear) * 12 + Month() + delta;
  months = Clamp(months, 0, static_cast<int64_t>(kLastYear - kFirstYear) * 12 + 11);
  SetYear(kFirstYear + static_cast<int>(months / 12));
  SetMonth(static_cast<int>(months % 12));
}

void GTime::AddMonths(int32_t months) {
  KDASSERT(months >= 0);
  ShiftMonths(months);
}

void GTime::SubtractMonths(int32_t months) {
  KDASSERT(months >= 0);
  ShiftMonths(-static_cast<int64_t>(months));
}

bool GTimeToSystemTime(const GTime& time, SYSTEMTIME* system_time) {
  // FILETIME counts units of 100 ns from 1601, so milliseconds are scaled by 10000 and moved by
  // the distance to 1970. No time zone is applied.
  uint64_t units = static_cast<uint64_t>(time.ToMillisSinceEpoch()) * 10000 + 116444736000000000ull;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(units);
  ft.dwHighDateTime = static_cast<DWORD>(units >> 32);
  return FileTimeToSystemTime(&ft, system_time) != FALSE;
}

GString FormatTimeText(const GTime& time) { return PlatformText(time, &GetTimeFormatW); }

GString FormatDateTimeText(const GTime& time) {
  GString date = PlatformText(time, &GetDateFormatW);
  GString clock = FormatTimeText(time);
  return GString::Format("%S %S", &date, &clock);
}
