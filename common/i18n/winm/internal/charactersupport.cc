// Character support over the installed fonts and the multi-language
// library's font link.
#include "common/i18n/winm/public/charactersupport.h"

#include "common/base/public/logging.h"

// Decides whether text can be shown by intersecting code page masks, the font's and each
// character's, both taken from IMLangFontLink. CharacterSupport collects a font for each
// enumerated family, then points its single checker at one font after another until one says yes.
// The checker needs its DC and font before a question, because without them it does not even
// create the interfaces. Handles belong to CharacterSupport, interfaces to the checker.
FontCodePageChecker::~FontCodePageChecker() {
  if (font_link_ != nullptr) font_link_->Release();
  if (multi_language_ != nullptr) multi_language_->Release();
}

// A non-null font_link_ marks the setup as complete. A failure on either step leaves both pointers
// null, so the next question starts again.
bool FontCodePageChecker::EnsureMLang() {
  if (dc_ == nullptr || font_ == nullptr) return false;
  if (font_link_ != nullptr) return true;
  void* object = nullptr;
  HRESULT result =
      CoCreateInstance(CLSID_CMultiLanguage, nullptr, CLSCTX_INPROC_SERVER, IID_IMultiLanguage, &object);
  if (FAILED(result) || object == nullptr) {
    LogError("Couldn't get IMultiLanguage interface: %x", static_cast<uint32_t>(result));
    return false;
  }
  multi_language_ = static_cast<IMultiLanguage*>(object);
  object = nullptr;
  result = multi_language_->QueryInterface(IID_IMLangFontLink, &object);
  if (FAILED(result) || object == nullptr) {
    LogError("Couldn't get IMLangFontLink interface: %x", static_cast<uint32_t>(result));
    // Without this release the next attempt would overwrite the pointer and leak the first
    // interface.
    multi_language_->Release();
    multi_language_ = nullptr;
    return false;
  }
  font_link_ = static_cast<IMLangFontLink*>(object);
  return true;
}

bool FontCodePageChecker::FontCodePages(DWORD* code_pages) {
  return EnsureMLang() && SUCCEEDED(font_link_->GetFontCodePages(dc_, font_, code_pages));
}

// Call only after FontCodePages has succeeded, since font_link_ is used here unchecked. One common
// bit is enough: masks 5 and 4 share 4.
bool FontCodePageChecker::CharSharesCodePage(WCHAR unit, DWORD font_code_pages) {
  DWORD char_code_pages = 0;
  return SUCCEEDED(font_link_->GetCharCodePages(unit, &char_code_pages)) &&
         (char_code_pages & font_code_pages) != 0;
}

bool FontCodePageChecker::SupportsChar(WCHAR unit) {
  DWORD font_code_pages = 0;
  return FontCodePages(&font_code_pages) && CharSharesCodePage(unit, font_code_pages);
}

// The font's mask is fetched once for the whole string, and before the loop, so even an empty
// string gets false without the library.
bool FontCodePageChecker::SupportsString(const GString& text) {
  DWORD font_code_pages = 0;
  if (!FontCodePages(&font_code_pages)) return false;
  const WCHAR* units = text.GetWideString();
  for (int i = 0; i < text.Length(); ++i) {
    if (!CharSharesCodePage(units[i], font_code_pages)) return false;
  }
  return true;
}

CharacterSupport::~CharacterSupport() {
  for (HFONT font : fonts_) DeleteObject(font);
  if (dc_ != nullptr) DeleteDC(dc_);
}

int CALLBACK CharacterSupport::AddFontCallback(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM context) {
  HFONT created = CreateFontIndirectW(font);
  KDEXPECT(created != nullptr);
  if (created != nullptr) reinterpret_cast<CharacterSupport*>(context)->fonts_.Append(created);
  // Nonzero keeps the enumeration going, also past a font that could not be created.
  return 1;
}

bool CharacterSupport::EnsureFonts() {
  if (!fonts_.IsEmpty()) return true;
  if (dc_ == nullptr) dc_ = CreateCompatibleDC(nullptr);
  if (dc_ == nullptr) return false;
  // A null family name makes GDI report one font from each family.
  EnumFontFamiliesW(dc_, nullptr, &CharacterSupport::AddFontCallback, reinterpret_cast<LPARAM>(this));
  checker_.SetDc(dc_);
  return !fonts_.IsEmpty();
}

bool CharacterSupport::CanDisplayChar(WCHAR unit) {
  if (!EnsureFonts()) return false;
  for (HFONT font : fonts_) {
    checker_.SetFont(font);
    if (checker_.SupportsChar(unit)) return true;
  }
  return false;
}

bool CharacterSupport::CanDisplayString(const GString& text) {
  if (!EnsureFonts()) return false;
  for (HFONT font : fonts_) {
    checker_.SetFont(font);
    if (checker_.SupportsString(text)) return true;
  }
  return false;
}
