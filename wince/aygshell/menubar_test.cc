// The shell's soft-key menu bar: its keys from the menu resource, the toolbar
// messages, its popup menus, overridden keys, presses and its drawing.
#include <doctest/doctest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "aygshell.h"
#include "testing/test_device.h"
#include "wince/aygshell/menubar_test_support.h"
#include "wince/coredll/module_test_support.h"
#include "wince/coredll/screen_test_support.h"
#include "wince_device.h"
#include "windows.h"

namespace {

// What OwnerProc has received, in order. It is global because a window procedure has no other link
// to the test, and it is emptied by BarFixture and by CommandsReceived.
std::vector<MSG> g_received;

// Records the two messages by which the bar reports to its owner and answers them itself. The rest
// gets the default handling.
LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND || message == WM_HOTKEY) {
    g_received.push_back(MSG{window, message, wparam, lparam, 0, {}});
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// A full-screen owner with the bar of the marker library's menu 15000:
// "Search" (15004) on the left, the popup "Options" (15010, a separator,
// 15011) on the right.
struct BarFixture {
  // Installs and opens the library, makes the owner window, then the bar, in that order, because
  // SHCreateMenuBar needs both the resources and an existing parent.
  BarFixture() {
    std::u16string path = InstallLibrary(device, WINCE_TEST_MARKER_LIB, "Program Files/Ombrix/marker.dll");
    resources = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    REQUIRE(resources != nullptr);
    WNDCLASSW c{};
    c.lpfnWndProc = &OwnerProc;
    c.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    c.lpszClassName = u"BarOwner";
    RegisterClassW(&c);
    owner = CreateWindowExW(0, u"BarOwner", u"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(owner);
    SHMENUBARINFO info{};
    info.cbSize = sizeof info;
    info.hwndParent = owner;
    info.dwFlags = SHCMBF_HMENU;
    info.nToolBarId = 15000;
    info.hInstRes = resources;
    REQUIRE(SHCreateMenuBar(&info));
    bar = info.hwndMB;
    // Drops whatever arrived while the windows were being made, so a test counts just its own
    // messages.
    g_received.clear();
  }
  // The owner goes first, since a class cannot be unregistered while a window of it exists. The
  // class must go so that the next fixture can register it again.
  ~BarFixture() {
    DestroyWindow(owner);
    UnregisterClassW(u"BarOwner", nullptr);
    FreeLibrary(resources);
  }
  // Looks the key up by its position from the left, while SetState and KeyText go by command
  // number.
  TBBUTTON Button(int index) const {
    TBBUTTON button{};
    CHECK(SendMessageW(bar, TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&button)) == TRUE);
    return button;
  }
  std::u16string KeyText(int command) const { return SoftKeyText(bar, command); }
  void SetState(int command, BYTE state) const {
    TBBUTTONINFOW info{};
    info.cbSize = sizeof info;
    // Just the state is marked as valid, so the key's text and command stay as they are.
    info.dwMask = TBIF_STATE;
    info.fsState = state;
    CHECK(SendMessageW(bar, TB_SETBUTTONINFO, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(&info)) != 0);
  }

  // Declared first, so the device exists before the other members are set up and is taken down
  // after the destructor's body has used it.
  TestDevice device;
  HMODULE resources = nullptr;
  HWND owner = nullptr;
  HWND bar = nullptr;
};

// Gives the command numbers in the order received and empties the whole record, WM_HOTKEY entries
// included, so a second call reports just what came since.
std::vector<UINT> CommandsReceived() {
  std::vector<UINT> out;
  for (const MSG& m : g_received) {
    if (m.message == WM_COMMAND) out.push_back(LOWORD(m.wParam));
  }
  g_received.clear();
  return out;
}

bool AnyDark(const std::vector<uint32_t>& pixels) {
  // The lowest byte of one colour channel is enough to tell the dark text from the light
  // background: below 0x60 counts as dark.
  return std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return (p & 0xFF) < 0x60; });
}

}  // namespace

