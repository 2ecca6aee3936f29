// The platform's time calls over the device clock: counters, system time,
// FILETIME conversion, the time zone from the profile, date and time texts.
#include <cstdio>
#include <string>

#include "wince/coredll/device_internal.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_time.h"

namespace {

constexpr int64_t kMicrosPerDay = 86400LL * 1000000;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kDaysFrom1601To1970 = 134774;
// The largest FILETIME the platform converts (the top bit is clear).
constexpr uint64_t kMaxFileTime = 0x7FFFFFFFFFFFFFFFull;
// The largest convertible FILETIME falls within the year 30828, so this is the last year whose
// dates all fit.
constexpr WORD kMaxYear = 30827;

// By the century rule 1900 is no leap year, but 2000 is.
bool IsLeap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int64_t year, int month) {
  // The month must be 1 to 12, as it indexes the table; ValidSystemTime tests it before calling.
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Counts years from March, so that the leap day comes last: January and February belong to the
  // year before.
  y -= m <= 2;
  // Rounds down for negative years too, where plain division would round towards zero; the year of
  // the era then stays in 0..399.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // The day within the March-based year: 1 March gives 0, 1 January (1530 + 2) / 5 = 306.
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. 1970-01-01 has era 4 and day 135080 in it: 584388 +
  // 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil: day 0 gives era 4, year 369 and day 306 of the March-based year,
// which is 1 January 1970.
void CivilFromDays(int64_t z, int64_t* y, int* m, int* d) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365, so the last day of a leap year does not spill
  // into the next.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = yoe + era * 400 + (*m <= 2);
}

// Microseconds since 1970 (may be negative) to SYSTEMTIME.
SYSTEMTIME SystemTimeFromMicros(int64_t us) {
  int64_t days = us / kMicrosPerDay;
  int64_t rest = us % kMicrosPerDay;
  // Division rounds towards zero, so times before 1970 need a borrowed day: -1 us becomes day -1
  // with 86399999999 us, or 1969-12-31 23:59:59.999.
  if (rest < 0) {
    rest += kMicrosPerDay;
    --days;
  }
  int64_t year;
  int month, day;
  CivilFromDays(days, &year, &month, &day);
  SYSTEMTIME st;
  st.wYear = static_cast<WORD>(year);
  st.wMonth = static_cast<WORD>(month);
  st.wDay = static_cast<WORD>(day);
  // 1970-01-01 was a Thursday (4).
  int64_t weekday = (days + 4) % 7;
  st.wDayOfWeek = static_cast<WORD>(weekday < 0 ? weekday + 7 : weekday);
  int64_t ms = rest / 1000;
  st.wHour = static_cast<WORD>(ms / 3600000);
  st.wMinute = static_cast<WORD>(ms / 60000 % 60);
  st.wSecond = static_cast<WORD>(ms / 1000 % 60);
  st.wMilliseconds = static_cast<WORD>(ms % 1000);
  return st;
}

// Called first in the functions that use it, so an armed fault decides the error even when the
// arguments are bad too.
bool Fails(const char* call) {
  DWORD e = WinceFaultHit(call);
  if (e == 0) return false;
  SetLastError(e);
  return true;
}

// The biases are in minutes and are subtracted from UTC: -120 means two hours ahead.
struct Zone {
  LONG bias;
  LONG standard_bias;
  LONG daylight_bias;
  std::string standard_name;
  std::string daylight_name;
  bool in_daylight;
};

Zone ProfileZone() {
  Zone z;
  z.bias = static_cast<LONG>(WinceProfileInt("timezone.bias", 0));
  z.standard_bias = static_cast<LONG>(WinceProfileInt("timezone.standard_bias", 0));
  z.daylight_bias = static_cast<LONG>(WinceProfileInt("timezone.daylight_bias", 0));
  z.standard_name = WinceProfileString("timezone.standard_name", "UTC");
  z.daylight_name = WinceProfileString("timezone.daylight_name", "");
  // A zone without a daylight name is never in daylight time, whatever the profile says.
  z.in_daylight = !z.daylight_name.empty() && WinceProfileBool("timezone.in_daylight", false);
  return z;
}

void CopyName(const std::string& utf8, WCHAR (&target)[32]) {
  std::u16string name = WinceToUtf16(utf8);
  // Cuts a long name to 31 units to keep room for the NUL.
  size_t n = name.size() < 31 ? name.size() : 31;
  name.copy(target, n);
  target[n] = 0;
}

