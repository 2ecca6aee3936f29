// Tests of the application's message window and its messenger to the
// plug-in, with a plug-in window of this process standing in for the
// plug-in's.
#include "vusk/winm/ombrixmobile/winmmessagewindow.h"

#include <doctest/doctest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/platform/winm/public/winmregistryeditor.h"
#include "testing/test_device.h"
#include "vusk/common/inc/searchpluginsettings.h"
#include "vusk/winm/common/pluginprotocol.h"
#include "vusk/winm/ombrixmobile/pluginmessenger.h"
#include "vusk/winm/ombrixmobile/uicontroller.h"

namespace {

// Writes calls down as lines of text, so that a test can compare their order and arguments in one
// step. HandleKeyChar and ReapplySkin leave no line.
struct RecordingController : UiController {
  void MoveUi(const RECT& box) override {
    calls.push_back("move " + std::to_string(box.left) + " " + std::to_string(box.top) + " " +
                    std::to_string(box.right) + " " + std::to_string(box.bottom));
  }
  void HideUi() override { calls.push_back("hide"); }
  void ShowUiOverBox() override { calls.push_back("over box"); }
  void ShowUiAsProgram() override { calls.push_back("as program"); }
  void ActivateUi() override { calls.push_back("activate"); }
  void ResetFont(const FontRecord& font) override {
    std::string face;
    // The face ends at its first NUL. Narrowing each unit to a char keeps ASCII only, which is all
    // the tests use.
    for (char16_t unit : font.face) {
      if (unit == 0) break;
      face += static_cast<char>(unit);
    }
    calls.push_back("font " + face + " " + std::to_string(font.weight) + " " + std::to_string(font.size));
  }
  bool HandleKeyChar(UINT) override { return false; }
  void ReapplySkin() override {}
  bool IsUpdateNotificationDue() override { return update_due; }
  std::vector<std::string> calls;
  bool update_due = false;
};

struct RecordingLaunchBar : LaunchBarMessages {
  void OnBoxTap(int x, int y) override { calls.push_back("tap " + std::to_string(x) + " " + std::to_string(y)); }
  void RedrawBox() override { calls.push_back("redraw"); }
  std::vector<std::string> calls;
};

// What the plug-in windows of this process received: "message wparam
// lparam", a copied block as "copy dwData bytes...".
std::vector<std::string>& PluginLog() {
  static std::vector<std::string> log;
  return log;
}
// What the plug-in windows answer to logged messages. The fixture sets it back to kPluginReplyOk,
// so a test that changes it does not disturb the next one.
LRESULT g_plugin_reply = kPluginReplyOk;

LRESULT CALLBACK PluginWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Window creation and destruction send system messages, which lie below 0x8000; they would
  // clutter the log. WM_COPYDATA is below it too and has to be let through by name.
  if (message < 0x8000 && message != WM_COPYDATA) return DefWindowProcW(window, message, wparam, lparam);
  if (message == WM_COPYDATA) {
    const COPYDATASTRUCT* block = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    std::string line = "copy " + std::to_string(block->dwData) + " from " +
                       std::to_string(reinterpret_cast<uintptr_t>(wparam)) + ":";
    const uint8_t* bytes = static_cast<const uint8_t*>(block->lpData);
    // The bytes are written out here because the block is only valid until the send returns.
    for (DWORD i = 0; i < block->cbData; ++i) line += " " + std::to_string(bytes[i]);
    PluginLog().push_back(line);
  } else {
    PluginLog().push_back(std::to_string(message) + " " + std::to_string(wparam) + " " + std::to_string(lparam));
  }
  return g_plugin_reply;
}

void RegisterClasses() {
  // A static's initializer runs once per process, however many fixtures are built; registering the
  // same class name a second time would fail.
  static bool done = [] {
    WNDCLASSW app{};
    app.lpfnWndProc = &DefWindowProcW;
    app.lpszClassName = kAppMessageWindowClassName;
    WNDCLASSW plugin{};
    plugin.lpfnWndProc = &PluginWindowProc;
    plugin.lpszClassName = kPluginMessageWindowClassName;
    WNDCLASSW other{};
    // Same procedure, different class name: when a window of this class is refused, the name is
    // the only thing that can have caused it.
    other.lpfnWndProc = &PluginWindowProc;
    other.lpszClassName = u"PluginMessageWindowClassic";
    return RegisterClassW(&app) != 0 && RegisterClassW(&plugin) != 0 && RegisterClassW(&other) != 0;
  }();
  REQUIRE(done);
}

