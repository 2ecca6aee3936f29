// The multi-language library as the system binds it: by name, at run time.
#include <doctest/doctest.h>

#include <string>

#include "mlang.h"
#include "testing/test_device.h"
#include "windows.h"

namespace {
typedef HRESULT (*LcidToRfc1766Proc)(LCID, LPWSTR, int);
}

TEST_CASE("LcidToRfc1766W, bound by name from mlang, gives lower-case tags") {
  TestDevice device;
  HMODULE mlang = LoadLibraryW(u"mlang");
  REQUIRE(mlang != nullptr);
  auto convert = reinterpret_cast<LcidToRfc1766Proc>(GetProcAddressW(mlang, u"LcidToRfc1766W"));
  REQUIRE((convert != nullptr));
  struct Case {
    LCID locale;
    const char16_t* tag;
  };
  for (const Case& c : {Case{0x0409, u"en-us"}, Case{0x0407, u"de-de"}, Case{0x0c07, u"de-at"},
                        Case{0x0804, u"zh-cn"}, Case{0x1004, u"zh-sg"}, Case{0x0404, u"zh-tw"},
                        Case{0x0816, u"pt-pt"}, Case{0x0401, u"ar-sa"}, Case{0x0007, u"de"},
                        Case{0x0011, u"ja"}, Case{0x241a, u"sr-rs"}, Case{0x3409, u"en-ph"}}) {
    WCHAR tag[6] = u"xxxxx";
    CHECK(convert(c.locale, tag, 6) == S_OK);
    CHECK(std::u16string(tag) == c.tag);
  }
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
  for (LCID locale = 0; locale <= 0xFFFF; ++locale) {
    WCHAR tag[6] = {};
    if (LcidToRfc1766W(locale, tag, 6) != S_OK) continue;
    ++known;
    CAPTURE(locale);
    std::u16string text(tag);
    REQUIRE((text.size() == 2 || text.size() == 5));
    for (size_t i = 0; i < text.size(); ++i) {
      if (i == 2) {
        CHECK(text[i] == u'-');
      } else {
        CHECK((text[i] >= u'a' && text[i] <= u'z'));
      }
    }
  }
  CHECK(known > 100);
}

TEST_CASE("a device without mlang") {
  TestDevice device("module.mlang = 0\n");
  CHECK(LoadLibraryW(u"mlang.dll") == nullptr);
  CHECK(GetLastError() == ERROR_MOD_NOT_FOUND);
}
