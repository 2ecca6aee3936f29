// VoiceSearchLanguages: the languages offered for voice search, the one the
// user chose (pref 49), and a default from the country.
#pragma once

#include "common/base/public/gstring.h"

class Countries;
class PrefStorage;

class VoiceSearchLanguages {
 public:
  static const int kRowCount = 6;

  // Neither may be null; both must outlive the table.
  VoiceSearchLanguages(PrefStorage* storage, Countries* countries);
  virtual ~VoiceSearchLanguages();
  VoiceSearchLanguages(const VoiceSearchLanguages&) = delete;
  VoiceSearchLanguages& operator=(const VoiceSearchLanguages&) = delete;

  // Row arguments run from 0 to Count() - 1; any other is fatal.
  virtual int Count() const;
  // "native (English)", or the English name when there is no native one.
  virtual GString GetDisplayName(int row) const;
  // The locale offered in a country (its upper-case code), or empty.
  virtual GString GetLanguageForCountry(const GString& code) const;
  // ll_CC.
  virtual GString GetLocale(int row) const;
  virtual int IndexOfLocale(const GString& locale) const;
  // The row of the user's choice (pref 49), or -1 when there is none.
  virtual int GetChosenIndex() const;
  // The row offered in the user's country (pref 20, else the detected one),
  // or -1.
  virtual int GetDefaultIndex() const;

 private:
  PrefStorage* storage_;
  Countries* countries_;
};