HWND CreatePluginWindow(const char16_t* class_name = kPluginMessageWindowClassName) {
  return CreateWindowExW(0, class_name, u"MessageWindow", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

// Whether a WM_QUIT with code 0 waits, taking it.
bool QuitPosted() {
  MSG message;
  // False both when no quit waits and when one waits with another code. The message is read only
  // after the peek succeeds, as it is not filled in otherwise.
  return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) && message.wParam == 0;
}

// Sets up a message window with recording collaborators. The window keeps pointers to the
// controller, messenger and launch bar, so it is made last, in the constructor's body, and goes
// first, in the destructor's.
struct MessageWindowFixture {
  MessageWindowFixture() : router(WinmMainEventHandler::Acquire()) {
    RegisterClasses();
    PluginLog().clear();
    g_plugin_reply = kPluginReplyOk;
    window.reset(new WinmMessageWindow(nullptr, router, &controller, &messenger, &launch_bar));
  }
  ~MessageWindowFixture() {
    // The window's destructor still calls the router to unregister, so it must run before the
    // router is released.
    window.reset();
    router->Release();
  }
  LRESULT Send(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
    // SendMessageW returns only once the message is handled, so a test can check the recorded
    // calls right after it.
    return SendMessageW(window->window(), message, wparam, lparam);
  }
  // A new fixture starts without the acceptance; tests call this midway to compare the behaviour
  // before and after.
  void AcceptTerms() { registry.WriteDword(GetSearchPluginValue(kLicenceAcceptedValue), 1); }

  TestDevice device;
  WinmRegistryEditor registry;
  WinmMainEventHandler* router;
  RecordingController controller;
  RecordingLaunchBar launch_bar;
  PluginMessenger messenger{&controller};
  std::unique_ptr<WinmMessageWindow> window;
};

}  // namespace

TEST_CASE("the box bounds take left and top as signed 16-bit values and need a height") {
  struct Case {
    WPARAM wparam;
    LPARAM lparam;
    bool taken;
    RECT box;
  };
  // The third case has 0xFFFB as -5 and 0xFFF6 as -10, so 100 by 50 ends at (95, 40). The last
  // shows that width and height are unsigned: 65535 added to a top of 32767 gives 98302.
  const Case cases[] = {
      {0x0014000A, 0x003200F0, true, {10, 20, 250, 70}},
      {0x0014000A, 320, false, {}},
      {0xFFF6FFFB, 0x00320064, true, {-5, -10, 95, 40}},
      {0x7FFF0000, 0xFFFFFFFF, true, {0, 32767, 65535, 98302}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.wparam);
    RECT box{};
    REQUIRE(BoundsFromMessage(c.wparam, c.lparam, &box) == c.taken);
    // A refused message leaves the box unwritten, so there is nothing to compare.
    if (!c.taken) continue;
    CHECK(box.left == c.box.left);
    CHECK(box.top == c.box.top);
    CHECK(box.right == c.box.right);
    CHECK(box.bottom == c.box.bottom);
  }
}

TEST_CASE("the message window is hidden at the bottom, found by its class and title, and gives the messenger its handle") {
  MessageWindowFixture f;
  HWND window = f.window->window();
  REQUIRE(window != nullptr);
  CHECK(FindWindowW(kAppMessageWindowClassName, kAppMessageWindowTitle) == window);
  CHECK(f.messenger.app_window() == window);
  f.window.reset();
  CHECK_FALSE(IsWindow(window));
}

