// Time calls of the platform: the tick and performance counters, the system
// time as SYSTEMTIME and FILETIME, the time zone, and date and time texts.
#pragma once

#include "wince_types.h"

#define TIME_ZONE_ID_UNKNOWN 0
#define TIME_ZONE_ID_STANDARD 1
#define TIME_ZONE_ID_DAYLIGHT 2
#define TIME_ZONE_ID_INVALID ((DWORD)0xFFFFFFFF)

#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_USER_DEFAULT 0x0400
#define ERROR_INVALID_FLAGS 1004L

typedef DWORD LCID;

typedef struct _TIME_ZONE_INFORMATION {
  LONG Bias;
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
} TIME_ZONE_INFORMATION, *PTIME_ZONE_INFORMATION, *LPTIME_ZONE_INFORMATION;
static_assert(sizeof(TIME_ZONE_INFORMATION) == 172, "TIME_ZONE_INFORMATION layout");

extern "C" {
// Microsecond ticks of the device's monotonic clock; the frequency is 1000000.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
// Milliseconds of the device's monotonic clock, wrapping at 32 bits.
DWORD GetTickCount();
// The device's wall clock as UTC.
void GetSystemTime(LPSYSTEMTIME time);
// 100-nanosecond units since 1601-01-01 00:00 UTC. Fields outside their
// ranges, and times the conversion cannot hold, fail with
// ERROR_INVALID_PARAMETER.
BOOL SystemTimeToFileTime(const SYSTEMTIME* system_time, LPFILETIME file_time);
BOOL FileTimeToSystemTime(const FILETIME* file_time, LPSYSTEMTIME system_time);
// The device's zone from its profile ("timezone.bias", "timezone.standard_name",
// "timezone.standard_bias", "timezone.daylight_name", "timezone.daylight_bias",
// "timezone.in_daylight"); UTC when none is given. A zone without a daylight
// name answers TIME_ZONE_ID_UNKNOWN; otherwise STANDARD, or DAYLIGHT while
// "timezone.in_daylight" is 1.
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION info);
// The locale's short date ("M/d/yyyy") and time ("h:mm:ss tt") texts. Only
// the default formats are supported: flags must be 0 (ERROR_INVALID_FLAGS)
// and format null (ERROR_NOT_SUPPORTED). A null time means the local time.
// Answers the characters written with the NUL, or with a buffer size of 0 the
// characters needed; 0 on failure (ERROR_INSUFFICIENT_BUFFER when too small).
int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR format, LPWSTR buffer,
                   int buffer_size);
int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR buffer,
                   int buffer_size);
}
