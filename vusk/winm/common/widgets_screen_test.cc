// A small form of every native-control widget, painted on the device's
// screen and written as a PNG: each control shows.
#include <doctest/doctest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "aygshell.h"
#include "common/base/winm/public/winmlib.h"
#include "vusk/winm/common/url_test_support.h"
#include "vusk/winm/common/widget_test_support.h"
#include "vusk/winm/common/winmbutton.h"
#include "vusk/winm/common/winmcombobox.h"
#include "vusk/winm/common/winmlabel.h"
#include "vusk/winm/common/winmmenubar.h"
#include "vusk/winm/common/winmtextfield.h"
#include "wince/coredll/screen_test_support.h"

namespace {

// Puts one of each native widget on a form, lets them paint, and then looks for dark pixels in the
// rectangle each should fill. A pixel counts as dark when its low byte is below 0x60, so a border
// or check mark counts as well as a letter. The screen is then written as a PNG and its header
// read back to check the size.
bool ShowsText(const RECT& rect) {
  std::vector<uint32_t> pixels = ScreenPixels(rect);
  return std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return (p & 0xFF) < 0x60; });
}

// PNG stores its integers with the highest byte first, so each step shifts the earlier bytes up.
uint32_t Big32(const std::vector<char>& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

}  // namespace

TEST_CASE("a form of a field, a check box, a label, a combo box and soft keys shows every control on the screen") {
  PagesDevice device;
  // Needs the device above, which sets up the resource loader.
  WinmLibScope scope(GetResourceLoader()->GetModule());
  WidgetForm form;
  WinmFont font;
  WinmLabel label(GString::FromUtf8("Search the web"), &font, form.window(), RECT{4, 4, 236, 24});
  WinmTextField field(&font, RGB(255, 255, 255), RGB(0, 0, 0), form.window(), nullptr, nullptr);
  field.SetRect(RECT{4, 30, 236, 52});
  field.Show();
  field.SetText(GString::FromUtf8("pizza"));
  WinmButton box(GString::FromUtf8("Remember"), &font, form.window(), 12, nullptr, RECT{4, 60, 236, 80}, true);
  box.SetChecked(true);
  WinmComboBox combo(&font, form.window(), nullptr, RECT{4, 90, 236, 112});
  SendMessageW(combo.GetWindow(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Miles"));
  // A combo box shows an added string in its closed field only once it is selected.
  SendMessageW(combo.GetWindow(), CB_SETCURSEL, 0, 0);
  WinmMenuBar* bar = WinmMenuBar::Create(form.window(), 15100, true);
  REQUIRE(bar != nullptr);
  // Painting happens when the queued messages are dispatched, so the pixels can be checked only
  // after this loop.
  RunWidgetLoop();

  CHECK(ShowsText(RECT{4, 4, 236, 24}));
  CHECK(ShowsText(RECT{4, 30, 236, 52}));
  CHECK(ShowsText(RECT{4, 60, 236, 80}));
  CHECK(ShowsText(RECT{4, 90, 236, 112}));
  // The bar lies along the bottom of the 320 high screen, with one soft key in each half of its
  // 240 width.
  CHECK(ShowsText(RECT{0, 320 - SHMENUBAR_HEIGHT, 120, 320}));
  CHECK(ShowsText(RECT{120, 320 - SHMENUBAR_HEIGHT, 240, 320}));
  // Nothing between the controls and the bar.
  CHECK_FALSE(ShowsText(RECT{0, 130, 240, 280}));

  std::string path = std::string(getenv("WINCE_ROOT")) + "/widgets.png";
  REQUIRE(WinceWriteScreenPng(path));
  std::ifstream file(path, std::ios::binary);
  std::vector<char> png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  REQUIRE(png.size() > 24);
  CHECK(std::string(png.data() + 1, 3) == "PNG");
  // After the 8 signature bytes and the 8 bytes of chunk length and type, the header holds the
  // width at 16 and the height at 20.
  CHECK(Big32(png, 16) == 240);
  CHECK(Big32(png, 20) == 320);
  delete bar;
}
