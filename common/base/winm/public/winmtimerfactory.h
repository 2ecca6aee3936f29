// Timers over the platform's SetTimer without a window; all timers of the
// process share one table from system timer id to listener. UI thread only:
// timers fire while the UI thread dispatches messages.
#pragma once

#include <cstdint>

#include "common/base/public/timer.h"
#include "windows.h"

class WinmTimer : public Timer {
 public:
  explicit WinmTimer(UINT id);
  ~WinmTimer() override;
  void Cancel() override;

 private:
  bool cancelled_ = false;
  UINT id_;
};

class WinmTimerFactory : public TimerFactory {
 public:
  Timer* CreateOneShot(TimerListener* listener, int32_t milliseconds, int32_t value) override;
  Timer* CreateRepeating(TimerListener* listener, int32_t milliseconds, int32_t value) override;

  // The system's timer callback.
  static void CALLBACK TimerProc(HWND window, UINT message, UINT_PTR id, DWORD tick);

  // Timers in the table.
  static int LiveTimers();

 private:
  static Timer* CreateTimer(TimerListener* listener, int32_t milliseconds, int32_t value, bool repeating);
};
