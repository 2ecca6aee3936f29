// The device's locale reaching the country table: the profile's "user.lcid"
// (or "ui.language" on a Smartphone) through "mlang" to the UI language code
// and on to the detected and current country.
#include "vusk/winm/common/winmuilanguageprovider.h"

#include <doctest/doctest.h>

#include <cstdio>
#include <string>

#include "common/base/internal/gstring_test_text.h"
#include "common/platform/winm/public/winmresourceloader.h"
#include "testing/test_device.h"
#include "vusk/common/inc/countries.h"
#include "vusk/common/inc/prefstore.h"
#include "vusk/common/inc/searchpluginsettings.h"
#include "vusk/common/inc/voice_search_languages.h"
#include "vusk/common/inc/winmprefstorage.h"

namespace {

// These cases write a device profile, build the provider or the country tables over it, and check
// what comes out at the far end: a language code, a detected row, a domain suffix or a
// voice-language row. The TestDevice has to come first, because the provider and the tables ask
// the device it sets up. A bare provider with no resource loader asks again on each call, so a
// rewritten profile shows at once. The country tables are built anew after a rewrite, so that
// detection starts from the new locale.
std::string Profile(unsigned lcid) {
  char text[64];
  std::snprintf(text, sizeof text, "user.lcid = 0x%04x\n", lcid);
  return text;
}

// The tables as the container builds them over the device.
struct DeviceCountries {
  // Members are built in the order of their declaration, not of this list. The provider and the
  // storage must stand before the countries take their addresses, and the languages come last
  // because they take the countries.
  DeviceCountries() : storage(GetSearchPluginKey()), countries(&provider, &storage), languages(&storage, &countries) {}

  WinmUiLanguageProvider provider;
  WinmPrefStorage storage;
  Countries countries;
  VoiceSearchLanguages languages;
};

}  // namespace

TEST_CASE("the provider gives no operator code and the system's UI language") {
  TestDevice device("user.lcid = 0x0c07\n");
  WinmUiLanguageProvider provider;
  CHECK(provider.GetOperatorCode().IsEmpty());
  // 0x0c07 is primary language 0x07 (German) with sublanguage 3 (Austria), hence de_AT.
  CHECK(Utf8Text(provider.GetUiLanguage()) == "de_AT");
  // The same provider is asked again. On the Smartphone profile "ui.language" 0x0809 decides,
  // although "user.lcid" still names Austria.
  device.WriteProfile("platform.type = SmartPhone\nuser.lcid = 0x0c07\nui.language = 0x0809\n");
  CHECK(Utf8Text(provider.GetUiLanguage()) == "en_GB");
}

TEST_CASE("with the resource modules chosen, the provider keeps their UI language") {
  TestDevice device("user.lcid = 0x0c07\n");
  // Has to run while the profile still holds 0x0c07: the loader's code stays de_AT after the
  // profile changes below.
  InitResourceLoader();
  WinmUiLanguageProvider provider;
  device.WriteProfile("user.lcid = 0x0409\n");
  CHECK(Utf8Text(provider.GetUiLanguage()) == "de_AT");
  // With the loader gone the provider falls back to the system's code, which now follows 0x0409.
  ReleaseResourceLoader();
  CHECK(Utf8Text(provider.GetUiLanguage()) == "en_US");
}

TEST_CASE("detection from the device's locale") {
  struct Case {
    const char* profile;
    // Row 0 is the United States row and also the answer when nothing matches, so a 0 here does
    // not tell a match from a miss.
    int detected;
    const char* suffix;
    bool china;
  };
  const Case cases[] = {
      {"user.lcid = 0x0c07\n", 12, "at", false},
      // The neutral German locale gives the language alone.
      {"user.lcid = 0x0007\n", 11, "de", false},
      // Japanese: a language no row has.
      {"user.lcid = 0x0011\n", 0, "com", false},
      {"user.lcid = 0x0409\n", 0, "com", false},
      // French in Luxembourg: no row has the country, and a full code does
      // not fall back to its language.
      {"user.lcid = 0x140c\n", 0, "com", false},
      // A locale mlang does not know gives the default code, en_US.
      {"user.lcid = 0x7777\n", 0, "com", false},
      {"user.lcid = 0x0804\n", 64, "cn", true},
      {"platform.type = SmartPhone\nuser.lcid = 0x0409\nui.language = 0x0c07\n", 12, "at", false},
  };
  for (const Case& c : cases) {
    std::string profile_text = c.profile;
    CAPTURE(profile_text);
    TestDevice device(c.profile);
    DeviceCountries t;
    CHECK(t.countries.GetDetectedIndex() == c.detected);
    CHECK(Utf8Text(t.countries.GetCurrentDomainSuffix()) == c.suffix);
    CHECK(t.countries.IsChina() == c.china);
  }
}

