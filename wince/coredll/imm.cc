// The input method's real keys, kept per window for ImmGetVirtualKey.
#include <map>
#include <mutex>

#include "windows.h"

namespace {

std::mutex& ImmMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<HWND, UINT>& ImmKeys() {
  static std::map<HWND, UINT> keys;
  return keys;
}

}  // namespace

UINT ImmGetVirtualKey(HWND window) {
  std::lock_guard<std::mutex> lock(ImmMutex());
  auto found = ImmKeys().find(window);
  return found == ImmKeys().end() ? VK_PROCESSKEY : found->second;
}

void WinceAttachImmVirtualKey(HWND window, UINT key) {
  std::lock_guard<std::mutex> lock(ImmMutex());
  if (key == 0) {
    ImmKeys().erase(window);
  } else {
    ImmKeys()[window] = key;
  }
}