TEST_CASE("the message window hands each plug-in message to the controller, the launch bar or the messenger") {
  MessageWindowFixture f;
  CHECK(f.Send(kAppMsgSetBounds, 0x0014000A, 0x003200F0) == 0);
  // 320 is a width with a height of 0. It is answered 0 like the others but adds no "move" line to
  // the list below.
  CHECK(f.Send(kAppMsgSetBounds, 0x0014000A, 320) == 0);
  CHECK(f.Send(kAppMsgShowUi) == 0);
  CHECK(f.Send(kAppMsgHideUi) == 0);
  CHECK(f.Send(kAppMsgActivate) == 0);
  CHECK(f.Send(kAppMsgClick, 7, 9) == 0);
  f.controller.update_due = true;
  // The same click as before now adds "activate" to the controller's calls, while the launch bar's
  // list keeps its single tap.
  CHECK(f.Send(kAppMsgClick, 7, 9) == 0);
  CHECK(f.controller.calls ==
        std::vector<std::string>{"move 10 20 250 70", "over box", "hide", "as program", "activate"});
  // The box is redrawn only with the terms accepted.
  CHECK(f.Send(kAppMsgRedrawBox) == 0);
  CHECK(f.launch_bar.calls == std::vector<std::string>{"tap 7 9"});
  f.AcceptTerms();
  CHECK(f.Send(kAppMsgRedrawBox) == 0);
  CHECK(f.launch_bar.calls == std::vector<std::string>{"tap 7 9", "redraw"});
}

TEST_CASE("a plug-in window is taken only when its class is the plug-in's, and only its going ends the application") {
  MessageWindowFixture f;
  HWND plugin = CreatePluginWindow();
  HWND other = CreatePluginWindow(u"PluginMessageWindowClassic");
  // The messenger refuses this window, yet the launch bar redraws; that is why two redraws are
  // expected below.
  CHECK(f.Send(kAppMsgRegisterPlugin, reinterpret_cast<WPARAM>(other)) == 0);
  CHECK(f.messenger.plugin_window() == nullptr);
  CHECK(f.Send(kAppMsgReconnectPlugin, reinterpret_cast<WPARAM>(plugin)) == 0);
  CHECK(f.messenger.plugin_window() == plugin);
  CHECK(f.launch_bar.calls == std::vector<std::string>{"redraw", "redraw"});
  CHECK(f.Send(kAppMsgPluginGone, reinterpret_cast<WPARAM>(other)) == 0);
  // A zero handle must not count as the plug-in's going.
  CHECK(f.Send(kAppMsgPluginGone, 0) == 0);
  CHECK_FALSE(QuitPosted());
  CHECK(f.Send(kAppMsgPluginGone, reinterpret_cast<WPARAM>(plugin)) == 0);
  CHECK(QuitPosted());
  // The installer's quit comes from any sender.
  CHECK(f.Send(kAppMsgQuit) == 1);
  CHECK(QuitPosted());
  DestroyWindow(plugin);
  DestroyWindow(other);
}

TEST_CASE("a font block is read only from the plug-in's window, of exactly 108 bytes, with its face ended within 50 units") {
  MessageWindowFixture f;
  HWND plugin = CreatePluginWindow();
  HWND other = CreatePluginWindow(u"PluginMessageWindowClassic");
  auto send_font = [&f](HWND sender, const FontRecord& font, DWORD size) {
    // The buffer holds at least a whole record, so the copy stays inside it when the stated size
    // is 107. For 112 the extra bytes are zero.
    std::vector<uint8_t> bytes(size > sizeof(FontRecord) ? size : sizeof(FontRecord));
    std::memcpy(bytes.data(), &font, sizeof(FontRecord));
    COPYDATASTRUCT block{kAppMsgFontData, size, bytes.data()};
    return f.Send(WM_COPYDATA, reinterpret_cast<WPARAM>(sender), reinterpret_cast<LPARAM>(&block));
  };
  FontRecord font{};
  // 49 characters and the NUL as the 50th unit.
  for (int i = 0; i < 49; ++i) font.face[i] = u'a';
  font.weight = 700;
  font.size = 12;
  // Accepted and refused blocks are both answered 0; only the controller's calls tell them apart.
  CHECK(send_font(plugin, font, 108) == 0);
  CHECK(send_font(other, font, 108) == 0);
  CHECK(send_font(nullptr, font, 108) == 0);
  CHECK(send_font(plugin, font, 107) == 0);
  CHECK(send_font(plugin, font, 112) == 0);
  // This overwrites the NUL in the last unit, so the face has no end within its 50 units although
  // the size is right.
  font.face[49] = u'b';
  CHECK(send_font(plugin, font, 108) == 0);
  // Of the six blocks sent, only the first reached the controller.
  REQUIRE(f.controller.calls.size() == 1);
  CHECK(f.controller.calls[0] == "font " + std::string(49, 'a') + " 700 12");
  DestroyWindow(plugin);
  DestroyWindow(other);
}

