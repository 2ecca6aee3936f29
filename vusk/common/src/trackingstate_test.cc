// The tracking state starts empty with its version and resets its numbers.
#include "vusk/common/inc/trackingstate.h"

#include <doctest/doctest.h>

#include "common/base/internal/gstring_test_text.h"

// Builds a state, checks that its four numbers start at zero, gives each a non-zero value and
// resets it. Without the non-zero values the checks after Reset would pass even if it did nothing.
TEST_CASE("a reset clears the times, the entry kind and the origin, and keeps the version") {
  TrackingState state(GString::FromUtf8("2.1.1880"));
  CHECK(state.typing_start_time == 0);
  CHECK(state.search_time == 0);
  CHECK(state.entry_kind == 0);
  CHECK(state.origin == 0);
  state.typing_start_time = 5;
  state.search_time = 6;
  state.entry_kind = 2;
  state.origin = 1;
  state.Reset();
  CHECK(state.typing_start_time == 0);
  CHECK(state.search_time == 0);
  CHECK(state.entry_kind == 0);
  CHECK(state.origin == 0);
  CHECK(Utf8Text(state.version) == "2.1.1880");
}
