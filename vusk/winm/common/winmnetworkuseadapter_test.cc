// Whether the network may be used: the override, roaming, counted uses and
// the data connection, read from the device's state values.
#include "vusk/winm/common/winmnetworkuseadapter.h"

#include <doctest/doctest.h>

#include "common/base/winm/public/winmgtime.h"
#include "common/platform/winm/public/winmregistryeditor.h"
#include "testing/test_device.h"

namespace {

// Writes the phone status and the connection count into the registry values that the adapter's
// answer depends on, then compares that answer with the expected one. The first case runs a table
// of combinations with a new adapter for each row. The second walks a single adapter through
// counting, overriding and clearing, to show that each step can be undone.
void WriteDword(const char* path, const char* name, uint32_t value) {
  REQUIRE(RegistryLocation::WriteDword(
      RegistryLocation(HKEY_LOCAL_MACHINE, GString::FromUtf8(path), GString::FromUtf8(name)), value));
}

}  // namespace

TEST_CASE("the network may be used with the override, and otherwise not roaming, unused or connected") {
  struct Case {
    bool override_set;
    uint32_t status;  // "Status" of "System\State\Phone"
    int uses;
    uint32_t network_count;  // "Count" of the network connection
    bool may_use;
  };
  // With one use and no connection the answer is no; two uses with a count of 1 give yes, and so
  // does data coverage with a count of 0. Roaming refuses even with no use counted, because it is
  // tested before the count, and only the override comes ahead of it.
  const Case cases[] = {
      {false, 0, 0, 0, true},
      {false, 0, 1, 0, false},
      {false, 0, 2, 1, true},
      {false, kPhoneStatusDataCoverage, 1, 0, true},
      {false, kPhoneStatusRoaming, 0, 0, false},
      {false, kPhoneStatusRoaming | kPhoneStatusDataCoverage, 0, 1, false},
      {false, kPhoneStatusRoaming | kPhoneStatusDataCoverage, 1, 1, false},
      {true, kPhoneStatusRoaming | kPhoneStatusDataCoverage, 1, 1, true},
      {true, kPhoneStatusRoaming, 3, 0, true},
      {true, 0, 1, 0, true},
  };
  for (const Case& c : cases) {
    CAPTURE(c.override_set);
    CAPTURE(c.status);
    CAPTURE(c.uses);
    CAPTURE(c.network_count);
    TestDevice device;
    WriteDword("System\\State\\Phone", "Status", c.status);
    WriteDword("System\\State\\Connections\\Network", "Count", c.network_count);
    WinmClock clock;
    WinmNetworkUseAdapter adapter(&clock);
    // Asked through the base class, as a caller that knows only the interface would.
    NetworkUseAdapter* network = &adapter;
    for (int i = 0; i < c.uses; ++i) network->CountUse();
    if (c.override_set) network->SetOverride();
    CHECK(network->HasOverride() == c.override_set);
    CHECK(network->MayUseNetwork() == c.may_use);
  }
}

TEST_CASE("clearing the count and the override brings the answer back") {
  TestDevice device;
  WinmClock clock;
  WinmNetworkUseAdapter adapter(&clock);
  // No phone status at all reads as not roaming.
  CHECK(adapter.MayUseNetwork());
  adapter.CountUse();
  // No connection value was written, so a single counted use is enough to refuse.
  CHECK_FALSE(adapter.MayUseNetwork());
  adapter.SetOverride();
  CHECK(adapter.MayUseNetwork());
  adapter.ClearOverride();
  CHECK_FALSE(adapter.HasOverride());
  // Clearing the override leaves the counted use in place, so the refusal returns until the count
  // is cleared too.
  CHECK_FALSE(adapter.MayUseNetwork());
  adapter.ClearUseCount();
  CHECK(adapter.MayUseNetwork());
  // The state is read at every question.
  WriteDword("System\\State\\Phone", "Status", kPhoneStatusRoaming);
  CHECK_FALSE(adapter.MayUseNetwork());
}
