// Push buttons and check boxes: checking, taps, the listener's focus and
// arrow keys, and the check-box calls that a push button may not take.
#include "vusk/winm/common/winmbutton.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "common/base/internal/fatal_test_helper.h"
#include "testing/test_device.h"
#include "vusk/winm/common/widget_test_support.h"
#include "wince_device.h"

namespace {

// Drives real buttons on a shown form with taps, focus changes and key messages, and checks both
// the control's state and what its listener heard. The listener logs focus and arrow events as
// strings in one list, so their order is checked too, and it takes only the Down arrow, so both
// outcomes of an arrow release are seen.
class ArrowListener : public WidgetListener {
 public:
  bool OnArrowKey(WinmWidget*, UINT key) override {
    events.push_back("arrow " + std::to_string(key));
    return key == VK_DOWN;
  }
  void OnFocusChanged(WinmWidget*, bool focused) override { events.push_back(focused ? "focus" : "blur"); }
  void OnDestroyed(HWND) override {}
  bool OnKeyDown(UINT) override { return false; }
  bool OnKeyUp(UINT) override { return false; }
  bool OnChar(UINT) override { return false; }
  void OnCharProcessed(UINT) override {}
  void OnCandidatesOpened(HWND) override {}
  void OnCandidatesClosed(HWND) override {}
  std::vector<std::string> events;
};

GString Text(const char* text) { return GString::FromUtf8(text); }

}  // namespace

TEST_CASE("a check box turns over when tapped and follows SetChecked") {
  TestDevice device;
  WidgetForm form;
  WinmFont font;
  WinmButton box(Text("Remember"), &font, form.window(), 12, nullptr, RECT{10, 10, 150, 30}, true);
  HWND window = box.GetWindow();
  REQUIRE(window != nullptr);
  CHECK(WindowTextOf(window) == u"Remember");
  CHECK(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)) == font.GetHandle());
  CHECK_FALSE(box.IsChecked());
  // The point lies inside the box's rectangle. The tap takes effect once the loop has dispatched
  // its messages, and the automatic check box style then turns the mark over itself.
  REQUIRE(WinceTapScreen(20, 20));
  RunWidgetLoop();
  CHECK(box.IsChecked());
  auto commands = WidgetForm::TakeCommands();
  REQUIRE(commands.size() == 1);
  // The low word of wParam is the control's id and the high word the notification code.
  CHECK(commands[0].first == MAKEWPARAM(12, BN_CLICKED));
  box.SetChecked(false);
  CHECK_FALSE(box.IsChecked());
  box.SetChecked(true);
  CHECK(box.IsChecked());
}

TEST_CASE("the button's listener hears focus changes and may take arrow releases") {
  TestDevice device;
  WidgetForm form;
  ArrowListener listener;
  WinmButton button(Text("OK"), nullptr, form.window(), 3, &listener, RECT{0, 0, 60, 20}, false);
  button.SetFocus();
  CHECK(button.focused());
  ::SetFocus(form.window());
  CHECK_FALSE(button.focused());
  CHECK(SendMessageW(button.GetWindow(), WM_KEYUP, VK_DOWN, 0) == 1);
  // The listener declines Up, so the message goes on to the native control, whose answer is 0.
  CHECK(SendMessageW(button.GetWindow(), WM_KEYUP, VK_UP, 0) == 0);
  CHECK(listener.events == std::vector<std::string>{"focus", "blur", "arrow 40", "arrow 38"});
}

TEST_CASE("checking a push button ends the process") {
  for (bool set : {true, false}) {
    CAPTURE(set);
    // Both calls have their own check, so each is tried on a fresh push button.
    std::string text = ExpectFatal([set] {
      WidgetForm form;
      WinmButton button(GString::FromUtf8("OK"), nullptr, form.window(), 3, nullptr, RECT{0, 0, 60, 20}, false);
      if (set) {
        button.SetChecked(true);
      } else {
        button.IsChecked();
      }
    });
    // The source name in the message shows that the button's own check ended the process, not a
    // failure elsewhere.
    CHECK(text.find("winmbutton.cc") != std::string::npos);
  }
}
