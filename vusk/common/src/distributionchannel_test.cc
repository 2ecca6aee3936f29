// The distribution channel without its country placeholder, and the country
// put in its place.
#include "vusk/common/inc/distributionchannel.h"

#include <doctest/doctest.h>

#include "common/base/internal/gstring_test_text.h"
#include "testing/test_device.h"
#include "vusk/common/inc/searchpluginsettings.h"

namespace {

// Walks one registry value on a test device through its absent, marked and filled states, so each
// step starts from what the step before it stored. The value is read both raw and through
// GetDistributionChannel, since only the raw read shows whether a marker is still there.
GString G(const char* text) { return GString::FromUtf8(text); }

RegistryLocation Channel() { return GetSearchPluginValue(kDistributionChannelValue); }

}  // namespace

TEST_CASE("the channel reads without its placeholder and stores the country in its place") {
  TestDevice device;
  WinmRegistryEditor registry;
  CHECK(GetDistributionChannel(&registry).IsEmpty());
  // No channel stored: none is made up.
  SetDistributionChannelCountry(&registry, G("de"));
  GString stored;
  CHECK_FALSE(registry.ReadString(Channel(), &stored));

  REQUIRE(registry.WriteString(Channel(), G("abcCOUNTRY_CODE")));
  CHECK(Utf8Text(GetDistributionChannel(&registry)) == "abc");
  // An empty country returns before any write. Replacing the marker with it would leave abc and no
  // place for a later country.
  SetDistributionChannelCountry(&registry, G(""));
  REQUIRE(registry.ReadString(Channel(), &stored));
  CHECK(Utf8Text(stored) == "abcCOUNTRY_CODE");
  SetDistributionChannelCountry(&registry, G("de"));
  REQUIRE(registry.ReadString(Channel(), &stored));
  CHECK(Utf8Text(stored) == "abcde");
  CHECK(Utf8Text(GetDistributionChannel(&registry)) == "abcde");
  // Without a placeholder the country changes nothing.
  SetDistributionChannelCountry(&registry, G("fr"));
  CHECK(Utf8Text(GetDistributionChannel(&registry)) == "abcde");

  // Every marker is replaced, not just the first one.
  REQUIRE(registry.WriteString(Channel(), G("COUNTRY_CODE-x-COUNTRY_CODE")));
  CHECK(Utf8Text(GetDistributionChannel(&registry)) == "-x-");
  SetDistributionChannelCountry(&registry, G("it"));
  CHECK(Utf8Text(GetDistributionChannel(&registry)) == "it-x-it");
}
