// Helpers of the tests that need a country: a UI-language provider that
// answers what it is told, and a country table over it and the device's
// preferences.
#pragma once

#include "common/base/public/gstring.h"
#include "vusk/common/inc/countries.h"
#include "vusk/common/inc/searchpluginsettings.h"
#include "vusk/common/inc/uilanguageprovider.h"
#include "vusk/common/inc/winmprefstorage.h"

class FakeUiLanguageProvider : public UiLanguageProvider {
 public:
  explicit FakeUiLanguageProvider(const char* ui_language = "", const char* operator_code = "")
      : ui_language_(GString::FromUtf8(ui_language)), operator_code_(GString::FromUtf8(operator_code)) {}

  GString GetOperatorCode() const override { return operator_code_; }
  GString GetUiLanguage() const override { return ui_language_; }

 private:
  GString ui_language_;
  GString operator_code_;
};

// A device's country table as the container builds it; needs a TestDevice.
struct TestCountries {
  explicit TestCountries(const char* ui_language = "", const char* operator_code = "")
      : provider(ui_language, operator_code), storage(GetSearchPluginKey()), countries(&provider, &storage) {}

  FakeUiLanguageProvider provider;
  WinmPrefStorage storage;
  Countries countries;
};
