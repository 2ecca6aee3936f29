// Whether the device's installed fonts can display a character or a string,
// through the multi-language library's font linking ("mlang").
#pragma once

#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"
#include "mlang.h"
#include "windows.h"

// Asks whether one font covers characters: the font's code pages and the
// character's must share one. The owner sets the DC and the font before each
// question; the interfaces are created on first use.
class FontCodePageChecker {
 public:
  FontCodePageChecker() = default;
  FontCodePageChecker(const FontCodePageChecker&) = delete;
  FontCodePageChecker& operator=(const FontCodePageChecker&) = delete;
  // Releases the interfaces.
  virtual ~FontCodePageChecker();
  virtual bool SupportsChar(WCHAR unit);
  // False when the library is unavailable; else true for the empty string and
  // for one whose every unit is supported.
  virtual bool SupportsString(const GString& text);

  void SetDc(HDC dc) { dc_ = dc; }
  void SetFont(HFONT font) { font_ = font; }

 private:
  // False unless DC and font are set and both interfaces exist.
  bool EnsureMLang();
  bool FontCodePages(DWORD* code_pages);
  bool CharSharesCodePage(WCHAR unit, DWORD font_code_pages);

  IMultiLanguage* multi_language_ = nullptr;
  IMLangFontLink* font_link_ = nullptr;
  HDC dc_ = nullptr;
  HFONT font_ = nullptr;
};

// Whether some installed font family can display a character or a string.
// The DC and one font per family are made on first use and kept.
class CharacterSupport {
 public:
  CharacterSupport() = default;
  CharacterSupport(const CharacterSupport&) = delete;
  CharacterSupport& operator=(const CharacterSupport&) = delete;
  virtual ~CharacterSupport();
  virtual bool CanDisplayChar(WCHAR unit);
  // One font must display the whole string.
  virtual bool CanDisplayString(const GString& text);

 private:
  // Enumerates the font families while the font list is empty; false when
  // there are none.
  bool EnsureFonts();
  static int CALLBACK AddFontCallback(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD type, LPARAM context);

  HDC dc_ = nullptr;
  FontCodePageChecker checker_;
  GVector<HFONT> fonts_;
};
