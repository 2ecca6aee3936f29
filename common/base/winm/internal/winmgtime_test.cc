// WinmClock over the device clock: tick source, wall-clock milliseconds, the
// time-zone offset and the process-wide clock.
#include "common/base/winm/public/winmgtime.h"

#include <doctest/doctest.h>

#include "common/base/internal/fatal_test_helper.h"
#include "testing/test_device.h"
#include "windows.h"

namespace {
// Checks WinmClock against a simulated device whose clock, time zone and failures the cases set.
// With the clock frozen, time moves by WinceClockAdvance, so tick differences can be compared
// exactly. The tick source is chosen once per process, which matters to the cases that expect a
// particular source.
constexpr int64_t kUtcMillis = 1237556730250LL;  // 2009-03-20 13:45:30.250
}  // namespace

TEST_CASE("WinmClock ticks in microseconds of the performance counter") {
  TestDevice device("clock.frozen = 1\n");
  WinmClock clock;
  uint64_t before = clock.Ticks();
  CHECK(before == static_cast<uint64_t>(WinceClockTickMicros()));
  WinceClockAdvance(2500);
  // 2500 milliseconds are 2500000 microseconds.
  CHECK(clock.Ticks() - before == 2500000);
}

TEST_CASE("WinmClock falls back to the tick count without a performance counter") {
  TestDevice device("clock.frozen = 1\n");
  // The armed failure acts on the choice made by the constructor below, so it has to come first,
  // and no clock may have been constructed earlier in the process.
  WinceFaultArm("QueryPerformanceFrequency", 1, ERROR_NOT_SUPPORTED, false);
  WinmClock clock;
  CHECK(clock.Ticks() == static_cast<uint64_t>(GetTickCount()) * 1000);
  WinceClockAdvance(7);
  CHECK(clock.Ticks() == static_cast<uint64_t>(GetTickCount()) * 1000);
  CHECK(WinceFaultCount("QueryPerformanceCounter") == 0);
}

TEST_CASE("WinmClock milliseconds: seconds from the system time, the rest from the ticks") {
  TestDevice device("clock.frozen = 1\nclock.utc_ms = 1237556730250\n");
  WinmClock clock;
  int64_t tick_millis = WinceClockTickMicros() / 1000 % 1000;
  // The integer division turns 1237556730250 into 1237556730000: the system's own 250 milliseconds
  // are dropped and the tick counter's take their place.
  CHECK(clock.CurrentMillisSinceEpoch() == kUtcMillis / 1000 * 1000 + tick_millis);
  GTime now = clock.Now();
  CHECK(now.ToSecondsSinceEpoch() == GTime::FromMillisSinceEpoch(clock.CurrentMillisSinceEpoch()).ToSecondsSinceEpoch());
  CHECK(now.Millisecond() == tick_millis);
  // A whole second leaves the millisecond part of the ticks unchanged, so just the seconds move.
  WinceClockAdvance(1000);
  CHECK(clock.CurrentMillisSinceEpoch() == kUtcMillis / 1000 * 1000 + 1000 + tick_millis);
}

TEST_CASE("WinmClock time-zone offset") {
  TestDevice device("timezone.bias = -60\ntimezone.daylight_bias = -60\ntimezone.daylight_name = Summer\n");
  WinmClock clock;
  CHECK(clock.TimeZoneOffsetMinutes() == 60);
  device.WriteProfile(
      "timezone.bias = -60\ntimezone.daylight_bias = -60\ntimezone.daylight_name = Summer\n"
      "timezone.in_daylight = 1\ntimezone.standard_bias = 30\n");
  // Daylight time adds its bias: 60 + 60 = 120. The standard bias of 30 plays no part.
  CHECK(clock.TimeZoneOffsetMinutes() == 120);
  device.WriteProfile("timezone.bias = 300\n");
  CHECK(clock.TimeZoneOffsetMinutes() == -300);
  // The failed query leaves the zeroed structure as it was, so the offset is 0 and not the -300 of
  // the profile.
  WinceFaultArm("GetTimeZoneInformation", 1, ERROR_GEN_FAILURE, false);
  CHECK(clock.TimeZoneOffsetMinutes() == 0);
}

TEST_CASE("GetCurrentMillis reads the process-wide clock") {
  TestDevice device("clock.frozen = 1\nclock.utc_ms = 1237556730250\n");
  WinmClock clock;
  SetCurrentClock(&clock);
  CHECK(GetCurrentMillis() == clock.CurrentMillisSinceEpoch());
  // Clears the pointer to the local clock before it goes out of scope; reading the time without a
  // clock is then fatal.
  SetCurrentClock(nullptr);
  ExpectFatal([] { GetCurrentMillis(); });
}
