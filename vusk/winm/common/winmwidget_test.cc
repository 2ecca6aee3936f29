// The widget layer: the small-screen rule, the wrapper's bounds, collapsing,
// the font's rebuilds and the fatal calls on a widget without a window.
#include "vusk/winm/common/winmwidget.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "common/base/internal/fatal_test_helper.h"
#include "testing/test_device.h"
#include "vusk/winm/common/widget_test_support.h"
#include "vusk/winm/common/winmbutton.h"
#include "vusk/winm/common/winmlabel.h"

namespace {

// These cases drive labels and buttons on a simulated device and compare three things: the
// wrapper's stored rect, the native window's rect, and the number of SetWindowPos calls. The
// device is made before the form and the controls, which need its windows. Font rebuilds are
// watched by subclassing a label, and calls on a widget without a window are provoked with a
// parent handle that names no window. Those that end the process run inside ExpectFatal, one call
// at a time.
std::string ScreenProfile(int width, int height) {
  return "screen.width = " + std::to_string(width) + "\nscreen.height = " + std::to_string(height) + "\n";
}

// A running count: the cases take it once the controls exist and look at the difference.
int SetWindowPosCalls() { return WinceFaultCount("SetWindowPos"); }

GString Text(const char* text) { return GString::FromUtf8(text); }

}  // namespace

TEST_CASE("a screen is small when a side is 240 pixels or less, a zero side is the device's own") {
  struct Case {
    int device_width;
    int device_height;
    ScreenSizeOverride size;
    bool small;
  };
  // The override wins over the device in both directions: 480 by 640 on a small device is not
  // small, and 240 by 320 on a large one is. In the last row the zero height becomes 640, and 241
  // by 640 just misses the limit.
  const Case cases[] = {
      {240, 320, {0, 0}, true},       {320, 240, {0, 0}, true},      {480, 640, {0, 0}, false},
      {241, 400, {0, 0}, false},      {480, 640, {240, 320}, true},  {240, 320, {480, 640}, false},
      {480, 640, {0, 240}, true},     {240, 320, {480, 0}, false},   {240, 320, {0, 400}, true},
      {480, 640, {241, 0}, false},
  };
  for (const Case& c : cases) {
    CAPTURE(c.device_width);
    CAPTURE(c.device_height);
    CAPTURE(c.size.width);
    CAPTURE(c.size.height);
    TestDevice device(ScreenProfile(c.device_width, c.device_height));
    CHECK(IsSmallScreen(c.size) == c.small);
    CHECK(ScreenWidth(c.size) == (c.size.width != 0 ? c.size.width : c.device_width));
    CHECK(ScreenHeight(c.size) == (c.size.height != 0 ? c.size.height : c.device_height));
  }
}

TEST_CASE("the screen's width and height are the override's sides, a zero side is the device's own") {
  TestDevice device(ScreenProfile(240, 320));
  CHECK(ScreenWidth(ScreenSizeOverride{}) == 240);
  CHECK(ScreenHeight(ScreenSizeOverride{}) == 320);
  // Each side is replaced on its own: the width is the override's, the height still the device's.
  CHECK(ScreenWidth(ScreenSizeOverride{480, 0}) == 480);
  CHECK(ScreenHeight(ScreenSizeOverride{480, 0}) == 320);
  CHECK(ScreenWidth(ScreenSizeOverride{0, 640}) == 240);
  CHECK(ScreenHeight(ScreenSizeOverride{0, 640}) == 640);
}