TEST_CASE("the user's country on a German device, and on a Chinese one") {
  TestDevice device("user.lcid = 0x0407\n");
  {
    // The block ends these tables before the profile changes; the second set then detects from the
    // Chinese locale.
    DeviceCountries t;
    // Stored after the tables are built, and still the next question answers for GB instead of the
    // detected German row.
    PrefStore(&t.storage).SetString(kPrefCountry, GString::FromUtf8("GB"));
    CHECK(Utf8Text(t.countries.GetCurrentDomainSuffix()) == "co.uk");
    // The voice default follows the chosen country: row 1, where locale 0x0407 without a choice
    // gives -1.
    CHECK(t.languages.GetDefaultIndex() == 1);
  }
  device.WriteProfile("user.lcid = 0x0804\n");
  DeviceCountries t;
  // Nothing in this case clears the GB stored above, yet the answers here are China's.
  CHECK(t.countries.IsChina());
  CHECK(Utf8Text(t.countries.GetCurrentDomainSuffix()) == "cn");
  CHECK(Utf8Text(t.countries.GetCurrentLanguage()) == "zh");
}

TEST_CASE("voice languages by the device's country") {
  struct Case {
    unsigned lcid;
    // -1 when the country has no default voice language, as for Germany.
    int row;
  };
  for (const Case& c : {Case{0x1809, 1}, Case{0x0407, -1}, Case{0x0c09, 2}, Case{0x0804, 5}}) {
    CAPTURE(c.lcid);
    TestDevice device(Profile(c.lcid));
    DeviceCountries t;
    CHECK(t.languages.GetDefaultIndex() == c.row);
    // A default taken from the country does not count as the user's choice.
    CHECK(t.languages.GetChosenIndex() == -1);
  }
}

// The position in the array is the expected row, so a new or moved country row needs its locale at
// the same position. Row 12, for example, is 0x0c07, the Austrian row of the detection case.
TEST_CASE("every country is detected from a locale of the device") {
  // One locale per row, in row order.
  const unsigned kLocales[Countries::kRowCount] = {
      0x0409, 0x1009, 0x0809, 0x1809, 0x0c09, 0x1409, 0x0439, 0x0468, 0x0441, 0x1c09,  // 0-9
      0x040c, 0x0407, 0x0c07, 0x0807, 0x0410, 0x0413, 0x0813, 0x0419, 0x0422, 0x0402,  // 10-19
      0x041f, 0x0408, 0x0415, 0x041a, 0x0405, 0x041b, 0x0424, 0x040e, 0x0418, 0x241a,  // 20-29
      0x040a, 0x2c0a, 0x400a, 0x340a, 0x240a, 0x140a, 0x1c0a, 0x300a, 0x100a, 0x480a,  // 30-39
      0x080a, 0x4c0a, 0x180a, 0x280a, 0x500a, 0x3c0a, 0x440a, 0x380a, 0x200a, 0x0816,  // 40-49
      0x0416, 0x0425, 0x0427, 0x0426, 0x0406, 0x040b, 0x040f, 0x0414, 0x041d, 0x041e,  // 50-59
      0x3409, 0x083e, 0x0421, 0x042a, 0x0804, 0x0404, 0x1404, 0x0c04, 0x040d, 0x3c01,  // 60-69
      0x0c01, 0x2c01, 0x3401, 0x3001, 0x1001, 0x2001, 0x4001, 0x0401, 0x3801, 0x0463,  // 70-79
      0x0412,                                                                          // 80
  };
  TestDevice device;
  for (int row = 0; row < Countries::kRowCount; ++row) {
    CAPTURE(row);
    device.WriteProfile(Profile(kLocales[row]));
    // Built inside the loop, after the profile is written, so that no row sees the detection of
    // the row before.
    DeviceCountries t;
    CHECK(t.countries.GetDetectedIndex() == row);
  }
}
