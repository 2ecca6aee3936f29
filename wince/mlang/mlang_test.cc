// The multi-language library as the system binds it: by name, at run time.
#include <doctest/doctest.h>

#include <algorithm>
#include <string>

#include "mlang.h"
#include "testing/test_device.h"
#include "windows.h"

namespace {
// Exercises the multi-language library in two ways: the tag conversion, bound by name as well as
// called directly, and the font link object, reached through COM. Each test begins with its own
// TestDevice, which must exist before the calls that rely on the device. The font tests share two
// helpers, one that holds the COM object for a scope and one that makes a font by face name.
typedef HRESULT (*LcidToRfc1766Proc)(LCID, LPWSTR, int);
}

TEST_CASE("LcidToRfc1766W, bound by name from mlang, gives lower-case tags") {
  TestDevice device;
  HMODULE mlang = LoadLibraryW(u"mlang");
  REQUIRE(mlang != nullptr);
  auto convert = reinterpret_cast<LcidToRfc1766Proc>(GetProcAddressW(mlang, u"LcidToRfc1766W"));
  // The inner parentheses hand doctest a plain bool instead of a function pointer to take apart
  // and print.
  REQUIRE((convert != nullptr));
  struct Case {
    LCID locale;
    const char16_t* tag;
  };
  for (const Case& c : {Case{0x0409, u"en-us"}, Case{0x0407, u"de-de"}, Case{0x0c07, u"de-at"},
                        Case{0x0804, u"zh-cn"}, Case{0x1004, u"zh-sg"}, Case{0x0404, u"zh-tw"},
                        Case{0x0816, u"pt-pt"}, Case{0x0401, u"ar-sa"}, Case{0x0007, u"de"},
                        Case{0x0011, u"ja"}, Case{0x241a, u"sr-rs"}, Case{0x3409, u"en-ph"}}) {
    // The filler exposes a missing terminator: "de" without its NUL would read back as "dexxx".
    WCHAR tag[6] = u"xxxxx";
    CHECK(convert(c.locale, tag, 6) == S_OK);
    CHECK(std::u16string(tag) == c.tag);
  }
  // One unit short: "en-us" needs five and the NUL. The first unit must still be cleared.
  WCHAR small[5] = u"xxxx";
  CHECK(convert(0x0409, small, 5) == E_INVALIDARG);
  CHECK(small[0] == 0);
  WCHAR tag[6] = u"xxxxx";
  CHECK(convert(0x7777, tag, 6) == E_FAIL);
  CHECK(tag[0] == 0);
  FreeLibrary(mlang);
}

TEST_CASE("every tag is a two-letter language, or that with a dash and a two-letter country") {
  TestDevice device;
  int known = 0;
  // LCID is wider than 16 bits, so the counter can pass 0xFFFF and end the loop.
  for (LCID locale = 0; locale <= 0xFFFF; ++locale) {
    WCHAR tag[6] = {};
    if (LcidToRfc1766W(locale, tag, 6) != S_OK) continue;
    ++known;
    CAPTURE(locale);
    std::u16string text(tag);
    // doctest cannot take an || expression apart, so the extra parentheses are needed.
    REQUIRE((text.size() == 2 || text.size() == 5));
    for (size_t i = 0; i < text.size(); ++i) {
      if (i == 2) {
        CHECK(text[i] == u'-');
      } else {
        CHECK((text[i] >= u'a' && text[i] <= u'z'));
      }
    }
  }
  // Without this count the test would pass if every conversion failed, since failures are skipped
  // above.
  CHECK(known > 100);
}

TEST_CASE("a device without mlang") {
  TestDevice device("module.mlang = 0\n");
  CHECK(LoadLibraryW(u"mlang.dll") == nullptr);
  CHECK(GetLastError() == ERROR_MOD_NOT_FOUND);
}

namespace {

// The font link of a new multi-language object, COM initialised around it.
class FontLink {
 public:
  // COM has to be initialised on this thread before the object can be created.
  FontLink() {
    REQUIRE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    void* object = nullptr;
    REQUIRE(CoCreateInstance(CLSID_CMultiLanguage, nullptr, CLSCTX_INPROC_SERVER, IID_IMLangFontLink, &object) ==
            S_OK);
    link_ = static_cast<IMLangFontLink*>(object);
  }
  // The object is released first, because COM must still be initialised while it goes away.
  ~FontLink() {
    link_->Release();
    CoUninitialize();
  }
  IMLangFontLink* operator->() const { return link_; }

