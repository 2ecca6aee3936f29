// The multi-language object of "mlang" and its font link: a font's code pages
// are the code-page bits of its face's OS/2 table, read with FreeType; a
// character's are the code pages that iconv can convert it into.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <new>
#include <string>

#include "mlang.h"
#include "wince/coredll/gdi_dc.h"
#include "wince/coredll/gdi_stock.h"
#include "wince/coredll/gdi_text.h"
#include "wince/ole32/com_classes.h"
#include "wince_device.h"
#include "wince_errors.h"

namespace {

// Answers which code pages can hold a character and which ones a font covers, both as masks of FS_
// bits, so that a caller can compare the two. The table here ties each bit to an iconv charset
// name: character queries try its converters, and font queries keep only its bits from the face's
// OS/2 table. One object serves both interfaces under a single reference count and holds its
// converters, the FreeType library and the faces already read until the last Release. A static
// registrar passes the factory to the COM class table.
struct CodePage {
  DWORD bit;
  const char* charset;
};
const CodePage kCodePages[] = {
    {FS_LATIN1, "CP1252"},      {FS_LATIN2, "CP1250"},    {FS_CYRILLIC, "CP1251"},    {FS_GREEK, "CP1253"},
    {FS_TURKISH, "CP1254"},     {FS_HEBREW, "CP1255"},    {FS_ARABIC, "CP1256"},      {FS_BALTIC, "CP1257"},
    {FS_VIETNAMESE, "CP1258"},  {FS_THAI, "CP874"},       {FS_JISJAPAN, "CP932"},     {FS_CHINESESIMP, "CP936"},
    {FS_WANSUNG, "CP949"},      {FS_CHINESETRAD, "CP950"}, {FS_JOHAB, "JOHAB"},
};
// Also the length of converters_, where slot i belongs to row i of the table.
constexpr int kCodePageCount = sizeof kCodePages / sizeof kCodePages[0];

// Limits a font's mask to bits that a character query can report as well.
DWORD KnownBits() {
  DWORD bits = 0;
  for (const CodePage& c : kCodePages) bits |= c.bit;
  return bits;
}

// Only the two out-of-memory errors stay distinct; every other error becomes E_FAIL.
HRESULT HresultOfError(DWORD e) {
  return e == ERROR_NOT_ENOUGH_MEMORY || e == ERROR_OUTOFMEMORY ? E_OUTOFMEMORY : E_FAIL;
}

class MultiLanguage final : public IMultiLanguage, public IMLangFontLink {
 public:
  // iconv_open reports failure as -1, so the same value marks an unopened slot and tells the
  // destructor what to skip.
  MultiLanguage() {
    for (iconv_t& c : converters_) c = reinterpret_cast<iconv_t>(-1);
  }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // COM identity needs one IUnknown pointer per object, so IUnknown goes to the IMultiLanguage
    // side. The casts matter because the two bases lie at different addresses.
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IMultiLanguage)) {
      *object = static_cast<IMultiLanguage*>(this);
    } else if (IsEqualGUID(iid, IID_IMLangFontLink)) {
      *object = static_cast<IMLangFontLink*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    // The count is kept in a local because the member is gone after the delete.
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT GetCharCodePages(WCHAR character, DWORD* code_pages) override;
  HRESULT GetFontCodePages(HDC dc, HFONT font, DWORD* code_pages) override;

 private:
  ~MultiLanguage() {
    for (iconv_t c : converters_) {
      if (c != reinterpret_cast<iconv_t>(-1)) iconv_close(c);
    }
    if (freetype_ != nullptr) FT_Done_FreeType(freetype_);
  }

  bool Converts(int code_page, WCHAR character);
  // The code-page bits of a face file, read once; false when it cannot be
  // read.
  bool FaceCodePages(const std::string& file, DWORD* bits);

  std::atomic<ULONG> references_{1};
  // Opened on first use, one per code page.
  iconv_t converters_[kCodePageCount];
  // Set after the first attempt even when some charsets failed to open; those are not tried again.
  bool converters_opened_ = false;
  FT_Library freetype_ = nullptr;
  // A face without usable bits is stored as 0; a failed read is not stored.
  std::map<std::string, DWORD> face_code_pages_;
};

