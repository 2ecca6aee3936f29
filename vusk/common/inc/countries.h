// Countries: the built-in table of the countries the system knows (code,
// names, language, the search site's domain suffix, the mobile country codes
// of their networks), the country detected on the device, and the country in
// use, which the user's choice (pref 20) may override.
#pragma once

#include "common/base/public/ghashmap.h"
#include "common/base/public/gstring.h"
#include "vusk/common/inc/uilanguageprovider.h"

class PrefStorage;

class Countries {
 public:
  static const int kRowCount = 81;

  // Detects the country at once. Neither may be null; both must outlive the
  // table. A malformed operator code (fewer than 4 characters) or UI
  // language (under 2 characters, or 5 without "_" third) is fatal.
  Countries(UiLanguageProvider* ui_language, PrefStorage* storage);
  virtual ~Countries();
  Countries(const Countries&) = delete;
  Countries& operator=(const Countries&) = delete;

  // Row arguments run from 0 to Count() - 1; any other is fatal.
  virtual int Count() const;
  // "native (English)", or the English name when there is no native one.
  virtual GString GetDisplayName(int row) const;
  virtual GString GetEnglishName(int row) const;
  virtual GString GetCurrentDomainSuffix() const;
  // "com" for a row without its own suffix.
  virtual GString GetDomainSuffix(int row) const;
  // The upper-case ISO 3166 code.
  virtual GString GetCode(int row) const;
  virtual GString GetCurrentLanguage() const;
  virtual GString GetLanguage(int row) const;
  // The first row with exactly that code, or -1.
  virtual int FindByCode(const GString& code) const;
  // The first row with exactly that language, or -1.
  virtual int FindByLanguage(const GString& language) const;
  // The row of a mobile country code, or -1.
  virtual int FindByMcc(int mcc) const;
  virtual int GetDetectedIndex() const;
  virtual bool IsChina() const;

 private:
  struct MccRow {
    GString key;
    int row;
  };

  void FillMccMap();
  int DetectFromOperator() const;
  int DetectFromUiLanguage() const;
  // China stays China; elsewhere pref 20, when it names a row, wins.
  int CurrentIndex() const;

  UiLanguageProvider* ui_language_;
  PrefStorage* storage_;
  GHashMap<MccRow, GStringKeys<MccRow>> mcc_rows_;
  int detected_index_ = 0;
};

// The country the user chose (pref 20) when it is set and not empty.
bool GetChosenCountryCode(PrefStorage* storage, GString* code);
// "native (English)" when native_name is not empty, else the English name.
GString FormatDisplayName(const char* native_name, const char* english_name);
