// The voice-search languages, the user's choice among them and the default
// for the country.
#include "vusk/common/inc/voice_search_languages.h"

#include "common/base/public/logging.h"
#include "vusk/common/inc/countries.h"
#include "vusk/common/inc/prefstore.h"

namespace {

// Maps between row numbers, locales and country codes through two constant tables. A row number is
// an index into kRows. Lookups report a miss as -1 or an empty text, and a miss travels on: an
// unlisted country gives an empty locale, which matches no row and ends as -1. The user's choices
// come from the preference storage, the detected country from Countries.
struct VoiceLanguageRow {
  const char* locale;
  const char* english_name;
  const char* native_name;
};

// UTF-8 texts.
const VoiceLanguageRow kRows[VoiceSearchLanguages::kRowCount] = {
    {"en_US", "American English", ""},   {"en_GB", "British English", ""}, {"en_AU", "Australian English", ""},
    {"en_NZ", "NewZealand English", ""}, {"en_IN", "Indian English", ""},  {"zh_CN", "Mandarin", "中文普"},
};

const char* const kCountryLocales[][2] = {
    {"US", "en_US"}, {"CA", "en_US"}, {"GB", "en_GB"}, {"IE", "en_GB"},
    {"AU", "en_AU"}, {"NZ", "en_NZ"}, {"IN", "en_IN"}, {"CN", "zh_CN"},
};

// Guards the getters that take a row. A -1 from the index methods fails this assertion, so callers
// must test for it first.
const VoiceLanguageRow& Row(int row) {
  KDASSERT(row >= 0 && row < VoiceSearchLanguages::kRowCount, "voice language row out of range");
  return kRows[row];
}

}  // namespace

VoiceSearchLanguages::VoiceSearchLanguages(PrefStorage* storage, Countries* countries)
    : storage_(storage), countries_(countries) {
  KDASSERT(storage_ != nullptr);
  KDASSERT(countries_ != nullptr);
}

VoiceSearchLanguages::~VoiceSearchLanguages() {}

int VoiceSearchLanguages::Count() const { return kRowCount; }

GString VoiceSearchLanguages::GetDisplayName(int row) const {
  const VoiceLanguageRow& language = Row(row);
  // With an empty native name the English name stands alone; row 5 gives "中文普 (Mandarin)".
  return FormatDisplayName(language.native_name, language.english_name);
}

GString VoiceSearchLanguages::GetLanguageForCountry(const GString& code) const {
  for (const auto& pair : kCountryLocales) {
    if (code.EqualsUtf8(pair[0])) return GString::FromUtf8(pair[1]);
  }
  return GString();
}

GString VoiceSearchLanguages::GetLocale(int row) const { return GString::FromUtf8(Row(row).locale); }

int VoiceSearchLanguages::IndexOfLocale(const GString& locale) const {
  for (int row = 0; row < kRowCount; ++row) {
    if (locale.EqualsUtf8(kRows[row].locale)) return row;
  }
  return -1;
}

int VoiceSearchLanguages::GetChosenIndex() const {
  GString chosen;
  // A stored empty text counts as no choice, like a preference that was never set.
  if (!PrefStore(storage_).GetString(kPrefVoiceLanguage, &chosen) || chosen.IsEmpty()) return -1;
  return IndexOfLocale(chosen);
}

int VoiceSearchLanguages::GetDefaultIndex() const {
  GString country;
  // The detected country is asked for only when the user has chosen none: a chosen AU gives en_AU
  // and row 2 on any device.
  if (!GetChosenCountryCode(storage_, &country)) country = countries_->GetCode(countries_->GetDetectedIndex());
  return IndexOfLocale(GetLanguageForCountry(country));
}