// Tests one UTF-16 unit alone, so half of a surrogate pair does not convert.
bool MultiLanguage::Converts(int code_page, WCHAR character) {
  iconv_t converter = converters_[code_page];
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  // The converter reads UTF-16LE, so the low byte goes first on any host: U+20AC becomes AC 20.
  char in[2] = {static_cast<char>(character & 0xFF), static_cast<char>(character >> 8)};
  char out[16];
  char* in_at = in;
  size_t in_left = sizeof in;
  char* out_at = out;
  size_t out_left = sizeof out;
  // Both input bytes must be used up. The second call flushes what a stateful converter still
  // holds, and at least one output byte must result.
  bool converted = iconv(converter, &in_at, &in_left, &out_at, &out_left) != static_cast<size_t>(-1) &&
                   in_left == 0 && iconv(converter, nullptr, nullptr, &out_at, &out_left) != static_cast<size_t>(-1) &&
                   out_at > out;
  // Back to the initial state for the next character.
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  return converted;
}

// A character that no converter accepts gives S_OK with a mask of 0.
HRESULT MultiLanguage::GetCharCodePages(WCHAR character, DWORD* code_pages) {
  if (code_pages == nullptr) return E_INVALIDARG;
  *code_pages = 0;
  if (DWORD e = WinceFaultHit("GetCharCodePages")) return HresultOfError(e);
  if (!converters_opened_) {
    // The target charset comes first, the source second. Naming the byte order keeps iconv from
    // looking for a byte-order mark.
    for (int i = 0; i < kCodePageCount; ++i) converters_[i] = iconv_open(kCodePages[i].charset, "UTF-16LE");
    converters_opened_ = true;
  }
  for (int i = 0; i < kCodePageCount; ++i) {
    if (Converts(i, character)) *code_pages |= kCodePages[i].bit;
  }
  return S_OK;
}

bool MultiLanguage::FaceCodePages(const std::string& file, DWORD* bits) {
  auto known = face_code_pages_.find(file);
  if (known != face_code_pages_.end()) {
    *bits = known->second;
    return true;
  }
  // The pointer is reset on failure so that a later call tries again and the destructor has
  // nothing to free.
  if (freetype_ == nullptr && FT_Init_FreeType(&freetype_) != 0) {
    freetype_ = nullptr;
    return false;
  }
  FT_Face face = nullptr;
  if (FT_New_Face(freetype_, file.c_str(), 0, &face) != 0) return false;
  // The table belongs to the face, so its bits must be read before FT_Done_Face. FreeType marks a
  // missing table with version 0xFFFF.
  auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // Tables before version 1 have no code-page bits.
  *bits = os2 != nullptr && os2->version >= 1 && os2->version != 0xFFFF
              ? static_cast<DWORD>(os2->ulCodePageRange1) & KnownBits()
              : 0;
  FT_Done_Face(face);
  face_code_pages_[file] = *bits;
  return true;
}

// The DC only has to exist; the answer comes from the font passed in, not from the one selected
// into the DC.
HRESULT MultiLanguage::GetFontCodePages(HDC dc, HFONT font, DWORD* code_pages) {
  if (code_pages == nullptr) return E_INVALIDARG;
  *code_pages = 0;
  if (DWORD e = WinceFaultHit("GetFontCodePages")) return HresultOfError(e);
  std::shared_ptr<WinceFont> found = WinceFindGdiObjectOf<WinceFont>(font);
  if (WinceFindDc(dc) == nullptr || found == nullptr) return E_INVALIDARG;
  const LOGFONTW& description = found->description;
  // The name ends at its first NUL or after LF_FACESIZE units, so an unterminated name is not read
  // past its array.
  std::u16string face(description.lfFaceName,
                      std::find(description.lfFaceName, description.lfFaceName + LF_FACESIZE, u'\0'));
  DWORD bits = 0;
  if (!FaceCodePages(WinceFaceFile(face, description.lfWeight, description.lfItalic != 0), &bits)) return E_FAIL;
  *code_pages = bits;
  return S_OK;
}

// The object starts with one reference. QueryInterface adds the caller's and Release drops the
// first, so the count goes 1, 2, 1; for an unsupported interface it goes 1, 0 and the object is
// deleted.
HRESULT CreateMultiLanguage(REFIID iid, void** object) {
  auto* created = new (std::nothrow) MultiLanguage();
  if (created == nullptr) return E_OUTOFMEMORY;
  HRESULT result = created->QueryInterface(iid, object);
  created->Release();
  return result;
}

struct Register {
  Register() { WinceRegisterComClass(CLSID_CMultiLanguage, "mlang", &CreateMultiLanguage); }
} g_register;

}  // namespace
