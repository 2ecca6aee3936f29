// The multi-language library ("mlang"): locale ids to language tags, and the
// multi-language object whose font link tells which code pages a font and a
// character belong to.
#pragma once

#include "wince_com.h"
#include "wince_gdi.h"
#include "wince_modules.h"
#include "wince_types.h"

extern "C" {
// Writes the lower-case language tag of the locale ("en-us") with its NUL.
// E_INVALIDARG when the buffer is too small, E_FAIL for an unknown locale
// (the buffer then holds the empty text, when it has room).
HRESULT LcidToRfc1766W(LCID locale, LPWSTR tag, int length);
}

// The multi-language object, an in-process class of "mlang".
constexpr CLSID CLSID_CMultiLanguage = {0x275C23E2, 0x3747, 0x11D0, {0x9F, 0xEA, 0x00, 0xAA, 0x00, 0x3F, 0x86, 0x46}};
constexpr IID IID_IMultiLanguage = {0x275C23E1, 0x3747, 0x11D0, {0x9F, 0xEA, 0x00, 0xAA, 0x00, 0x3F, 0x86, 0x46}};
constexpr IID IID_IMLangFontLink = {0x359F3441, 0xBD4A, 0x11D0, {0xB1, 0x88, 0x00, 0xAA, 0x00, 0x38, 0xC9, 0x69}};

// Code pages as bits: the code-page bits of a font's OS/2 table.
#define FS_LATIN1 0x00000001L       // 1252
#define FS_LATIN2 0x00000002L       // 1250
#define FS_CYRILLIC 0x00000004L     // 1251
#define FS_GREEK 0x00000008L        // 1253
#define FS_TURKISH 0x00000010L      // 1254
#define FS_HEBREW 0x00000020L       // 1255
#define FS_ARABIC 0x00000040L       // 1256
#define FS_BALTIC 0x00000080L       // 1257
#define FS_VIETNAMESE 0x00000100L   // 1258
#define FS_THAI 0x00010000L         // 874
#define FS_JISJAPAN 0x00020000L     // 932
#define FS_CHINESESIMP 0x00040000L  // 936
#define FS_WANSUNG 0x00080000L      // 949
#define FS_CHINESETRAD 0x00100000L  // 950
#define FS_JOHAB 0x00200000L        // 1361

// The system reaches the font link through it and calls nothing else.
struct IMultiLanguage : IUnknown {
 protected:
  ~IMultiLanguage() = default;
};

// The slots the system calls.
struct IMLangCodePages : IUnknown {
  // The code pages that hold the character.
  virtual HRESULT GetCharCodePages(WCHAR character, DWORD* code_pages) = 0;

 protected:
  ~IMLangCodePages() = default;
};

struct IMLangFontLink : IMLangCodePages {
  // The code pages the font (as selected into the DC) claims to cover.
  virtual HRESULT GetFontCodePages(HDC dc, HFONT font, DWORD* code_pages) = 0;

 protected:
  ~IMLangFontLink() = default;
};
