// UiLanguageProvider: what the device says about where it is, for the
// country detection: the network operator's code and the UI language.
#pragma once

#include "common/base/public/gstring.h"

class UiLanguageProvider {
 public:
  virtual ~UiLanguageProvider() = default;
  // The operator's numeric code, whose first three digits are the mobile
  // country code; empty when the platform does not give it.
  virtual GString GetOperatorCode() const = 0;
  // ll_CC, or the language ll alone; empty when unknown.
  virtual GString GetUiLanguage() const = 0;
};
