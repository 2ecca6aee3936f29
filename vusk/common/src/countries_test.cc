// The country table: its rows, the lookups, detection from the operator and
// the UI language, the country in use with the user's choice, and the fatal
// misuses.
#include "vusk/common/inc/countries.h"

#include <doctest/doctest.h>

#include <set>
#include <string>

#include "common/base/internal/fatal_test_helper.h"
#include "common/base/internal/gstring_test_text.h"
#include "testing/test_device.h"
#include "vusk/common/inc/prefstore.h"
#include "vusk/common/src/country_test_support.h"

namespace {

// Checks the country table against literal rows and codes, so a change to the table's order or
// contents has to be repeated here. Each case sets up a TestDevice and then builds TestCountries
// on it, with the UI language and operator code passed in as text. Detection happens during that
// construction, while the user's choice is written to the preferences afterwards and must show in
// the next call. Misuses run inside ExpectFatal, which builds its own objects so that fatal errors
// in the constructor are caught as well.
GString G(const char* text) { return GString::FromUtf8(text); }

// Writes through the same storage that the table reads, so the choice reaches t->countries without
// building it again.
void ChooseCountry(TestCountries* t, const char* code) { PrefStore(&t->storage).SetString(kPrefCountry, G(code)); }

}  // namespace

TEST_CASE("the table's rows: names, languages and domain suffixes") {
  // Declared before the table, which needs a device, and so destroyed after it.
  TestDevice device;
  TestCountries t;
  const Countries& c = t.countries;
  CHECK(c.Count() == 81);
  struct Case {
    int row;
    const char* code;
    const char* display;
    const char* english;
    const char* language;
    const char* suffix;
  };
  // Covers rows with and without a native name, the first and last rows, and row 0, whose empty
  // suffix must come out as "com".
  const Case cases[] = {
      {0, "US", "United States", "United States", "en", "com"},
      {2, "GB", "United Kingdom", "United Kingdom", "en", "co.uk"},
      {11, "DE", "Deutschland (Germany)", "Germany", "de", "de"},
      {12, "AT", "Österreich (Austria)", "Austria", "de", "at"},
      {23, "HR", "Hrvatska (Croatia)", "Croatia", "hv", "hr"},
      {38, "GT", "Guatamala", "Guatamala", "es", "com.gt"},
      {64, "CN", "中国 (China)", "China", "zh", "cn"},
      {68, "IL", "יִשְׂרָאֵל (Israel)", "Israel", "iw", "co.il"},
      {77, "SA", "المملكة العريبة السعودية (KSA)", "KSA", "ar", "com.sa"},
      {78, "AE", "الإمارات العريبة المتحدة (UAE)", "UAE", "ar", "ae"},
      {80, "KR", "대한민국 (South Korea)", "South Korea", "ko", "co.kr"},
  };
  for (const Case& k : cases) {
    CAPTURE(k.row);
    CHECK(Utf8Text(c.GetCode(k.row)) == k.code);
    CHECK(Utf8Text(c.GetDisplayName(k.row)) == k.display);
    CHECK(Utf8Text(c.GetEnglishName(k.row)) == k.english);
    CHECK(Utf8Text(c.GetLanguage(k.row)) == k.language);
    CHECK(Utf8Text(c.GetDomainSuffix(k.row)) == k.suffix);
  }
}

TEST_CASE("every row has its own two-letter code, a language and a suffix") {
  TestDevice device;
  TestCountries t;
  const Countries& c = t.countries;
  std::set<std::string> codes;
  for (int row = 0; row < c.Count(); ++row) {
    CAPTURE(row);
    std::string code = Utf8Text(c.GetCode(row));
    CHECK(code.size() == 2);
    // The insertion reports false for a code seen before, so this is the check for duplicates.
    CHECK(codes.insert(code).second);
    // Finding the same row again also shows that no earlier row hides this one.
    CHECK(c.FindByCode(c.GetCode(row)) == row);
    CHECK(c.GetLanguage(row).Length() == 2);
    CHECK(!c.GetDomainSuffix(row).IsEmpty());
    CHECK(!c.GetEnglishName(row).IsEmpty());
  }
}

TEST_CASE("lookups by code, language and mobile country code") {
  TestDevice device;
  TestCountries t;
  const Countries& c = t.countries;
  CHECK(c.FindByCode(G("GB")) == 2);
  CHECK(c.FindByCode(G("gb")) == -1);
  CHECK(c.FindByCode(G("")) == -1);
  CHECK(c.FindByCode(G("GBR")) == -1);
  // Four characters with a NUL in the middle: a comparison that stopped at the NUL would take this
  // for "GB".
  CHECK(c.FindByCode(GString::FromWideChars(u"GB\0X", 4)) == -1);
  CHECK(c.FindByLanguage(G("de")) == 11);
  // Many rows have "es"; Spain is the first of them.
  CHECK(c.FindByLanguage(G("es")) == 30);
  CHECK(c.FindByLanguage(G("hr")) == -1);
  CHECK(c.FindByLanguage(G("hv")) == 23);
  CHECK(c.FindByMcc(310) == 0);
  CHECK(c.FindByMcc(311) == 0);
  CHECK(c.FindByMcc(316) == 0);
  CHECK(c.FindByMcc(235) == 2);
  CHECK(c.FindByMcc(461) == 64);
  CHECK(c.FindByMcc(431) == 78);
  CHECK(c.FindByMcc(999) == -1);
  CHECK(c.FindByMcc(-310) == -1);
  CHECK(c.FindByMcc(0) == -1);
}

