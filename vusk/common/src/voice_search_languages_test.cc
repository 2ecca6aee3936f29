// The voice-search languages: rows, the country's default, the user's choice
// (pref 49) and the country it follows (pref 20).
#include "vusk/common/inc/voice_search_languages.h"

#include <doctest/doctest.h>

#include <string>

#include "common/base/internal/fatal_test_helper.h"
#include "common/base/internal/gstring_test_text.h"
#include "testing/test_device.h"
#include "vusk/common/inc/prefstore.h"
#include "vusk/common/src/country_test_support.h"

namespace {

// Runs the language table, the country default and the stored choice against a test device.
// TestLanguages joins the country fixture to the object under test, and SetPref writes to the same
// storage that the object reads, so a changed preference shows in the next call without rebuilding
// anything.
GString G(const char* text) { return GString::FromUtf8(text); }

// The country member must stay declared before languages: members are built in that order, and
// languages receives pointers into country. Destruction runs the other way round, so the pointers
// hold until the end.
struct TestLanguages {
  explicit TestLanguages(const char* ui_language)
      : country(ui_language), languages(&country.storage, &country.countries) {}
  void SetPref(int id, const char* text) { PrefStore(&country.storage).SetString(id, G(text)); }

  TestCountries country;
  VoiceSearchLanguages languages;
};

}  // namespace

TEST_CASE("the six languages and their names") {
  TestDevice device;
  TestLanguages t("en_US");
  const VoiceSearchLanguages& v = t.languages;
  CHECK(v.Count() == 6);
  const char* const locales[] = {"en_US", "en_GB", "en_AU", "en_NZ", "en_IN", "zh_CN"};
  for (int row = 0; row < 6; ++row) {
    CAPTURE(row);
    CHECK(Utf8Text(v.GetLocale(row)) == locales[row]);
    // Checking both directions pins the order of the rows as well as their content.
    CHECK(v.IndexOfLocale(G(locales[row])) == row);
  }
  CHECK(Utf8Text(v.GetDisplayName(0)) == "American English");
  CHECK(Utf8Text(v.GetDisplayName(3)) == "NewZealand English");
  CHECK(Utf8Text(v.GetDisplayName(5)) == "中文普 (Mandarin)");
  // Matching is case-sensitive, and an empty locale finds no row.
  CHECK(v.IndexOfLocale(G("en_us")) == -1);
  CHECK(v.IndexOfLocale(G("")) == -1);
}

TEST_CASE("the language offered in each country") {
  TestDevice device;
  TestLanguages t("en_US");
  struct Case {
    const char* code;
    const char* locale;
  };
  // Countries can share a locale: CA follows US, and IE follows GB. DE, the lower-case us and the
  // empty code have no entry and give an empty text.
  for (const Case& k :
       {Case{"US", "en_US"}, Case{"CA", "en_US"}, Case{"GB", "en_GB"}, Case{"IE", "en_GB"}, Case{"AU", "en_AU"},
        Case{"NZ", "en_NZ"}, Case{"IN", "en_IN"}, Case{"CN", "zh_CN"}, Case{"DE", ""}, Case{"us", ""}, Case{"", ""}}) {
    std::string code_text = k.code;
    CAPTURE(code_text);
    CHECK(Utf8Text(t.languages.GetLanguageForCountry(G(k.code))) == k.locale);
  }
}

TEST_CASE("the default follows the detected country, or the user's country") {
  TestDevice device;
  struct Case {
    const char* ui_language;
    int row;
  };
  // en_IE leads to IE, then en_GB, then row 1. de_DE leads to a country without a voice language,
  // hence -1. ja has no country part and still ends at row 0.
  for (const Case& k : {Case{"en_IE", 1}, Case{"de_DE", -1}, Case{"en_US", 0}, Case{"zh_CN", 5}, Case{"ja", 0}}) {
    std::string ui_language_text = k.ui_language;
    CAPTURE(ui_language_text);
    TestLanguages t(k.ui_language);
    CHECK(t.languages.GetDefaultIndex() == k.row);
  }

  TestLanguages german("de_DE");
  german.SetPref(kPrefCountry, "AU");
  CHECK(german.languages.GetDefaultIndex() == 2);
  // An empty country is no choice: the detected country counts.
  german.SetPref(kPrefCountry, "");
  CHECK(german.languages.GetDefaultIndex() == -1);
  // For the German device -1 could also come from a failed lookup of the empty code. Here the
  // return to the detected country has a visible result, row 1.
  TestLanguages irish("en_IE");
  irish.SetPref(kPrefCountry, "");
  CHECK(irish.languages.GetDefaultIndex() == 1);
  // The user's country counts even on a device detected as China.
  TestLanguages chinese("zh_CN");
  chinese.SetPref(kPrefCountry, "GB");
  CHECK(chinese.languages.GetDefaultIndex() == 1);
}

TEST_CASE("the voice language the user chose") {
  TestDevice device;
  TestLanguages t("en_US");
  CHECK(t.languages.GetChosenIndex() == -1);
  t.SetPref(kPrefVoiceLanguage, "zh_CN");
  CHECK(t.languages.GetChosenIndex() == 5);
  t.SetPref(kPrefVoiceLanguage, "");
  CHECK(t.languages.GetChosenIndex() == -1);
  // A stored locale that is not in the table gives the same -1 as no choice at all.
  t.SetPref(kPrefVoiceLanguage, "fr_FR");
  CHECK(t.languages.GetChosenIndex() == -1);
}

TEST_CASE("voice-language rows outside the table are fatal") {
  // These are the nearest values on either side of the valid rows 0 to 5.
  for (int row : {-1, 6}) {
    CAPTURE(row);
    for (bool display_name : {false, true}) {
      std::string box = ExpectFatal([row, display_name] {
        TestLanguages t("en_US");
        if (display_name) {
          t.languages.GetDisplayName(row);
        } else {
          t.languages.GetLocale(row);
        }
      });
      // The source file's name in the message shows that the row check itself fired, not an
      // assertion elsewhere.
      CHECK(box.find("voice_search_languages.cc") != std::string::npos);
    }
  }
  ExpectFatal([] {
    TestCountries country("en_US");
    // The countries pointer is valid, so only the null storage can be the cause.
    VoiceSearchLanguages languages(nullptr, &country.countries);
  });
}
