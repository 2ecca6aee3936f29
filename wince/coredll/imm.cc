// The input method manager's key lookup: a test attaches the real key to a
// VK_PROCESSKEY message it posts.
#include "wince_imm.h"

#include <map>
#include <mutex>

#include "wince_windows.h"

namespace {

std::mutex g_keys_mutex;

std::map<HWND, UINT>& RealKeys() {
  static std::map<HWND, UINT>* keys = new std::map<HWND, UINT>;
  return *keys;
}

}  // namespace

extern "C" UINT ImmGetVirtualKey(HWND window) {
  std::lock_guard<std::mutex> lock(g_keys_mutex);
  auto found = RealKeys().find(window);
  return found == RealKeys().end() ? VK_PROCESSKEY : found->second;
}

void WinceAttachImmVirtualKey(HWND window, UINT key) {
  std::lock_guard<std::mutex> lock(g_keys_mutex);
  if (key == 0) {
    RealKeys().erase(window);
  } else {
    RealKeys()[window] = key;
  }
}

bool WincePostProcessKeyUp(HWND window, UINT real_key) {
  if (!IsWindow(window)) return false;
  WinceAttachImmVirtualKey(window, real_key);
  return PostMessageW(window, WM_KEYUP, VK_PROCESSKEY, 0) != FALSE;
}