TEST_CASE("the table holds 92 mobile country codes, each naming one row") {
  TestDevice device;
  TestCountries t;
  int found = 0;
  // Runs through every number of up to three digits, so a code listed under two rows would be
  // counted once and leave the total short.
  for (int mcc = 0; mcc < 1000; ++mcc) {
    int row = t.countries.FindByMcc(mcc);
    if (row < 0) continue;
    ++found;
    CHECK(row < 81);
  }
  // One for each of the 81 rows and 11 more: six for US, one each for GB, IN and CN, and two for
  // AE.
  CHECK(found == 92);
}

TEST_CASE("detection from the UI language and the operator") {
  TestDevice device;
  struct Case {
    const char* ui_language;
    const char* operator_code;
    int detected;
    const char* suffix;
  };
  const Case cases[] = {
      {"de_AT", "", 12, "at"},
      {"de", "", 11, "de"},
      {"ja", "", 0, "com"},
      {"en_US", "", 0, "com"},
      // A full code finds the country only; the language is not tried.
      {"fr_ZZ", "", 0, "com"},
      {"en_GB", "", 2, "co.uk"},
      {"hr_HR", "", 23, "hr"},
      // Longer codes count by their language.
      {"zh_CHS", "", 64, "cn"},
      {"", "", 0, "com"},
      // The operator's country wins over the language.
      {"de_DE", "23201", 12, "at"},
      {"de_DE", "99901", 11, "de"},
      {"", "4310", 78, "ae"},
  };
  for (const Case& k : cases) {
    std::string ui_language = k.ui_language;
    std::string operator_code = k.operator_code;
    CAPTURE(ui_language);
    CAPTURE(operator_code);
    // Built anew for each case, because detection runs only in the constructor.
    TestCountries t(k.ui_language, k.operator_code);
    CHECK(t.countries.GetDetectedIndex() == k.detected);
    CHECK(Utf8Text(t.countries.GetCurrentDomainSuffix()) == k.suffix);
    // No choice has been saved on this device, so the current row must equal the detected one.
    CHECK(Utf8Text(t.countries.GetCurrentLanguage()) == Utf8Text(t.countries.GetLanguage(k.detected)));
    CHECK(t.countries.IsChina() == (k.detected == 64));
  }
}

TEST_CASE("the user's country decides outside China") {
  TestDevice device;
  // Built before any choice is saved; the checks below show that the choice is read at the time of
  // the call.
  TestCountries german("de_DE");
  ChooseCountry(&german, "GB");
  // Still Germany: a choice changes the current country, not the detected one.
  CHECK(german.countries.GetDetectedIndex() == 11);
  CHECK(Utf8Text(german.countries.GetCurrentDomainSuffix()) == "co.uk");
  CHECK(Utf8Text(german.countries.GetCurrentLanguage()) == "en");
  // A choice that names no row, or an empty one, leaves the detected country.
  for (const char* choice : {"XX", "gb", ""}) {
    std::string choice_text = choice;
    CAPTURE(choice_text);
    ChooseCountry(&german, choice);
    CHECK(Utf8Text(german.countries.GetCurrentDomainSuffix()) == "de");
  }

  // Uses the same device and preferences, so the choice is set again after the empty one left by
  // the loop.
  TestCountries chinese("zh_CN");
  ChooseCountry(&chinese, "GB");
  CHECK(chinese.countries.IsChina());
  CHECK(chinese.countries.GetDetectedIndex() == 64);
  // The saved GB is ignored because the device was detected as being in China.
  CHECK(Utf8Text(chinese.countries.GetCurrentDomainSuffix()) == "cn");
  CHECK(Utf8Text(chinese.countries.GetCurrentLanguage()) == "zh");
}

TEST_CASE("country rows outside the table are fatal") {
  // The lambdas capture nothing and so convert to this plain function pointer.
  typedef void (*RowOperation)(const Countries&, int);
  const RowOperation operations[] = {
      [](const Countries& c, int row) { c.GetDisplayName(row); },
      [](const Countries& c, int row) { c.GetEnglishName(row); },
      [](const Countries& c, int row) { c.GetDomainSuffix(row); },
      [](const Countries& c, int row) { c.GetCode(row); },
      [](const Countries& c, int row) { c.GetLanguage(row); },
  };
  for (RowOperation operation : operations) {
    // The nearest indexes on either side of the valid range, 0 to 80.
    for (int row : {-1, 81}) {
      CAPTURE(row);
      std::string box = ExpectFatal([operation, row] {
        TestCountries t("en_US");
        operation(t.countries, row);
      });
      // The report must name this source file, so that a fatal error raised elsewhere does not
      // pass for the range check.
      CHECK(box.find("countries.cc") != std::string::npos);
    }
  }
}

TEST_CASE("a missing provider or storage, and malformed codes, are fatal") {
  ExpectFatal([] {
    WinmPrefStorage storage(GetSearchPluginKey());
    Countries countries(nullptr, &storage);
  });
  ExpectFatal([] {
    FakeUiLanguageProvider provider("en_US");
    Countries countries(&provider, nullptr);
  });
  // "d" is shorter than a language code; "de-AT" has the length of a full code but lacks the '_'
  // at index 2.
  for (const char* language : {"d", "de-AT"}) {
    std::string language_text = language;
    CAPTURE(language_text);
    ExpectFatal([language] { TestCountries t(language); });
  }
  // The language is valid here, so the fatal error must come from the operator code, which has
  // nothing after its three digits.
  ExpectFatal([] { TestCountries t("en_US", "310"); });
}
