// Test support for the wifi and cell sources: the UI thread's objects, and a
// device clock that tests drive forward while they wait for a state.
#pragma once

#include <functional>
#include <string>

#include "common/net/http/winm/internal/ui_thread_test_support.h"
#include "wince_device.h"

// Sets the wall clock's milliseconds to the tick counter's, so that the
// clock's milliseconds since 1970 (seconds of the wall clock, milliseconds of
// the ticks) move exactly with every advance.
inline void AlignWallClockWithTicks() {
  const int64_t tick_ms = WinceClockTickMicros() / 1000;
  const int64_t utc_ms = WinceClockUtcMicros() / 1000;
  WinceClockSetUtc(utc_ms - utc_ms % 1000 + tick_ms % 1000);
}

// Runs the UI thread's loop and moves the frozen device clock on by step_ms
// each round until done() holds (at most 20 s of host time); answers done().
inline bool DriveClockUntil(UiThread* ui, const std::function<bool()>& done, int64_t step_ms = 50) {
  return ui->PumpUntilInHostTime(
      [&] {
        if (done()) return true;
        WinceClockAdvance(step_ms);
        return false;
      },
      20000);
}
