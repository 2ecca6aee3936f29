// The platform clock: tick source chosen once per process, wall-clock
// milliseconds and the time-zone offset.
#include "common/base/winm/public/winmgtime.h"

#include "common/base/public/logging.h"
#include "windows.h"

namespace {

// Supplies microsecond ticks, wall-clock time and the UTC offset from platform calls. The first
// clock constructed picks a tick function and stores it with its divisor in process-wide
// variables; later clocks reuse both. Ticks calls through that pointer, and
// CurrentMillisSinceEpoch takes its millisecond part from Ticks, so the two share one source.
constexpr int64_t kFileTimeUnitsPerMilli = 10000;
constexpr int64_t kMillisFrom1601To1970 = 11644473600000LL;
constexpr DWORD kMicrosPerSecond = 1000000;

uint64_t g_tick_divisor = 1;
uint64_t (*g_tick_source)() = nullptr;

uint64_t CounterTicks() {
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  return static_cast<uint64_t>(count.QuadPart) / g_tick_divisor;
}

// Wraps with the 32-bit tick count.
uint64_t TickCountTicks() { return static_cast<uint64_t>(GetTickCount()) * 1000; }

void ChooseTickSource() {
  LARGE_INTEGER frequency;
  // A rate below one million would make the divisor 0 and CounterTicks would divide by it. At
  // 10000000 counts a second the divisor is 10.
  if (!QueryPerformanceFrequency(&frequency) ||
      (frequency.u.HighPart == 0 && frequency.u.LowPart < kMicrosPerSecond)) {
    g_tick_source = &TickCountTicks;
    return;
  }
  g_tick_divisor = static_cast<uint64_t>(frequency.QuadPart) / kMicrosPerSecond;
  g_tick_source = &CounterTicks;
}

}  // namespace

WinmClock::WinmClock() {
  if (g_tick_source == nullptr) ChooseTickSource();
}

uint64_t WinmClock::Ticks() { return g_tick_source(); }

int64_t WinmClock::CurrentMillisSinceEpoch() {
  SYSTEMTIME st;
  GetSystemTime(&st);
  // Ticks of 1234567 microseconds give 1234 milliseconds, hence a millisecond part of 234.
  st.wMilliseconds = static_cast<WORD>(Ticks() / 1000 % 1000);
  FILETIME ft;
  bool converted = SystemTimeToFileTime(&st, &ft) != FALSE;
  KDEXPECT(converted);
  if (!converted) return 0;
  int64_t units = static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  // FILETIME counts 100-nanosecond units from 1601: 10000 of them make a millisecond, then the
  // span up to 1970 comes off.
  return units / kFileTimeUnitsPerMilli - kMillisFrom1601To1970;
}

GTime WinmClock::Now() { return GTime::FromMillisSinceEpoch(CurrentMillisSinceEpoch()); }

int32_t WinmClock::TimeZoneOffsetMinutes() {
  TIME_ZONE_INFORMATION tz{};  // a failed query reads as UTC
  DWORD zone = GetTimeZoneInformation(&tz);
  // Bias is UTC minus local time, hence the signs: -60 and -60 give 120.
  if (zone == TIME_ZONE_ID_DAYLIGHT) return -tz.Bias - tz.DaylightBias;
  return -tz.Bias;
}
