// The stand-in's taps and typing: input a test or a person's script gives
// the device, delivered as the platform delivers it, through the queues.
#include "wince/coredll/window_internal.h"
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

// The window with the focus of the foreground window's thread, or the
// foreground window; null when it is not this process's.
HWND KeyTarget() {
  HWND foreground = GetForegroundWindow();
  std::lock_guard<std::mutex> lock(WinceKernelMutex());
  std::shared_ptr<WinceWindow> w = WinceFindWindowLocked(foreground);
  if (!w) return nullptr;
  return w->queue->focus != nullptr ? w->queue->focus : foreground;
}

}  // namespace

bool WinceTapScreen(int x, int y) {
  HWND target = nullptr;
  for (const WinceStackedWindow& w : WinceStack()) {
    if (w.visible && Contains(w.rect, x, y)) {
      target = w.handle;
      break;
    }
  }
  if (target == nullptr) return false;
  target = DeepestAt(target, x, y);
  RECT r{};
  GetWindowRect(target, &r);
  LPARAM at = MAKELPARAM(x - r.left, y - r.top);
  return PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, at) && PostMessageW(target, WM_LBUTTONUP, 0, at);
}

bool WinceTypeKey(UINT key) {
  HWND target = KeyTarget();
  return target != nullptr && PostMessageW(target, WM_KEYDOWN, key, 1) && PostMessageW(target, WM_KEYUP, key, 1);
}

bool WinceTypeText(const char16_t* text) {
  HWND target = KeyTarget();
  if (target == nullptr || text == nullptr) return false;
  for (const char16_t* c = text; *c != 0; ++c) {
    if (!PostMessageW(target, WM_CHAR, *c, 1)) return false;
  }
  return true;
}
