// The work area beside the input panel or between the menu bars, and who is
// told of its changes.
#include "vusk/winm/common/workareawatcher.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "testing/test_device.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_sip.h"

namespace {

// These cases put the simulated device's input panel up or down, call Recompute and compare the
// watcher's rect and panel flag with the expected ones. Listeners write what they hear into one
// shared list, which shows both who was told and in what order. A listener hears of a changed
// rect, not of each Recompute, so the cases change the panel whenever they expect another notice.
// The last case sends the panel's own notice through a window procedure instead of calling
// Recompute after the change.
bool SameRect(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != 0; }

std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// Every change heard, as "<listener name> <rect>", in the order heard.
class RecordingListener : public WorkAreaListener {
 public:
  // The list belongs to the test and must outlive the listener.
  RecordingListener(const char* name, std::vector<std::string>* heard) : name_(name), heard_(heard) {}
  void OnWorkAreaChanged(const RECT& rect) override { heard_->push_back(name_ + " " + Text(rect)); }

 private:
  std::string name_;
  std::vector<std::string>* heard_;
};

}  // namespace

TEST_CASE("with the panel up the work area is the visible desktop, and with it down the screen between the bars") {
  TestDevice device("sip.up = 1\n");
  std::vector<std::string> heard;
  // The watcher keeps bare pointers, so the listeners are declared before it and go after it.
  RecordingListener first("first", &heard);
  RecordingListener second("second", &heard);
  WorkAreaWatcher watcher;
  watcher.AddListener(&first);
  watcher.AddListener(&second);

  watcher.Recompute();
  SIPINFO info{};
  info.cbSize = sizeof info;
  REQUIRE(SipGetInfo(&info));
  CHECK(watcher.IsInputPanelOn());
  CHECK(SameRect(watcher.GetRect(), info.rcVisibleDesktop));
  // Even the first Recompute tells the listeners, because the rect changes from the empty one.
  CHECK(heard == std::vector<std::string>{"first 0,26,240,240", "second 0,26,240,240"});

  heard.clear();
  REQUIRE(WinceSetInputPanel(false));
  watcher.Recompute();
  CHECK_FALSE(watcher.IsInputPanelOn());
  // One default bar of 20 goes off the top and one off the bottom: 320 - 20 = 300.
  CHECK(SameRect(watcher.GetRect(), RECT{0, 20, 240, 300}));
  CHECK(heard == std::vector<std::string>{"first 0,20,240,300", "second 0,20,240,300"});

  heard.clear();
  // The same rect comes out both times, so Recompute returns before it reaches the listeners.
  watcher.Recompute();
  watcher.Recompute();
  CHECK(heard.empty());
}

TEST_CASE("the work area follows the desktop's menu bar and the screen's size") {
  struct Case {
    const char* profile;
    RECT rect;
  };
  // The bottom is the screen's height less one bar: 320 - 26 = 294, 640 - 52 = 588, 240 - 20 =
  // 220.
  const Case cases[] = {
      {"", {0, 20, 240, 300}},
      {"desktop.menu_bar_height = 26\n", {0, 26, 240, 294}},
      {"screen.width = 480\nscreen.height = 640\ndesktop.menu_bar_height = 52\n", {0, 52, 480, 588}},
      {"screen.width = 320\nscreen.height = 240\n", {0, 20, 320, 220}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.profile);
    TestDevice device(c.profile);
    WorkAreaWatcher watcher;
    CHECK(SameRect(watcher.GetRect(), RECT{0, 0, 0, 0}));
    watcher.Recompute();
    CHECK_FALSE(watcher.IsInputPanelOn());
    CHECK(SameRect(watcher.GetRect(), c.rect));
  }
}

