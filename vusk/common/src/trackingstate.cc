// The tracking state's reset.
#include "vusk/common/inc/trackingstate.h"

#include "common/base/public/logging.h"

// Zeroes the two times, the entry kind and the origin; the version stays untouched.
void TrackingState::Reset() {
  typing_start_time = 0;
  search_time = 0;
  entry_kind = 0;
  origin = 0;
  LogInfoIfEnabled("Logging times have been reset");
}
