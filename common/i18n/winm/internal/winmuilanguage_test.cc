// The UI language code from the device's locale and platform type, through
// "mlang", and the system parameter texts.
#include "common/i18n/winm/public/winmuilanguage.h"

#include <doctest/doctest.h>

#include "common/base/internal/gstring_test_text.h"
#include "testing/test_device.h"
#include "wince_device.h"

// Checks how a locale identifier becomes a language code, first by direct conversion, then with
// mlang missing or failing, and last through the system settings that choose the locale. The
// device profile supplies those settings, so each case sets up its device before it asks.
TEST_CASE("locales become ll_CC codes, or ll alone") {
  TestDevice device;
  struct Case {
    LCID lcid;
    const char* code;
    const char* language;
  };
  const Case cases[] = {
      {0x0407, "de_DE", "de"}, {0x0c07, "de_AT", "de"}, {0x1004, "zh_SG", "zh"},
      {0x0409, "en_US", "en"}, {2070, "pt_PT", "pt"},   {0x0416, "pt_BR", "pt"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.lcid);
    // For 0x0c07 the tag is "de-at": the first two letters stay, and the two after the hyphen are
    // put in upper case behind an underscore.
    CHECK(Utf8Text(LcidToLanguageCode(false, c.lcid)) == c.code);
    CHECK(Utf8Text(LcidToLanguageCode(true, c.lcid)) == c.language);
  }
}

TEST_CASE("LCID 2070 is pt_PT without mlang, and other locales fall back to the default") {
  TestDevice device("module.mlang = 0\n");
  // This code is returned before the library is loaded, so it survives where 0x0407 does not.
  CHECK(Utf8Text(LcidToLanguageCode(false, 2070)) == "pt_PT");
  CHECK(Utf8Text(LcidToLanguageCode(false, 0x0407)) == "en_US");
  CHECK(Utf8Text(LcidToLanguageCode(true, 0x0407)) == "en");
}

TEST_CASE("a locale that mlang cannot convert gets the default code") {
  TestDevice device;
  CHECK(Utf8Text(LcidToLanguageCode(false, 0x7777)) == "en_US");
  WinceFaultArm("LcidToRfc1766W", 1, ERROR_INVALID_PARAMETER, false);
  // A working conversion would give "de", so "en" proves that the fallback was taken.
  CHECK(Utf8Text(LcidToLanguageCode(true, 0x0407)) == "en");
}

TEST_CASE("the system UI language follows the locale, or the UI language on a Smartphone") {
  TestDevice device("user.lcid = 0x040c\nui.language = 0x0407\n");
  // The German UI language is ignored while the platform type is not SmartPhone.
  CHECK(Utf8Text(GetSystemUiLanguageCode(false)) == "fr_FR");
  CHECK(Utf8Text(GetSystemUiLanguageCode(true)) == "fr");
  device.WriteProfile("platform.type = SmartPhone\nuser.lcid = 0x040c\nui.language = 0x0407\n");
  CHECK(Utf8Text(GetSystemUiLanguageCode(false)) == "de_DE");
}

TEST_CASE("system parameter texts") {
  TestDevice device("platform.oem = Maker X1\n");
  CHECK(Utf8Text(GetSystemParameterString(257)) == "PocketPC");
  CHECK(Utf8Text(GetSystemParameterString(258)) == "Maker X1");
  // The buffer starts zeroed, so a parameter that yields nothing reads as empty text.
  CHECK(GetSystemParameterString(999).IsEmpty());
}
