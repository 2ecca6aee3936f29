// The data-connection test reads the registry's state values; the hold count
// frees the network when empty or overridden.
#include <doctest/doctest.h>

#include "common/net/http/winm/public/networkstate.h"
#include "testing/test_device.h"

namespace {

// Seeds the device registry with a phone status and two connection counts and checks what
// ConnectivityState makes of them, then takes a NetworkHold through holds and the override. The
// test of absent values relies on a new TestDevice starting without any of them.
void WriteDword(const char16_t* key_path, const char16_t* name, DWORD value) {
  HKEY key = nullptr;
  REQUIRE(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, nullptr, 0, 0, nullptr, &key, nullptr) == ERROR_SUCCESS);
  REQUIRE(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
          ERROR_SUCCESS);
  RegCloseKey(key);
}

}  // namespace

TEST_CASE("a data connection is the coverage bit, or a desktop or network connection count") {
  struct Case {
    DWORD status;
    DWORD desktop;
    DWORD network;
    bool expected;
  };
  // 0x1000 is enough alone while 0x0200 is not, so the status is tested for one bit and not for
  // being nonzero.
  const Case cases[] = {
      {0x1000, 0, 0, true}, {0x0200, 0, 0, false}, {0, 1, 0, true}, {0, 0, 1, true}, {0, 0, 0, false},
  };
  for (const Case& c : cases) {
    CAPTURE(c.status);
    CAPTURE(c.desktop);
    CAPTURE(c.network);
    TestDevice device;
    WriteDword(u"System\\State\\Phone", u"Status", c.status);
    WriteDword(u"System\\State\\Connections\\Desktop", u"Count", c.desktop);
    WriteDword(u"System\\State\\Connections\\Network", u"Count", c.network);
    ConnectivityState state;
    CHECK(state.HasDataConnection() == c.expected);
    CHECK(state.ReadStatus() == c.status);
  }
}

TEST_CASE("absent state values read as 0: no data connection") {
  TestDevice device;
  ConnectivityState state;
  CHECK_FALSE(state.HasDataConnection());
  CHECK(state.ReadStatus() == 0);
  CHECK(ConnectivityState::ReadCount(u"Network") == 0);
  // The same state object changes its answer after this write, so it must read the registry on
  // each call.
  WriteDword(u"System\\State\\Connections\\Network", u"Count", 1);
  CHECK(state.HasDataConnection());
}

TEST_CASE("the network is free without holds or with the override") {
  NetworkHold hold(nullptr);
  CHECK(hold.IsFree());
  hold.AddHold();
  // Two holds, so that ClearHolds has to drop both at once; the override hides them without
  // removing them.
  hold.AddHold();
  CHECK_FALSE(hold.IsFree());
  hold.SetOverride();
  CHECK(hold.HasOverride());
  CHECK(hold.IsFree());
  hold.ClearOverride();
  CHECK_FALSE(hold.IsFree());
  hold.ClearHolds();
  CHECK(hold.IsFree());
}
