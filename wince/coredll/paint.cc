// The paint cycle: update areas, WM_PAINT when a thread has nothing else to
// retrieve, BeginPaint and EndPaint.
#include <algorithm>

#include "wince/coredll/gdi_dc.h"
#include "wince/coredll/window_internal.h"
#include "wince_device.h"
#include "wince_errors.h"

namespace {

// Keeps each window's invalid area as a list of rectangles and turns it into WM_PAINT on demand.
// WinceInvalidateLocked adds to the list, WinceTakePaintLocked makes a message from it without
// emptying it, and BeginPaint moves it into a new DC that EndPaint removes. A window whose
// WM_PAINT never reaches BeginPaint therefore gets it again. The functions ending in Locked need
// the kernel mutex held by their caller, while BeginPaint lets it go before it sends a message.
RECT ClientRectOf(const WinceWindow* w) { return RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top}; }

// Starts from the first rectangle, since starting from zeros would stretch the result to the
// origin: {1,1,3,2} and {2,4,5,6} give {1,1,5,6}.
RECT Bounds(const std::vector<RECT>& region) {
  if (region.empty()) return RECT{0, 0, 0, 0};
  RECT b = region.front();
  for (const RECT& r : region) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

// True only if the window and all its ancestors have WS_VISIBLE. A parent that is not found counts
// as hidden, and the limit of 256 ends a walk through a looped chain.
bool ShownLocked(const WinceWindow* w) {
  for (int depth = 0; w != nullptr && depth < 256; ++depth) {
    if ((w->style & WS_VISIBLE) == 0) return false;
    if (w->parent == nullptr) return true;
    w = WinceFindWindowLocked(w->parent).get();
  }
  return false;
}

int DepthLocked(const WinceWindow* w) {
  int depth = 0;
  while (w != nullptr && w->parent != nullptr && depth < 256) {
    w = WinceFindWindowLocked(w->parent).get();
    ++depth;
  }
  return depth;
}

}  // namespace

void WinceInvalidateLocked(WinceWindow* w, const RECT* rect, bool erase) {
  RECT area = ClientRectOf(w);
  if (rect != nullptr && !WinceIntersectRect(area, *rect, &area)) return;
  if (area.left >= area.right || area.top >= area.bottom) return;
  // Only what is not yet in the area is added, so that it stays small.
  std::vector<RECT> added{area};
  // With {0,0,4,4} already listed, adding {2,0,6,4} stores only {4,0,6,4}.
  for (const RECT& r : w->update) added = WinceSubtractRect(added, r);
  w->update.insert(w->update.end(), added.begin(), added.end());
  // Only ever set here, so a later call without erase does not cancel an earlier request.
  if (erase) w->erase = true;
}

bool WinceTakePaintLocked(WinceMessageQueue* queue, HWND filter, UINT first, UINT last, MSG* msg) {
  // Parents first, so that their children paint over them. Runs on every
  // retrieval, so it allocates nothing.
  const WinceWindow* chosen = nullptr;
  int chosen_depth = 0;
  for (const auto& entry : WinceWindowsLocked()) {
    const WinceWindow* w = entry.second.get();
    if (w->queue.get() != queue || w->update.empty() || !ShownLocked(w)) continue;
    if (!WinceFilterAdmitsLocked(filter, w->handle, WM_PAINT, first, last)) continue;
    int depth = DepthLocked(w);
    // Strictly less, so among windows of equal depth the first in the table's order is kept.
    if (chosen == nullptr || depth < chosen_depth) {
      chosen = w;
      chosen_depth = depth;
    }
  }
  if (chosen == nullptr) return false;
  *msg = MSG{};
  msg->hwnd = chosen->handle;
  msg->message = WM_PAINT;
  msg->time = WinceMessageTime();
  return true;
}

bool WinceEraseBackground(HWND window, HDC dc) {
  std::shared_ptr<WinceDc> found = WinceFindDc(dc);
  HBRUSH background = nullptr;
  RECT client{};
  {
    std::lock_guard<std::mutex> lock(WinceKernelMutex());
    std::shared_ptr<WinceWindow> w = WinceFindWindowLocked(window);
    if (!w) return false;
    background = w->background;
    client = ClientRectOf(w.get());
  }
  if (found == nullptr || background == nullptr) return false;
  return FillRect(dc, &client, background) != 0;
}

extern "C" BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  {
    std::lock_guard<std::mutex> lock(WinceKernelMutex());
    std::shared_ptr<WinceWindow> w = WinceFindWindowLocked(window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    WinceInvalidateLocked(w.get(), rect, erase != FALSE);
  }
  // Wakes waiting threads, so that they look again and find the new WM_PAINT.
  WinceKernelCondition().notify_all();
  return TRUE;
}

extern "C" HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  if (paint == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  *paint = PAINTSTRUCT{};
  // Comes before the update area is taken, so an injected failure loses nothing and the paint
  // comes again.
  if (DWORD e = WinceFaultHit("BeginPaint")) {
    SetLastError(e);
    return nullptr;
  }
  std::vector<RECT> area;
  bool erase = false;
  {
    std::lock_guard<std::mutex> lock(WinceKernelMutex());
    std::shared_ptr<WinceWindow> w = WinceFindWindowLocked(window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    // Taken now, so that what is invalidated while painting makes a paint
    // of its own.
    area.swap(w->update);
    erase = w->erase;
    w->erase = false;
  }
  HDC dc = WinceNewDc(WinceDc::Kind::kWindow, window);
  if (dc == nullptr) return nullptr;
  std::shared_ptr<WinceDc> found = WinceFindDc(dc);
  // Set even when the area is empty; EndPaint also uses it to refuse a DC that did not come from
  // BeginPaint.
  found->paint_clipped = true;
  found->paint_area = area;
  auto target = std::make_shared<WinceDrawTarget>();
  if (WinceResolveTarget(*found, target.get())) found->paint_target = std::move(target);
  paint->hdc = dc;
  paint->rcPaint = Bounds(area);
  // Sent only when an erase was asked for, and after the clip is set so that erasing stays within
  // the update area. A result of 0 means nobody erased, which leaves fErase true for the painter.
  paint->fErase = erase && SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
  return dc;
}

extern "C" BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
  if (paint == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<WinceDc> found = WinceFindDc(paint->hdc);
  if (found == nullptr || !found->paint_clipped || !WinceRemoveDc(paint->hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
