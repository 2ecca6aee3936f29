#include <doctest/doctest.h>

#include "windows.h"

TEST_CASE("ImmGetVirtualKey answers the key attached to the window, else VK_PROCESSKEY") {
  HWND window = reinterpret_cast<HWND>(0x1234);
  HWND other = reinterpret_cast<HWND>(0x5678);
  CHECK(ImmGetVirtualKey(window) == VK_PROCESSKEY);
  WinceAttachImmVirtualKey(window, 0x70);
  CHECK(ImmGetVirtualKey(window) == 0x70u);
  CHECK(ImmGetVirtualKey(other) == VK_PROCESSKEY);
  WinceAttachImmVirtualKey(window, 0);
  CHECK(ImmGetVirtualKey(window) == VK_PROCESSKEY);
}
