// WinmUiLanguageProvider: the device's UI language for the country table.
// The platform gives no operator code.
#pragma once

#include "vusk/common/inc/uilanguageprovider.h"

class WinmUiLanguageProvider : public UiLanguageProvider {
 public:
  // Always empty.
  GString GetOperatorCode() const override;
  // The process-wide resource loader's code; before the loader exists, the
  // system's.
  GString GetUiLanguage() const override;
};
