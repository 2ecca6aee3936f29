// TrackingState: how the current search came about, carried by the tracking
// tail of page addresses; owned by the application and set by the search
// box, the commands and the ways the UI is shown.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"

struct TrackingState {
  explicit TrackingState(const GString& client_version) : version(client_version) {}

  // Back to no typing, no search, no entry kind and no origin.
  void Reset();

  // Milliseconds since 1970; 0 when typing has not started.
  uint64_t typing_start_time = 0;
  uint64_t search_time = 0;
  // 1 the Search command, 2 the search box's enter, 3 and 4 the other
  // entries; anything else is unknown.
  int32_t entry_kind = 0;
  // 1 shown as a program, 2 shown over the home-screen box.
  int32_t origin = 0;
  GString version;
};
