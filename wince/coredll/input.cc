// The stand-in's taps and typing: input a test or a person's script gives
// the device, delivered as the platform delivers it, through the queues.
#include "wince/coredll/window_internal.h"
#include "wince/coredll/window_ipc.h"
#include "wince/coredll/window_list.h"
#include "wince_device.h"

namespace {

bool Contains(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The deepest shown child of the window at the screen point (the topmost
// sibling where they overlap), or the window itself.
HWND DeepestAt(HWND window, int x, int y) {
  for (int depth = 0; depth < 256; ++depth) {
    HWND hit = nullptr;
    int64_t hit_z = INT64_MIN;
    std::vector<std::pair<HWND, int64_t>> children;
    {
      std::lock_guard<std::mutex> lock(WinceKernelMutex());
      for (const auto& child : WinceChildrenLocked(window)) {
        if ((child->style & WS_VISIBLE) != 0) children.emplace_back(child->handle, child->z);
      }
    }
    for (const auto& child : children) {
      RECT r;
      if (GetWindowRect(child.first, &r) && Contains(r, x, y) && child.second > hit_z) {
        hit = child.first;
        hit_z = child.second;
      }
    }
    if (hit == nullptr) return window;
    window = hit;
  }
  return window;
}

// Whether the window is a top-level window of another live process (its
// listing then in *listed).
bool RemoteTarget(HWND window, WinceListedWindow* listed) {
  return window != nullptr && WinceLookupListedWindow(window, listed) &&
         listed->process.pid != WinceCurrentProcess().pid;
}

// The topmost shown top-level window of the device at the screen point.
HWND TopmostAt(int x, int y) {
  for (const WinceStackedWindow& w : WinceStack()) {
    if (w.visible && Contains(w.rect, x, y)) return w.handle;
  }
  return nullptr;
}

// The window of this process topmost at the screen point (the deepest
// child there), or null.
HWND LocalWindowAt(int x, int y) {
  HWND top = TopmostAt(x, y);
  WinceListedWindow listed;
  if (top == nullptr || RemoteTarget(top, &listed)) return nullptr;
  return DeepestAt(top, x, y);
}

bool TapHere(int x, int y) {
  HWND target = LocalWindowAt(x, y);
  if (target == nullptr) return false;
  RECT r{};
  GetWindowRect(target, &r);
  LPARAM at = MAKELPARAM(x - r.left, y - r.top);
  return PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, at) && PostMessageW(target, WM_LBUTTONUP, 0, at);
}

// Typing goes to the foreground window's thread, for the window that has its
// focus when the thread takes it (false when the foreground window is not
// this process's).
bool KeyHere(UINT message, WPARAM value) {
  HWND foreground = GetForegroundWindow();
  if (message == WM_CHAR) return WincePostTyping(foreground, WM_CHAR, value, 1);
  return WincePostTyping(foreground, WM_KEYDOWN, value, 1) && WincePostTyping(foreground, WM_KEYUP, value, 1);
}

bool Key(UINT message, WPARAM value) {
  WinceListedWindow listed;
  if (RemoteTarget(GetForegroundWindow(), &listed)) {
    return WinceRemoteSend(listed, message == WM_CHAR ? kWinceCharMessage : kWinceKeyMessage, value, 0) != 0;
  }
  return KeyHere(message, value);
}

}  // namespace

bool WinceTakeInputMessage(UINT message, WPARAM wparam, LPARAM, LRESULT* result) {
  switch (message) {
    case kWinceTapMessage:
      *result = TapHere(static_cast<short>(LOWORD(wparam)), static_cast<short>(HIWORD(wparam))) ? 1 : 0;
      return true;
    case kWinceKeyMessage:
      *result = KeyHere(WM_KEYDOWN, wparam) ? 1 : 0;
      return true;
    case kWinceCharMessage:
      *result = KeyHere(WM_CHAR, wparam) ? 1 : 0;
      return true;
    default:
      return false;
  }
}

bool WinceTapScreen(int x, int y) {
  WinceListedWindow listed;
  if (RemoteTarget(TopmostAt(x, y), &listed)) {
    return x >= 0 && y >= 0 && x < 0x8000 && y < 0x8000 &&
           WinceRemoteSend(listed, kWinceTapMessage, MAKEWPARAM(x, y), 0) != 0;
  }
  return TapHere(x, y);
}

bool WinceTypeKey(UINT key) { return Key(WM_KEYDOWN, key); }

bool WinceTypeText(const char16_t* text) {
  if (text == nullptr) return false;
  for (const char16_t* c = text; *c != 0; ++c) {
    if (!Key(WM_CHAR, *c)) return false;
  }
  return true;
}