TEST_CASE("the menu bar is as high as the desktop's, 20 when the desktop has none") {
  struct Case {
    const char* profile;
    int32_t height;
  };
  // A height of 0 in the profile means a desktop without a bar, so the default of 20 answers.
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

TEST_CASE("moving or resizing to the current bounds makes no system call") {
  TestDevice device;
  WidgetForm form;
  WinmLabel label(Text("Label"), nullptr, form.window(), RECT{10, 20, 110, 40});
  // Taken after the label is made, so that calls during its creation do not count.
  int before = SetWindowPosCalls();
  label.SetPosition(10, 20);
  // The current size: 110 - 10 = 100 by 40 - 20 = 20.
  label.SetSize(100, 20);
  label.SetRect(RECT{10, 20, 110, 40});
  CHECK(SetWindowPosCalls() == before);

  label.SetPosition(30, 50);
  CHECK(SetWindowPosCalls() == before + 1);
  CHECK(SameRect(WindowRectOf(label.GetWindow()), RECT{30, 50, 130, 70}));
  // Left and top stay: right becomes 30 + 60 = 90 and bottom 50 + 25 = 75.
  label.SetSize(60, 25);
  CHECK(SetWindowPosCalls() == before + 2);
  CHECK(SameRect(WindowRectOf(label.GetWindow()), RECT{30, 50, 90, 75}));
  CHECK(SameRect(label.wrapper()->rect(), RECT{30, 50, 90, 75}));
}

TEST_CASE("a collapsed widget keeps its bounds and a later Show puts it at the latest rect") {
  TestDevice device;
  WidgetForm form;
  WinmLabel label(Text("Label"), nullptr, form.window(), RECT{10, 20, 110, 40});
  label.Collapse();
  CHECK_FALSE(label.IsVisible());
  CHECK(SameRect(WindowRectOf(label.GetWindow()), RECT{0, 0, 0, 0}));

  // Changes while collapsed only update the stored rect.
  int before = SetWindowPosCalls();
  // The three changes build on each other in the stored rect: {5, 60, 65, 80}, then moved to {15,
  // 70, 75, 90}, then resized to {15, 70, 65, 100}, which is where Show puts the window.
  label.SetRect(RECT{5, 60, 65, 80});
  label.SetPosition(15, 70);
  label.SetSize(50, 30);
  CHECK(SetWindowPosCalls() == before);
  CHECK(SameRect(WindowRectOf(label.GetWindow()), RECT{0, 0, 0, 0}));

  label.Show();
  CHECK(label.IsVisible());
  CHECK(SameRect(WindowRectOf(label.GetWindow()), RECT{15, 70, 65, 100}));
}

TEST_CASE("a widget whose stored rect is all zero is not visible even when shown") {
  TestDevice device;
  WidgetForm form;
  WinmLabel label(Text("Label"), nullptr, form.window(), RECT{0, 0, 0, 0});
  label.Show();
  // The system calls the window visible; the wrapper says no because of its zero rect.
  CHECK(IsWindowVisible(label.GetWindow()));
  CHECK_FALSE(label.IsVisible());
  // No second Show is needed: the window was shown all along and now has a size.
  label.SetRect(RECT{0, 0, 50, 20});
  CHECK(label.IsVisible());
  label.Hide();
  CHECK_FALSE(label.IsVisible());
}

namespace {

// Follows every WM_SETFONT that reaches a control: which handle, and whether
// the handle it replaces still exists at that moment.
struct FontNotice {
  HFONT font;
  bool replaced_alive;
};
// Global, like the previous procedure below, because a window procedure gets no argument of the
// test's own.
std::vector<FontNotice> g_font_notices;
LONG g_spied_previous = 0;

// Asks for the control's font before passing WM_SETFONT on, while the control still holds the old
// handle. GetObjectW without a buffer gives the size of a live object and 0 for a deleted one. The
// WM_GETFONT sent here comes back through this procedure and is simply passed on.
LRESULT CALLBACK FontSpy(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SETFONT) {
    auto replaced = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    g_font_notices.push_back({reinterpret_cast<HFONT>(wparam), replaced != nullptr && GetObjectW(replaced, 0, nullptr) > 0});
  }
  return CallPreviousProcedure(g_spied_previous, window, message, wparam, lparam);
}

}  // namespace

