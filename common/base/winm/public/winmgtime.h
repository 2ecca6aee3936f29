// WinmClock: the clock over the platform's performance counter (or its tick
// count when there is none), system time and time zone.
#pragma once

#include "common/base/public/clock.h"

class WinmClock : public Clock {
 public:
  // The first construction in the process chooses the tick source.
  WinmClock();
  GTime Now() override;
  // The system time to the second, with the millisecond taken from the tick
  // counter.
  int64_t CurrentMillisSinceEpoch() override;
  // -Bias, and -Bias - DaylightBias while daylight time is in effect.
  int32_t TimeZoneOffsetMinutes() override;
  uint64_t Ticks() override;
};
