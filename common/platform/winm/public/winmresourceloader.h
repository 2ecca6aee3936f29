// WinmResourceLoader: the resource modules of the process, a localized
// "locale_" library in front of the fallback module (the home-screen plug-in
// library, or the program itself), and the UI language code.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"
#include "windows.h"

class WinmResourceLoader {
 public:
  explicit WinmResourceLoader(HMODULE fallback);
  // Frees the locale module when it is not the fallback.
  ~WinmResourceLoader();
  WinmResourceLoader(const WinmResourceLoader&) = delete;
  WinmResourceLoader& operator=(const WinmResourceLoader&) = delete;

  // The locale module when there is one, else the fallback.
  HMODULE GetModule() const;
  HMODULE GetFallbackModule() const { return fallback_module_; }
  // The text from GetModule, or from the fallback when missing or empty
  // there; empty when neither has it.
  GString LoadString(UINT id) const;
  // The RT_BITMAP id from GetModule, or from the fallback when missing there,
  // as a new device bitmap (the caller deletes it); null when neither has it.
  HBITMAP LoadBitmap(UINT id) const;
  // The bytes of resource "RES_IMG" id, looked up like LoadString; a view into
  // the loaded module (valid while it stays loaded), empty when not found.
  GVector<uint8_t> LoadImageData(UINT id) const;
  // Chooses the locale module: the library named prefix + UI code beside the
  // fallback, else the best-scoring prefix*.dll there (see FindBestLanguage).
  void LoadLocaleModule(const GString& prefix, HMODULE fallback);
  // ll_CC, as the system gives it.
  GString GetUiLanguageCode() const { return ui_language_code_; }
  // The chosen module's own code (its string 14300).
  GString GetLocaleLanguageCode() const { return locale_language_code_; }

 private:
  HMODULE locale_module_ = nullptr;
  HMODULE fallback_module_;
  GString locale_language_code_;
  GString ui_language_code_;
};

// Every resource library holds its language code as this string.
const UINT kLanguageCodeStringId = 14300;

// Creates the process-wide loader over "ombrixhomescreenplugin.dll" in the
// program's folder (loaded as a data file; the program's own module when it
// cannot be), with the "locale_" library chosen in front of it.
void InitResourceLoader();
// The process-wide loader; null before InitResourceLoader.
WinmResourceLoader* GetResourceLoader();
// Deletes the process-wide loader and frees the plug-in library when
// InitResourceLoader loaded it.
void ReleaseResourceLoader();
