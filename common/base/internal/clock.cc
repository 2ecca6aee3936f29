// The process-wide clock.
#include "common/base/public/clock.h"

#include "common/base/public/logging.h"

namespace {
// Keeps the process's current clock, which SetCurrentClock must install before GetCurrentMillis is
// called; it is not owned here.
Clock* g_current_clock = nullptr;
}  // namespace

void SetCurrentClock(Clock* clock) { g_current_clock = clock; }

int64_t GetCurrentMillis() {
  KDASSERT(g_current_clock != nullptr);
  return g_current_clock->CurrentMillisSinceEpoch();
}