 private:
  IMLangFontLink* link_ = nullptr;
};

// The caller owns the font and deletes it. A negative height asks for the character height rather
// than the cell height. The zeroed structure supplies the NUL after the face name, which must
// therefore be shorter than the lfFaceName array.
HFONT FontOf(const char16_t* face, LONG weight) {
  LOGFONTW description{};
  description.lfHeight = -12;
  description.lfWeight = weight;
  std::u16string name(face);
  std::copy(name.begin(), name.end(), description.lfFaceName);
  return CreateFontIndirectW(&description);
}

}  // namespace

TEST_CASE("GetCharCodePages: the code pages that hold the character") {
  TestDevice device;
  FontLink link;
  // All bits of `has` must be set and all bits of `lacks` clear; bits in neither are left
  // unchecked. The lone surrogate 0xD800 has every bit in `lacks`, so its result must be exactly
  // 0.
  struct Case {
    WCHAR character;
    DWORD has;
    DWORD lacks;
  };
  const DWORD kWestern = FS_LATIN1 | FS_LATIN2 | FS_CYRILLIC | FS_GREEK | FS_TURKISH | FS_BALTIC;
  const DWORD kCjk = FS_JISJAPAN | FS_CHINESESIMP | FS_WANSUNG | FS_CHINESETRAD;
  const Case cases[] = {
      {u'A', kWestern | kCjk | FS_THAI, 0},
      {u'\u00D6', FS_LATIN1 | FS_LATIN2 | FS_TURKISH | FS_BALTIC, FS_CYRILLIC | FS_THAI},
      {u'\u0416', FS_CYRILLIC | FS_JISJAPAN | FS_CHINESESIMP | FS_WANSUNG, FS_LATIN1 | FS_LATIN2 | FS_GREEK},
      {u'\u4E2D', kCjk, kWestern | FS_THAI},
      {u'\u0E01', FS_THAI, kWestern | FS_JISJAPAN},
      {u'\u05D0', FS_HEBREW, FS_LATIN1 | FS_ARABIC},
      {WCHAR{0xD800}, 0, ~DWORD{0}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.character);
    // The junk start value makes a call that succeeds without writing its result show up.
    DWORD pages = 0xDEAD;
    REQUIRE(link->GetCharCodePages(c.character, &pages) == S_OK);
    CHECK((pages & c.has) == c.has);
    CHECK((pages & c.lacks) == 0);
  }
  CHECK(link->GetCharCodePages(u'A', nullptr) == E_INVALIDARG);
}

TEST_CASE("GetFontCodePages: the code pages of the face's own table") {
  TestDevice device;
  FontLink link;
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT sans = FontOf(u"DejaVu Sans", FW_NORMAL);
  HFONT serif = FontOf(u"DejaVu Serif", FW_NORMAL);
  DWORD pages = 0;
  REQUIRE(link->GetFontCodePages(dc, sans, &pages) == S_OK);
  // This face is compared exactly, so an extra code page fails as well; the serif face below is
  // checked only for selected bits.
  CHECK(pages == (FS_LATIN1 | FS_LATIN2 | FS_CYRILLIC | FS_GREEK | FS_TURKISH | FS_HEBREW | FS_ARABIC | FS_BALTIC |
                  FS_VIETNAMESE));
  REQUIRE(link->GetFontCodePages(dc, serif, &pages) == S_OK);
  CHECK((pages & (FS_LATIN1 | FS_CYRILLIC)) == (FS_LATIN1 | FS_CYRILLIC));
  CHECK((pages & (FS_HEBREW | FS_JISJAPAN)) == 0);
  // Neither a DC nor a font: invalid; a face file that cannot be read fails.
  CHECK(link->GetFontCodePages(nullptr, sans, &pages) == E_INVALIDARG);
  // A stock brush is a valid GDI object but not a font, so this tests the kind of the handle and
  // not just null.
  CHECK(link->GetFontCodePages(dc, reinterpret_cast<HFONT>(GetStockObject(WHITE_BRUSH)), &pages) == E_INVALIDARG);
  CHECK(link->GetFontCodePages(dc, sans, nullptr) == E_INVALIDARG);
  DeleteObject(sans);
  DeleteObject(serif);
  // The folder changes only after the readable faces were checked, and the next font uses a face
  // this test has not asked for before.
  device.WriteProfile("fonts.folder = /nonexistent\n");
  HFONT missing = FontOf(u"DejaVu Sans Mono", FW_BOLD);
  CHECK(link->GetFontCodePages(dc, missing, &pages) == E_FAIL);
  DeleteObject(missing);
  DeleteDC(dc);
}
