// Which characters and strings the device's fonts can display, through the
// multi-language library's font link.
#include "common/i18n/winm/public/charactersupport.h"

#include <doctest/doctest.h>

#include "testing/test_device.h"
#include "wince_device.h"

namespace {

// Checks the font coverage answers against a simulated device whose profile chooses the fonts and
// whether mlang exists. The cases go through CharacterSupport from normal coverage to a missing
// library and a passing failure, then drive FontCodePageChecker directly. Objects are declared in
// the order device, COM, support, so that the interfaces are released before COM is shut down.
GString G(const char* text) { return GString::FromUtf8(text); }

// COM initialised on the test's thread, as the application does at start.
struct ComScope {
  // REQUIRE ends the test case here, since no later answer would mean anything without COM.
  ComScope() { REQUIRE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
  ~ComScope() { CoUninitialize(); }
};

}  // namespace

TEST_CASE("with the default fonts Latin, Cyrillic and Greek names show, Chinese ones do not") {
  TestDevice device;
  ComScope com;
  CharacterSupport support;
  struct Case {
    const char* text;
    bool shows;
  };
  const Case cases[] = {
      {"Deutschland", true}, {"\xC3\x96sterreich", true}, {"\xD0\xA0\xD0\xBE\xD1\x81\xD1\x81\xD0\xB8\xD1\x8F", true},
      {"\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1", true},  // Ελλάδα
      {"\xD7\x99\xD7\xA9\xD7\xA8\xD7\x90\xD7\x9C", true},          // ישראל, in DejaVu Sans only
      {"\xE4\xB8\xAD\xE5\x9B\xBD", false},                          // 中国
      {"Taiwan \xE5\x8F\xB0\xE7\x81\xA3", false},
      {"", true},
  };
  for (const Case& c : cases) {
    CAPTURE(c.text);
    CHECK(support.CanDisplayString(G(c.text)) == c.shows);
  }
  CHECK(support.CanDisplayChar(u'A'));
  // U+0416 is a Cyrillic letter, and U+4E2D below is the first character of the Chinese case
  // above.
  CHECK(support.CanDisplayChar(u'\u0416'));
  CHECK_FALSE(support.CanDisplayChar(u'\u4E2D'));
}

TEST_CASE("only the installed families count") {
  TestDevice device("fonts.families = DejaVu Serif\n");
  ComScope com;
  CharacterSupport support;
  CHECK(support.CanDisplayString(G("\xD0\xA0\xD0\xBE\xD1\x81\xD1\x81\xD0\xB8\xD1\x8F")));
  // DejaVu Serif claims no Hebrew code page.
  CHECK_FALSE(support.CanDisplayString(G("\xD7\x99\xD7\xA9\xD7\xA8\xD7\x90\xD7\x9C")));
  CHECK_FALSE(support.CanDisplayChar(u'\u05D0'));
}

TEST_CASE("without mlang every answer is false") {
  TestDevice device("module.mlang = 0\n");
  ComScope com;
  CharacterSupport support;
  CHECK_FALSE(support.CanDisplayString(G("Deutschland")));
  // The empty string needs no character lookup, yet the font's own code pages cannot be read, so
  // it is false too.
  CHECK_FALSE(support.CanDisplayString(GString()));
  CHECK_FALSE(support.CanDisplayChar(u'A'));
}

TEST_CASE("a failed creation of the multi-language object answers false, and the next question tries again") {
  TestDevice device;
  ComScope com;
  CharacterSupport support;
  // Each font asked makes its own attempt to create the object, so the failure must last until it
  // is cleared.
  WinceFaultArm("CoCreateInstance", 1, ERROR_NOT_ENOUGH_MEMORY, true);
  CHECK_FALSE(support.CanDisplayChar(u'A'));
  CHECK_FALSE(support.CanDisplayString(GString()));
  WinceFaultClear("CoCreateInstance");
  // The fonts were already gathered by the failed questions; only the interfaces are created anew.
  CHECK(support.CanDisplayChar(u'A'));
}

TEST_CASE("the checker answers false until it has a DC and a font") {
  TestDevice device;
  ComScope com;
  FontCodePageChecker checker;
  CHECK_FALSE(checker.SupportsChar(u'A'));
  CHECK_FALSE(checker.SupportsString(GString()));
  HDC dc = CreateCompatibleDC(nullptr);
  checker.SetDc(dc);
  // A DC alone is not enough; EnsureMLang also wants the font.
  CHECK_FALSE(checker.SupportsChar(u'A'));
  // A stock object belongs to the system and is not deleted at the end.
  HFONT font = reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  checker.SetFont(font);
  CHECK(checker.SupportsChar(u'A'));
  CHECK(checker.SupportsString(GString()));
  CHECK(checker.SupportsString(G("abc")));
  // The first two units pass and the third fails, which decides the whole string.
  CHECK_FALSE(checker.SupportsString(G("ab\xE4\xB8\xAD")));
  // The checker outlives this DC, which is fine because its destructor touches only the
  // interfaces.
  DeleteDC(dc);
}
