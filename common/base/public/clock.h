// The clock interface through which the system reads time, and the
// process-wide clock behind GetCurrentMillis.
#pragma once

#include <cstdint>

#include "common/base/public/gtime.h"

class Clock {
 public:
  virtual ~Clock() = default;
  virtual GTime Now() = 0;
  // Milliseconds since 1970-01-01 00:00:00 UTC.
  virtual int64_t CurrentMillisSinceEpoch() = 0;
  // Minutes to add to UTC for local time.
  virtual int32_t TimeZoneOffsetMinutes() = 0;
  // Microseconds of a monotonic counter, for measuring intervals.
  virtual uint64_t Ticks() = 0;
};

// The start-up scope sets the process-wide clock for its lifetime (null
// clears it).
void SetCurrentClock(Clock* clock);
// CurrentMillisSinceEpoch of the process-wide clock; fatal without one.
int64_t GetCurrentMillis();
