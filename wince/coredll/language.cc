// The user's UI language and locale, as the device profile gives them.
#include "wince_device.h"
#include "wince_modules.h"

extern "C" LANGID GetUserDefaultUILanguage() {
  return static_cast<LANGID>(WinceProfileInt("ui.language", 0x0409) & 0xFFFF);
}

extern "C" LCID GetUserDefaultLCID() {
  return static_cast<LCID>(WinceProfileInt("user.lcid", GetUserDefaultUILanguage()));
}
