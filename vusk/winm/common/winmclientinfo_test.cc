// What the client tells the server about itself, and the search locale from
// the country accepted with the terms.
#include "vusk/winm/common/winmclientinfo.h"

#include <doctest/doctest.h>

#include <string>

#include "common/base/internal/gstring_test_text.h"
#include "testing/test_device.h"
#include "vusk/common/inc/searchpluginsettings.h"
#include "vusk/common/inc/winmprefstorage.h"

namespace {

// Checks the texts a client reports and how they follow the registry. Each case builds its own
// TestDevice before the client, then writes registry values and asks the same client object again,
// which shows that nothing is cached between calls. The helper here turns literals into GString
// for the inputs, and results are compared as UTF-8 text.
GString G(const char* text) { return GString::FromUtf8(text); }

}  // namespace

TEST_CASE("the client information: fixed texts, the version given, and the user agent with a hyphened language") {
  TestDevice device;
  WinmClientInfo client(G("2.1.1880"));
  CHECK(Utf8Text(client.GetUiLanguage()) == "en_US");
  CHECK(Utf8Text(client.GetPlatform()) == "WinMo");
  CHECK(Utf8Text(client.GetClientName()) == "kwx");
  CHECK(Utf8Text(client.GetVersion()) == "2.1.1880");
  CHECK(Utf8Text(client.GetInstallKind()) == "cab");
  CHECK(Utf8Text(client.GetCapabilities()) == "webapp,onedaypromo,cab,kelvo");
  CHECK(client.GetDownloadDomain().IsEmpty());
  CHECK(Utf8Text(client.GetUserAgent()) == "KWX/2.1.1880 MSIE (gzip; WinMo; en-US)");
  // No channel has been written on this device yet, so the answer is empty.
  CHECK(client.GetDistributionChannel().IsEmpty());
  WinmRegistryEditor registry;
  REQUIRE(registry.WriteString(GetSearchPluginValue(kDistributionChannelValue), G("shop")));
  CHECK(Utf8Text(client.GetDistributionChannel()) == "shop");
}

TEST_CASE("the search locale: the accepted country's language and code, else un_ZZ") {
  TestDevice device;
  WinmPrefStorage prefs(GetSearchPluginKey());
  WinmRegistryEditor registry;
  WinmClientInfo client(G("2.1.1880"));
  client.SetPrefStorage(&prefs);
  // The storage is set but no country has been written, so the registry read is what fails here.
  CHECK(Utf8Text(client.GetSearchLocale()) == "un_ZZ");
  // "XX" is written like the others but has no row in the table, so it reaches the fallback
  // through the negative row.
  const char* const cases[][2] = {{"GB", "en_GB"}, {"US", "en_US"}, {"DE", "de_DE"}, {"XX", "un_ZZ"}, {"", "un_ZZ"}};
  for (const auto& c : cases) {
    CAPTURE(c[0]);
    REQUIRE(registry.WriteString(GetAcceptedTermsCountryValue(), G(c[0])));
    CHECK(Utf8Text(client.GetSearchLocale()) == c[1]);
  }
  // Without the storage the table cannot be read.
  client.SetPrefStorage(nullptr);
  CHECK(Utf8Text(client.GetSearchLocale()) == "un_ZZ");
}