TEST_CASE("messages in the allocator's range go to the allocator, and are answered 0 without one") {
  MessageWindowFixture f;
  struct Doubler : MessageHandler {
    // Doubling makes the answer depend on wparam, so 42 for 21 can only have come through this
    // handler.
    LONG HandleMessage(HWND, UINT, WPARAM wparam, LPARAM) override { return static_cast<LONG>(wparam * 2); }
  } doubler;
  CHECK(f.Send(WinmMessageAllocator::kFirstMessage, 21) == 0);
  WinmMessageAllocator allocator;
  UINT id = allocator.Allocate(&doubler);
  // The allocator is given the window and the window the allocator; the message then takes the
  // default branch of HandleMessage into Dispatch.
  allocator.SetWindow(f.window->window());
  f.window->set_allocator(&allocator);
  CHECK(f.Send(id, 21) == 42);
  // An id nobody allocated is answered 0 even with the allocator in place.
  CHECK(f.Send(id + 1, 21) == 0);
  allocator.Release(&doubler);
}

TEST_CASE("the messenger looks the plug-in window up, resends once to a new one and sends pictures only with the terms accepted") {
  MessageWindowFixture f;
  // No plug-in: nothing is sent.
  CHECK(f.messenger.Send(kPluginMsgResendBounds, 0, 0) == 0);
  HWND stale = CreatePluginWindow();
  // No window was registered with the messenger here, so it has to find this one by itself and
  // then keep it.
  CHECK(f.messenger.Send(kPluginMsgResendBounds, 0, 0) == kPluginReplyOk);
  CHECK(f.messenger.plugin_window() == stale);
  // The plug-in was reloaded: its old window is gone.
  DestroyWindow(stale);
  HWND plugin = CreatePluginWindow();
  // Cleared so that the log shows only what the new window receives. The single line expected
  // below means that finding a new window does not by itself send the message twice.
  PluginLog().clear();
  CHECK(f.messenger.Send(kPluginMsgKey, 0x26, 0) == kPluginReplyOk);
  CHECK(f.messenger.plugin_window() == plugin);
  CHECK(PluginLog() == std::vector<std::string>{"33024 38 0"});
  // A window that answers otherwise gets the message once more.
  PluginLog().clear();
  g_plugin_reply = 0;
  CHECK(f.messenger.Send(kPluginMsgUiShown, 0, 0) == 0);
  // Two lines, not more: one repeat after the answer 0, and then the messenger gives that answer
  // back.
  CHECK(PluginLog() == std::vector<std::string>{"33032 0 0", "33032 0 0"});
  g_plugin_reply = kPluginReplyOk;

  // 3 by 2 pixels of 4 bytes make 24. The bytes all differ, so a lost or shifted one would show in
  // the log.
  const uint8_t pixels[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
  PluginLog().clear();
  f.messenger.SendBoxImage(BoxImage{3, 2, pixels});
  f.messenger.MarkBoxImageStale();
  // The one line comes from MarkBoxImageStale; the picture sent before it left no trace, as the
  // terms are not accepted yet.
  CHECK(PluginLog() == std::vector<std::string>{"33035 0 0"});
  f.AcceptTerms();
  PluginLog().clear();
  f.messenger.SendBoxImage(BoxImage{3, 2, pixels});
  std::string copy = "copy 33033 from " + std::to_string(reinterpret_cast<uintptr_t>(f.window->window())) + ":";
  for (int i = 1; i <= 24; ++i) copy += " " + std::to_string(i);
  // The size, 3 by 2, comes before the bytes, and the copied block names the application's window
  // as its sender.
  CHECK(PluginLog() == std::vector<std::string>{"33034 3 2", copy});
  DestroyWindow(plugin);
}