TEST_CASE("a font rebuild reaches every widget as WM_SETFONT with the new handle before the old one goes") {
  TestDevice device;
  WidgetForm form;
  WinmFont font;
  WinmLabel label(Text("Label"), &font, form.window(), RECT{0, 0, 100, 20});
  WinmButton button(Text("OK"), &font, form.window(), 7, nullptr, RECT{0, 30, 100, 50}, false);
  HFONT first = font.GetHandle();
  CHECK(reinterpret_cast<HFONT>(SendMessageW(label.GetWindow(), WM_GETFONT, 0, 0)) == first);
  CHECK(reinterpret_cast<HFONT>(SendMessageW(button.GetWindow(), WM_GETFONT, 0, 0)) == first);

  g_font_notices.clear();
  // The spy goes in after the label got its first font, and on the label alone. One rebuild
  // therefore gives one notice, although the button hears of it too.
  g_spied_previous = SetWindowLongW(label.GetWindow(), GWL_WNDPROC, &FontSpy);
  font.SetSize(20);
  HFONT second = font.GetHandle();
  // With equal handles the checks below would prove nothing.
  REQUIRE(second != first);
  REQUIRE(g_font_notices.size() == 1);
  CHECK(g_font_notices[0].font == second);
  CHECK(g_font_notices[0].replaced_alive);
  CHECK(reinterpret_cast<HFONT>(SendMessageW(label.GetWindow(), WM_GETFONT, 0, 0)) == second);
  CHECK(reinterpret_cast<HFONT>(SendMessageW(button.GetWindow(), WM_GETFONT, 0, 0)) == second);
  // Puts the control's own procedure back before the label and its window go.
  SetWindowLongW(label.GetWindow(), GWL_WNDPROC, g_spied_previous);
}

TEST_CASE("a widget that is gone from its font is not told of later rebuilds") {
  TestDevice device;
  WidgetForm form;
  WinmFont font;
  {
    // Leaving the block runs the widget's destructor, which takes it off the font's list.
    WinmLabel label(Text("Label"), &font, form.window(), RECT{0, 0, 100, 20});
  }
  font.SetSize(18);  // would reach a deleted label if it were still listed
  CHECK(font.GetHandle() != nullptr);
}

TEST_CASE("calls that need a window end the process on a widget without one") {
  // The child runs on the device ExpectFatal made: a parent that is no window
  // leaves the button without one.
  using Call = void (*)(WinmWidget*);
  // The widget methods that assert a window. The lambdas capture nothing, so they convert to plain
  // function pointers.
  const Call calls[] = {
      [](WinmWidget* w) { w->Hide(); },
      [](WinmWidget* w) { w->Show(); },
      [](WinmWidget* w) { w->Collapse(); },
      [](WinmWidget* w) { w->SetRect(RECT{0, 0, 5, 5}); },
      [](WinmWidget* w) { w->SetPosition(1, 1); },
      [](WinmWidget* w) { w->SetSize(5, 5); },
  };
  for (Call call : calls) {
    // A fatal call ends its process, so each one gets a run of its own.
    std::string text = ExpectFatal([call] {
      WinmButton button(GString::FromUtf8("OK"), nullptr, reinterpret_cast<HWND>(0x1234), 1, nullptr,
                        RECT{0, 0, 10, 10}, false);
      // Keeps the call from running on a real window, where the assertion would hold.
      if (button.GetWindow() != nullptr) return;
      call(&button);
    });
    // The text must name the file with the assertions, so a fatal end elsewhere, such as in the
    // button's own code, does not pass.
    CHECK(text.find("winmwidget.cc") != std::string::npos);
  }
}

TEST_CASE("a widget without a window answers the calls that need none") {
  TestDevice device;
  WinmButton button(Text("OK"), nullptr, reinterpret_cast<HWND>(0x1234), 1, nullptr, RECT{0, 0, 10, 10}, false);
  // Without this the calls below could pass on an ordinary button and show nothing about a missing
  // window.
  REQUIRE(button.GetWindow() == nullptr);
  CHECK_FALSE(button.IsVisible());
  button.BringToTop();
  button.SetFocus();
  // The font is null as well, and ResetFont returns when either is missing.
  button.ResetFont();
}