bool ValidSystemTime(const SYSTEMTIME& st) {
  return st.wYear >= 1601 && st.wYear <= kMaxYear && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
         st.wDay <= DaysInMonth(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 &&
         st.wMilliseconds < 1000;
}

// The local time now: UTC minus the zone's bias in effect.
SYSTEMTIME LocalNow() {
  Zone z = ProfileZone();
  LONG bias = z.bias + (z.in_daylight ? z.daylight_bias : z.standard_bias);
  // With a bias of -60 and a daylight bias of -60 in effect, the local time is UTC plus 120
  // minutes.
  return SystemTimeFromMicros(WinceClockUtcMicros() - static_cast<int64_t>(bias) * 60 * 1000000);
}

// Shared tail of the two text calls: validation, the size query and the copy.
int AnswerText(const char* call, LCID locale, DWORD flags, LPCWSTR format, bool valid, const std::string& text,
               LPWSTR buffer, int buffer_size) {
  if (Fails(call)) return 0;
  if (flags != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  if (format != nullptr) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  if (!valid || (locale != LOCALE_USER_DEFAULT && locale != LOCALE_SYSTEM_DEFAULT) || buffer_size < 0 ||
      (buffer_size > 0 && buffer == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string wide = WinceToUtf16(text);
  int needed = static_cast<int>(wide.size()) + 1;
  // A size of 0 only asks for the length, NUL included, and needs no buffer: "1/2/2006" answers 9.
  // A buffer of 8 would be refused below and left unwritten.
  if (buffer_size == 0) return needed;
  if (buffer_size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  wide.copy(buffer, wide.size());
  buffer[wide.size()] = 0;
  return needed;
}

}  // namespace

extern "C" BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (Fails("QueryPerformanceCounter")) return FALSE;
  if (count == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  count->QuadPart = WinceClockTickMicros();
  return TRUE;
}

extern "C" BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (Fails("QueryPerformanceFrequency")) return FALSE;
  if (frequency == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The counter is the device clock in microseconds, hence a million ticks a second.
  frequency->QuadPart = 1000000;
  return TRUE;
}

// Wraps to 0 after 2^32 ms, about 49.7 days.
extern "C" DWORD GetTickCount() { return static_cast<DWORD>(WinceClockTickMicros() / 1000); }

extern "C" void GetSystemTime(LPSYSTEMTIME time) {
  if (time != nullptr) *time = SystemTimeFromMicros(WinceClockUtcMicros());
}

extern "C" BOOL SystemTimeToFileTime(const SYSTEMTIME* system_time, LPFILETIME file_time) {
  if (Fails("SystemTimeToFileTime")) return FALSE;
  if (system_time == nullptr || file_time == nullptr || !ValidSystemTime(*system_time)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const SYSTEMTIME& st = *system_time;
  int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) + kDaysFrom1601To1970;
  // Days, hours and minutes are folded into minutes and then milliseconds, all unsigned 64-bit.
  // 1601-01-01 00:00 gives 0; the year limit keeps the result within kMaxFileTime.
  uint64_t ms = ((static_cast<uint64_t>(days) * 24 + st.wHour) * 60 + st.wMinute) * 60000 +
                static_cast<uint64_t>(st.wSecond) * 1000 + st.wMilliseconds;
  // A FILETIME counts 100 ns steps, 10000 to the millisecond. The wDayOfWeek of the input plays no
  // part.
  uint64_t units = ms * 10000;
  file_time->dwLowDateTime = static_cast<DWORD>(units);
  file_time->dwHighDateTime = static_cast<DWORD>(units >> 32);
  return TRUE;
}

extern "C" BOOL FileTimeToSystemTime(const FILETIME* file_time, LPSYSTEMTIME system_time) {
  if (Fails("FileTimeToSystemTime")) return FALSE;
  if (file_time == nullptr || system_time == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The high half is widened before the shift, which would otherwise push it out of 32 bits.
  uint64_t units = (static_cast<uint64_t>(file_time->dwHighDateTime) << 32) | file_time->dwLowDateTime;
  if (units > kMaxFileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Ten 100 ns steps make a microsecond, and a remainder is dropped. Times before 1970 come out
  // negative, which SystemTimeFromMicros handles.
  int64_t us = static_cast<int64_t>(units / 10) - kDaysFrom1601To1970 * kMicrosPerDay;
  *system_time = SystemTimeFromMicros(us);
  return TRUE;
}

extern "C" DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION info) {
  if (Fails("GetTimeZoneInformation")) return TIME_ZONE_ID_INVALID;
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  Zone z = ProfileZone();
  *info = TIME_ZONE_INFORMATION{};
  info->Bias = z.bias;
  info->StandardBias = z.standard_bias;
  info->DaylightBias = z.daylight_bias;
  CopyName(z.standard_name, info->StandardName);
  CopyName(z.daylight_name, info->DaylightName);
  // Without a daylight name the zone has no daylight time, so neither standard nor daylight is
  // answered.
  if (z.daylight_name.empty()) return TIME_ZONE_ID_UNKNOWN;
  return z.in_daylight ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

extern "C" int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR format, LPWSTR buffer,
                              int buffer_size) {
  SYSTEMTIME st = date != nullptr ? *date : LocalNow();
  char text[32];
  // Formatted before validation, yet even three values of 65535 take 17 characters, so the text
  // fits. AnswerText discards it if the date is invalid.
  std::snprintf(text, sizeof text, "%u/%u/%u", st.wMonth, st.wDay, st.wYear);
  return AnswerText("GetDateFormatW", locale, flags, format, ValidSystemTime(st), text, buffer, buffer_size);
}

extern "C" int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR buffer,
                              int buffer_size) {
  SYSTEMTIME st = time != nullptr ? *time : LocalNow();
  // Only the printed fields are checked; a bad date or millisecond does not stop the time text.
  bool valid = st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60;
  // Hours 0 and 12 both print as 12, with AM and PM telling them apart; 13 prints as 1 PM.
  unsigned hour12 = st.wHour % 12 == 0 ? 12 : st.wHour % 12;
  char text[32];
  std::snprintf(text, sizeof text, "%u:%02u:%02u %s", hour12, st.wMinute, st.wSecond,
                st.wHour < 12 ? "AM" : "PM");
  return AnswerText("GetTimeFormatW", locale, flags, format, valid, text, buffer, buffer_size);
}
