// The input method's real key behind VK_PROCESSKEY, as tests attach it.
#include <doctest/doctest.h>

#include "testing/test_device.h"
#include "windows.h"

namespace {

// Attaches real keys to windows and reads them back through ImmGetVirtualKey, first by way of a
// posted key release and then directly. Plain leaves its messages to the default handling, since
// the tests need a window only as a target. Attached keys are kept for the whole process, not per
// test.
LRESULT CALLBACK Plain(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

TEST_CASE("a processed key's release carries VK_PROCESSKEY and ImmGetVirtualKey gives the real key") {
  TestDevice device;
  WNDCLASSW c{};
  c.lpfnWndProc = &Plain;
  c.lpszClassName = u"ImmPlain";
  RegisterClassW(&c);
  HWND first = CreateWindowExW(0, u"ImmPlain", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND second = CreateWindowExW(0, u"ImmPlain", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  CHECK(ImmGetVirtualKey(first) == VK_PROCESSKEY);
  REQUIRE(WincePostProcessKeyUp(first, VK_RETURN));
  MSG msg;
  REQUIRE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  CHECK(msg.hwnd == first);
  CHECK(msg.message == WM_KEYUP);
  CHECK(msg.wParam == VK_PROCESSKEY);
  CHECK(ImmGetVirtualKey(first) == VK_RETURN);
  CHECK(ImmGetVirtualKey(second) == VK_PROCESSKEY);
  DestroyWindow(first);
  DestroyWindow(second);
  // The window is checked before anything is attached or posted, so a destroyed one is refused.
  CHECK_FALSE(WincePostProcessKeyUp(first, VK_RETURN));
  UnregisterClassW(u"ImmPlain", nullptr);
}

TEST_CASE("ImmGetVirtualKey answers the key attached to the window, else VK_PROCESSKEY") {
  // Made-up handles are enough, because attaching and looking up use the value only as a map key.
  HWND window = reinterpret_cast<HWND>(0x1234);
  HWND other = reinterpret_cast<HWND>(0x5678);
  CHECK(ImmGetVirtualKey(window) == VK_PROCESSKEY);
  WinceAttachImmVirtualKey(window, 0x70);
  CHECK(ImmGetVirtualKey(window) == 0x70u);
  CHECK(ImmGetVirtualKey(other) == VK_PROCESSKEY);
  // Key 0 removes the entry, which brings back the fallback answer.
  WinceAttachImmVirtualKey(window, 0);
  CHECK(ImmGetVirtualKey(window) == VK_PROCESSKEY);
}