TEST_CASE("a panel that cannot be asked counts as down") {
  TestDevice device("sip.up = 1\n");
  WorkAreaWatcher watcher;
  // Fails the first SipGetInfo alone; the second Recompute below gets its answer and sees the
  // panel.
  WinceFaultArm("SipGetInfo", 1, ERROR_NOT_ENOUGH_MEMORY, false);
  watcher.Recompute();
  CHECK_FALSE(watcher.IsInputPanelOn());
  CHECK(SameRect(watcher.GetRect(), RECT{0, 20, 240, 300}));
  watcher.Recompute();
  CHECK(watcher.IsInputPanelOn());
  CHECK(SameRect(watcher.GetRect(), RECT{0, 26, 240, 240}));
}

TEST_CASE("a key-only device has no panel to ask: the work area lies between the menu bars") {
  // The profile says the panel is up, but a Smartphone has no soft input panel, so the flag stays
  // false and the rect comes from the menu bars.
  TestDevice device("platform.type = SmartPhone\nsip.up = 1\n");
  WorkAreaWatcher watcher;
  watcher.Recompute();
  CHECK_FALSE(watcher.IsInputPanelOn());
  CHECK(SameRect(watcher.GetRect(), RECT{0, 20, 240, 300}));
}

TEST_CASE("removing a listener removes its first entry, and an unregistered one changes nothing") {
  TestDevice device;
  std::vector<std::string> heard;
  RecordingListener a("a", &heard);
  RecordingListener b("b", &heard);
  RecordingListener stranger("stranger", &heard);
  WorkAreaWatcher watcher;
  watcher.AddListener(&a);
  watcher.AddListener(&b);
  // Registered twice on purpose: the list does not drop duplicates, so this listener is told
  // twice.
  watcher.AddListener(&a);
  watcher.RemoveListener(&stranger);
  watcher.Recompute();
  CHECK(heard == std::vector<std::string>{"a 0,20,240,300", "b 0,20,240,300", "a 0,20,240,300"});

  heard.clear();
  watcher.RemoveListener(&a);
  // The rect has to change, or no listener would hear anything and the order could not be seen.
  REQUIRE(WinceSetInputPanel(true));
  watcher.Recompute();
  // With b ahead of a, it was the first entry of a that went; removing the last one would have
  // left a before b.
  CHECK(heard == std::vector<std::string>{"b 0,26,240,240", "a 0,26,240,240"});
}

namespace {

// The window procedure has no other way to reach the test's watcher. It is set before the window
// is made and cleared after the window is destroyed.
WorkAreaWatcher* g_watcher = nullptr;

// A window that recomputes the work area on the panel's notice, as the UI's
// window does.
LRESULT CALLBACK RecomputingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // WM_SETTINGCHANGE covers many settings; wparam tells which one, and the others need no
  // recompute here. The message still goes on to DefWindowProcW.
  if (message == WM_SETTINGCHANGE && wparam == SPI_SETSIPINFO) g_watcher->Recompute();
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

TEST_CASE("the panel's notice reaches a window, whose recompute tells the listeners") {
  TestDevice device;
  std::vector<std::string> heard;
  RecordingListener listener("ui", &heard);
  WorkAreaWatcher watcher;
  g_watcher = &watcher;
  watcher.AddListener(&listener);
  WNDCLASSW c{};
  c.lpfnWndProc = &RecomputingProc;
  c.lpszClassName = u"Recomputing";
  REQUIRE(RegisterClassW(&c) != 0);
  HWND window = CreateWindowExW(0, u"Recomputing", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  REQUIRE(window != nullptr);
  // Sets the rect for the panel being down, which is the first entry heard; the second must then
  // come from the notice.
  watcher.Recompute();

  REQUIRE(WinceSetInputPanel(true));
  // The loop empties the queue so that a waiting notice reaches the window. PeekMessageW returns
  // once nothing is left, where GetMessageW would wait.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  CHECK(heard == std::vector<std::string>{"ui 0,20,240,300", "ui 0,26,240,240"});
  CHECK(watcher.IsInputPanelOn());
  DestroyWindow(window);
  g_watcher = nullptr;
}
