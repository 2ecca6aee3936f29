// Timers: a listener called on the UI thread after a number of
// milliseconds, once or repeatedly.
#pragma once

#include <cstdint>

class TimerListener {
 public:
  virtual ~TimerListener();
  // value is the one given when the timer was created, so one listener can
  // tell several timers apart. The listener may cancel or delete its timer.
  virtual void OnTimer(int32_t value) = 0;
};

class Timer {
 public:
  // Cancels a timer that is still live.
  virtual ~Timer();
  // Nothing happens for a timer that is already cancelled.
  virtual void Cancel() = 0;
};

class TimerFactory {
 public:
  virtual ~TimerFactory();
  // The caller owns the timer; null when the system has no timer to give.
  virtual Timer* CreateOneShot(TimerListener* listener, int32_t milliseconds, int32_t value) = 0;
  virtual Timer* CreateRepeating(TimerListener* listener, int32_t milliseconds, int32_t value) = 0;
};