TEST_CASE("the bar lies across the bottom of the screen with one soft key per top-level item") {
  BarFixture f;
  RECT r;
  REQUIRE(GetWindowRect(f.bar, &r));
  CHECK(r.left == 0);
  CHECK(r.right == 240);
  CHECK(r.bottom == 320);
  CHECK(r.top == 320 - SHMENUBAR_HEIGHT);

  TBBUTTON left = f.Button(0);
  CHECK(left.idCommand == 15004);
  CHECK(left.fsState == TBSTATE_ENABLED);
  CHECK(left.dwData == 0);
  TBBUTTON right = f.Button(1);
  // A popup has no command of its own in the menu resource, so its key gets the base number plus
  // its position, here 1.
  CHECK(right.idCommand == SOFTKEY_POPUP_COMMAND_BASE + 1);
  TBBUTTON none{};
  // There are two keys, at 0 and 1, so position 2 is the first one past the end.
  CHECK(SendMessageW(f.bar, TB_GETBUTTON, 2, reinterpret_cast<LPARAM>(&none)) == FALSE);
  CHECK(f.KeyText(15004) == u"Search");
  CHECK(f.KeyText(SOFTKEY_POPUP_COMMAND_BASE + 1) == u"Options");

  TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_LPARAM | TBIF_COMMAND;
  // The result is the position of the key, 1 for the right one. An unknown command gives -1, since
  // 0 is a valid position.
  CHECK(SendMessageW(f.bar, TB_GETBUTTONINFO, right.idCommand, reinterpret_cast<LPARAM>(&info)) == 1);
  auto popup = reinterpret_cast<HMENU>(info.lParam);
  REQUIRE(popup != nullptr);
  CHECK(reinterpret_cast<HMENU>(SendMessageW(f.bar, SHCMBM_GETSUBMENU, 0, right.idCommand)) == popup);
  CHECK(SendMessageW(f.bar, SHCMBM_GETSUBMENU, 0, 15004) == 0);
  // The separator counts as an item, which is why 15011 is at position 2.
  CHECK(GetMenuItemCount(popup) == 3);
  CHECK(GetMenuItemID(popup, 0) == 15010);
  CHECK(GetMenuItemID(popup, 2) == 15011);
  CHECK(SendMessageW(f.bar, TB_GETBUTTONINFO, 4242, reinterpret_cast<LPARAM>(&info)) == -1);
}

TEST_CASE("a soft key press and a chosen menu item reach the owner as WM_COMMAND") {
  BarFixture f;
  CHECK(WincePressSoftKey(f.bar, 0));
  CHECK_FALSE(WincePressSoftKey(f.bar, 1));  // the popup's key opens its menu
  CHECK_FALSE(WincePressSoftKey(f.bar, 2));
  CHECK(WinceChooseMenuItem(f.bar, 15011));
  CHECK_FALSE(WinceChooseMenuItem(f.bar, 15004));  // a soft key, not in a menu
  // The messages wait in the queue until they are pumped. Just two arrive, so the refused calls
  // sent nothing.
  PumpMessages();
  CHECK(CommandsReceived() == std::vector<UINT>{15004, 15011});

  HMENU popup = reinterpret_cast<HMENU>(SendMessageW(f.bar, SHCMBM_GETSUBMENU, 0, SOFTKEY_POPUP_COMMAND_BASE + 1));
  // EnableMenuItem returns the state from before the change, so MF_ENABLED shows that the item
  // could be chosen until now.
  CHECK(EnableMenuItem(popup, 15011, MF_BYCOMMAND | MF_GRAYED) == MF_ENABLED);
  CHECK_FALSE(WinceChooseMenuItem(f.bar, 15011));
  // Changes go to the bar's own popup menu, so an item deleted here can no longer be chosen
  // through the bar.
  CHECK(DeleteMenu(popup, 15010, MF_BYCOMMAND));
  CHECK_FALSE(WinceChooseMenuItem(f.bar, 15010));
  f.SetState(15004, TBSTATE_HIDDEN);
  CHECK_FALSE(WincePressSoftKey(f.bar, 0));
  PumpMessages();
  CHECK(CommandsReceived().empty());
}

