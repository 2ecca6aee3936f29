// The screen rules of the widget layer.
#include "vusk/winm/common/winmwidget.h"

#include <doctest/doctest.h>

#include "testing/test_device.h"

TEST_CASE("the menu bar is as high as the desktop's, 20 when the desktop has none") {
  struct Case {
    const char* profile;
    int32_t height;
  };
  const Case cases[] = {
      {"", 20},
      {"desktop.menu_bar_height = 0\n", 20},
      {"desktop.menu_bar_height = 26\n", 26},
      {"screen.width = 480\nscreen.height = 640\ndesktop.menu_bar_height = 52\n", 52},
  };
  for (const Case& c : cases) {
    CAPTURE(c.profile);
    TestDevice device(c.profile);
    CHECK(GetMenuBarHeight() == c.height);
  }
}
