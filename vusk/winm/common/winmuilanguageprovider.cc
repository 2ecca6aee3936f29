// The UI language as the resource modules were chosen for it.
#include "vusk/winm/common/winmuilanguageprovider.h"

#include "common/i18n/winm/public/winmuilanguage.h"
#include "common/platform/winm/public/winmresourceloader.h"

GString WinmUiLanguageProvider::GetOperatorCode() const { return GString(); }

GString WinmUiLanguageProvider::GetUiLanguage() const {
  if (const WinmResourceLoader* loader = GetResourceLoader()) return loader->GetUiLanguageCode();
  return GetSystemUiLanguageCode(false);
}