TEST_CASE("an overridden Back key reaches the owner as WM_HOTKEY, and other keys stay the shell's") {
  BarFixture f;
  CHECK_FALSE(WincePressMenuBarKey(f.bar, VK_ESCAPE));
  CHECK(SendMessageW(f.bar, SHCMBM_OVERRIDEKEY, VK_ESCAPE,
                     MAKELPARAM(SHMBOF_NODEFAULT | SHMBOF_NOTIFY, SHMBOF_NODEFAULT | SHMBOF_NOTIFY)) == TRUE);
  // True means that the owner gets the key, false that it stays with the shell, as for VK_RETURN,
  // which was not overridden.
  CHECK(WincePressMenuBarKey(f.bar, VK_ESCAPE));
  CHECK_FALSE(WincePressMenuBarKey(f.bar, VK_RETURN));
  PumpMessages();
  // One press gives two messages, down and then up. The low half of lParam holds the modifiers,
  // with MOD_KEYUP for the release, and the high half the key.
  REQUIRE(g_received.size() == 2);
  CHECK(g_received[0].message == WM_HOTKEY);
  CHECK(g_received[0].lParam == MAKELPARAM(0, VK_ESCAPE));
  CHECK(g_received[1].lParam == MAKELPARAM(MOD_KEYUP, VK_ESCAPE));
  // Clearing the notify flag alone gives the key back.
  SendMessageW(f.bar, SHCMBM_OVERRIDEKEY, VK_ESCAPE, MAKELPARAM(SHMBOF_NOTIFY, 0));
  // The mask named just the notify flag, so the no-default flag is still set. It is the notify
  // flag that decides where the key goes.
  CHECK_FALSE(WincePressMenuBarKey(f.bar, VK_ESCAPE));
}

TEST_CASE("the bar draws its soft keys' texts, left and right, and not a hidden one") {
  BarFixture f;
  // Painting happens while messages are pumped, so this must come before the pixels are read, here
  // and again after the key is hidden.
  PumpMessages();
  const LONG top = 320 - SHMENUBAR_HEIGHT;
  CHECK(AnyDark(ScreenPixels(RECT{0, top, 60, 320})));
  CHECK(AnyDark(ScreenPixels(RECT{180, top, 240, 320})));
  // The texts lie at the outer edges, so the middle 120 of the 240 columns hold none. This also
  // shows that the background itself is not dark.
  CHECK_FALSE(AnyDark(ScreenPixels(RECT{60, top, 180, 320})));
  f.SetState(15004, TBSTATE_HIDDEN);
  PumpMessages();
  CHECK_FALSE(AnyDark(ScreenPixels(RECT{0, top, 120, 320})));
  CHECK(AnyDark(ScreenPixels(RECT{180, top, 240, 320})));
}

TEST_CASE("the shell refuses a bar when the fault SHCreateMenuBar is armed") {
  // Creates its own bar before the fault is armed, so the fault hits the second request below.
  BarFixture f;
  SHMENUBARINFO info{};
  info.cbSize = sizeof info;
  info.hwndParent = f.owner;
  info.dwFlags = SHCMBF_HMENU;
  info.nToolBarId = 15000;
  info.hInstRes = f.resources;
  WinceFaultArm("SHCreateMenuBar", 1, 1359, false);
  CHECK_FALSE(SHCreateMenuBar(&info));
  // The armed error number must come through unchanged as the last error.
  CHECK(GetLastError() == 1359);
  CHECK(info.hwndMB == nullptr);
}
