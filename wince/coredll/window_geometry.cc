// Windows on the screen: their places and sizes, showing and hiding, the
// stacking order, focus, window texts, and the part of the screen a window's
// drawing may reach.
#include <algorithm>
#include <cstring>

#include "wince/coredll/device_internal.h"
#include "wince/coredll/gdi_dc.h"
#include "wince/coredll/screen.h"
#include "wince/coredll/window_internal.h"
#include "wince/coredll/window_ipc.h"
#include "wince/coredll/window_list.h"
#include "wince_device.h"
#include "wince_errors.h"

namespace {

// The last stacking number given out; a larger z lies higher. Guarded by the kernel mutex.
int64_t g_next_z = 0;
// Places and sizes are kept within these, so that sums of them stay in a
// LONG.
constexpr int64_t kFarOff = int64_t{1} << 28;
// 2^24 is far enough below kFarOff, 2^28, that a clamped origin plus a width or height fits 32
// bits.
constexpr int kLargest = 1 << 24;

int Bounded(int value) { return std::max(-kLargest, std::min(value, kLargest)); }

RECT Offset(const RECT& r, LONG dx, LONG dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// The screen point of the window's client (0, 0), and whether it and every
// parent are shown.
POINT ScreenOriginLocked(const WinceWindow* w, bool* shown) {
  // Summed in 64 bits, since 256 levels of up to 2^24 reach 2^32, more than a LONG holds.
  int64_t x = 0, y = 0;
  *shown = true;
  // The depth limit ends the walk even if the parent links form a ring.
  for (int depth = 0; w != nullptr && depth < 256; ++depth) {
    x += w->rect.left;
    y += w->rect.top;
    // A hidden level does not stop the walk, because the origin needs the offsets of the levels
    // above it too.
    if ((w->style & WS_VISIBLE) == 0) *shown = false;
    if (w->parent == nullptr) break;
    std::shared_ptr<WinceWindow> parent = WinceFindWindowLocked(w->parent);
    w = parent.get();
  }
  // Far off the screen stays far off, without overflowing what is added.
  auto clamp = [](int64_t v) { return static_cast<LONG>(std::max<int64_t>(-kFarOff, std::min<int64_t>(v, kFarOff))); };
  return POINT{clamp(x), clamp(y)};
}

// A window's rect is relative to its parent. A child at {10, 20, 110, 70} in a parent at (5, 30)
// gives {15, 50, 115, 100}.
RECT ScreenRectLocked(const WinceWindow* w) {
  bool shown = false;
  POINT origin = ScreenOriginLocked(w, &shown);
  return RECT{origin.x, origin.y, origin.x + (w->rect.right - w->rect.left),
              origin.y + (w->rect.bottom - w->rect.top)};
}

// Removes from region the shown windows among list that lie above z.
void CutShownAboveLocked(const std::vector<std::shared_ptr<WinceWindow>>& list, int64_t z,
                         std::vector<RECT>* region) {
  for (const auto& other : list) {
    if (other->z > z && (other->style & WS_VISIBLE) != 0) *region = WinceSubtractRect(*region, ScreenRectLocked(other.get()));
  }
}

// The rect is copied as it stands, which is a screen place just for a window without a parent.
// ApplyLocked therefore stacks top-level windows alone.
WinceStackedWindow StackEntryOf(const WinceWindow& w) {
  WinceStackedWindow entry;
  entry.handle = w.handle;
  entry.process = WinceCurrentProcess();
  entry.rect = w.rect;
  entry.visible = (w.style & WS_VISIBLE) != 0;
  entry.topmost = (w.ex_style & WS_EX_TOPMOST) != 0;
  return entry;
}

// Every shown window of the process under the screen rect gets that part to
// paint again (drawing is clipped, so painting what stays covered is
// harmless).
void ExposeLocked(const RECT& screen_rect, const WinceWindow* except) {
  // Starts at the top-level windows and descends with a list of pending ones instead of recursion.
  for (const auto& entry : WinceChildrenLocked(nullptr)) {
    std::vector<std::shared_ptr<WinceWindow>> pending{entry};
    while (!pending.empty()) {
      std::shared_ptr<WinceWindow> w = pending.back();
      pending.pop_back();
      // Skipping a window leaves out its descendants too, as they are added further down.
      if ((w->style & WS_VISIBLE) == 0 || w.get() == except) continue;
      RECT on_screen = ScreenRectLocked(w.get());
      RECT part;
      if (WinceIntersectRect(on_screen, screen_rect, &part)) {
        // Invalidation takes client coordinates: a part starting at (120, 60) in a window at (100,
        // 50) becomes one starting at (20, 10).
        RECT client = Offset(part, -on_screen.left, -on_screen.top);
        WinceInvalidateLocked(w.get(), &client, true);
      }
      for (const auto& child : WinceChildrenLocked(w->handle)) pending.push_back(child);
    }
  }
}

// Tells the other processes whose shown top-level windows meet the screen
// rect to paint that part again.
void ExposeOtherProcesses(const RECT& screen_rect) {
  RECT on_screen;
  // Clipping to the screen leaves no negative coordinates, which matters because the message packs
  // them into 16-bit halves.
  if (!WinceIntersectRect(screen_rect, RECT{0, 0, WinceScreenWidth(), WinceScreenHeight()}, &on_screen)) return;
  pid_t self = WinceCurrentProcess().pid;
  for (const WinceStackedWindow& other : WinceStack()) {
    RECT part;
    WinceListedWindow listed;
    // The lookup comes last, after the tests on the stack entry itself. It supplies the address
    // for the post, so a window that is stacked but no longer listed is passed over.
    if (other.process.pid == self || !other.visible || !WinceIntersectRect(other.rect, on_screen, &part) ||
        !WinceLookupListedWindow(other.handle, &listed)) {
      continue;
    }
    // The whole rect is sent and not the part, because the receiver searches all its own windows
    // with it.
    WinceRemotePost(listed, kWinceExposeMessage, MAKEWPARAM(on_screen.left, on_screen.top),
                    MAKELPARAM(on_screen.right, on_screen.bottom));
  }
}

// The window and its shown descendants are to be painted whole.
void InvalidateTreeLocked(WinceWindow* w) {
  // The window itself is not tested for being shown; the callers do that first.
  WinceInvalidateLocked(w, nullptr, true);
  for (const auto& child : WinceChildrenLocked(w->handle)) {
    if ((child->style & WS_VISIBLE) != 0) InvalidateTreeLocked(child.get());
  }
}

// What SetWindowPos and ShowWindow change, and the messages that follow.
struct Change {
  // A handle and plain values rather than a pointer to the window: they are used after the lock is
  // released, when the window may already be gone.
  HWND window = nullptr;
  HWND insert_after = nullptr;
  RECT rect{};
  UINT flags = 0;
  bool moved = false;
  bool resized = false;
  bool uncovered = false;  // the windows under the old place are to paint again
  RECT before{};           // the old place on the screen
};

void ApplyLocked(WinceWindow* w, HWND insert_after, int x, int y, int width, int height, UINT flags,
                 Change* change) {
  // Taken before the rect and style change, as the old place cannot be worked out afterwards.
  RECT before_on_screen = ScreenRectLocked(w);
  bool was_shown = (w->style & WS_VISIBLE) != 0;
  RECT rect = w->rect;
  // Moving shifts all four edges, so the size survives SWP_NOSIZE. The new size below is then
  // measured from the new left and top.
  if ((flags & SWP_NOMOVE) == 0) rect = Offset(rect, Bounded(x) - rect.left, Bounded(y) - rect.top);
  if ((flags & SWP_NOSIZE) == 0) {
    // A negative width or height becomes 0, so right is not less than left.
    rect.right = rect.left + std::max(Bounded(width), 0);
    rect.bottom = rect.top + std::max(Bounded(height), 0);
  }
  change->moved = rect.left != w->rect.left || rect.top != w->rect.top;
  change->resized = rect.right - rect.left != w->rect.right - w->rect.left ||
                    rect.bottom - rect.top != w->rect.bottom - w->rect.top;
  w->rect = rect;
  WinceStackMove move = WinceStackMove::kKeep;
  if ((flags & SWP_NOZORDER) == 0) {
    if (insert_after == HWND_BOTTOM) {
      // The counter only grows, so its negative lies below the numbers given before: after 7 comes
      // -8, under an earlier -5 and under every positive one.
      w->z = -WinceNextZLocked();
      w->ex_style &= ~static_cast<DWORD>(WS_EX_TOPMOST);
      move = WinceStackMove::kBottom;
    } else {
      // HWND_TOP passes both tests and leaves the topmost style as it was.
      if (insert_after == HWND_TOPMOST) w->ex_style |= WS_EX_TOPMOST;
      if (insert_after == HWND_NOTOPMOST) w->ex_style &= ~static_cast<DWORD>(WS_EX_TOPMOST);
      w->z = WinceNextZLocked();
      move = WinceStackMove::kTop;
    }
  }
  // With both flags given the window ends up hidden, since hiding is applied last.
  if ((flags & SWP_SHOWWINDOW) != 0) w->style |= WS_VISIBLE;
  if ((flags & SWP_HIDEWINDOW) != 0) w->style &= ~static_cast<DWORD>(WS_VISIBLE);
  bool shown = (w->style & WS_VISIBLE) != 0;
  // The stack entry copies rect and styles, so it is placed after they have changed.
  if (w->parent == nullptr) WinceStackWindowLocked(w, move);
  // The old place needs painting if the window was shown there and has left it, changed its size
  // or gone to the bottom. The window itself is left out here, as the next step takes care of it.
  if (was_shown && (!shown || change->moved || change->resized || move == WinceStackMove::kBottom)) {
    ExposeLocked(before_on_screen, w);
    // The windows of other processes are told just for a top-level window; a child uncovers its
    // own process's windows.
    change->uncovered = w->parent == nullptr;
    change->before = before_on_screen;
  }
  // A call that changes neither place, size, order nor visibility causes no painting.
  if (shown && (!was_shown || change->moved || change->resized || move != WinceStackMove::kKeep)) {
    InvalidateTreeLocked(w);
  }
  change->window = w->handle;
  change->insert_after = insert_after;
  change->rect = rect;
  change->flags = flags;
}

// Call without the kernel mutex: the window procedures run by SendMessageW may call functions of
// this file that lock it, and it is not recursive.
void Notify(const Change& change) {
  // Lives on this stack, so a window procedure may use the pointer just during the message.
  WINDOWPOS position{change.window,
                     change.insert_after,
                     change.rect.left,
                     change.rect.top,
                     change.rect.right - change.rect.left,
                     change.rect.bottom - change.rect.top,
                     change.flags};
  SendMessageW(change.window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&position));
  // Sent after WM_WINDOWPOSCHANGED, and left out for a pure move.
  if (change.resized) {
    SendMessageW(change.window, WM_SIZE, SIZE_RESTORED,
                 MAKELPARAM(change.rect.right - change.rect.left, change.rect.bottom - change.rect.top));
  }
}

// The change is made under the lock. Waking the waiting threads, telling other processes and
// sending messages follow in this order after it is released.
bool Reposition(HWND window, HWND insert_after, int x, int y, int width, int height, UINT flags) {
  Change change;
  {
    std::lock_guard<std::mutex> lock(WinceKernelMutex());
    std::shared_ptr<WinceWindow> w = WinceFindWindowLocked(window);
    if (!w) {
      // Another process's window is its own to move.
      WinceListedWindow listed;
      SetLastError(WinceLookupListedWindow(window, &listed) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    ApplyLocked(w.get(), insert_after, x, y, width, height, flags, &change);
  }
  WinceKernelCondition().notify_all();
  if (change.uncovered) ExposeOtherProcesses(change.before);
  Notify(change);
  return true;
}

// Placing a window behind another given window is refused; of handles, just these four special
// values pass.
bool ValidInsertAfter(HWND insert_after) {
  return insert_after == HWND_TOP || insert_after == HWND_BOTTOM || insert_after == HWND_TOPMOST ||
         insert_after == HWND_NOTOPMOST;
}

}  // namespace

int64_t WinceNextZLocked() { return ++g_next_z; }

// No window is excepted here. This process's windows are marked first, then other processes get
// the message.
void WinceExposeScreen(const RECT& screen_rect) {
  {
    std::lock_guard<std::mutex> lock(WinceKernelMutex());
    ExposeLocked(screen_rect, nullptr);
  }
  WinceKernelCondition().notify_all();
  ExposeOtherProcesses(screen_rect);
}

// True tells the caller that the message was taken and needs no further handling.
bool WinceTakeExposeMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != kWinceExposeMessage) return false;
  // Unpacks the corners in the order ExposeOtherProcesses packs them. The rect is applied to this
  // process alone and not passed on, so processes do not keep answering each other.
  RECT rect{LOWORD(wparam), HIWORD(wparam), LOWORD(lparam), HIWORD(lparam)};
  {
    std::lock_guard<std::mutex> lock(WinceKernelMutex());
    ExposeLocked(rect, nullptr);
  }
  WinceKernelCondition().notify_all();
  return true;
}

// A hidden window returns false but still fills the rect; an unknown one leaves it untouched.
bool WinceShownScreenRect(HWND window, RECT* rect) {
  std::lock_guard<std::mutex> lock(WinceKernelMutex());
  std::shared_ptr<WinceWindow> w = WinceFindWindowLocked(window);
  if (!w) return false;
  bool shown = false;
  ScreenOriginLocked(w.get(), &shown);
  *rect = ScreenRectLocked(w.get());
  return shown;
}

void WinceInvalidateTree(HWND window) {
  {
    std::lock_guard<std::mutex> lock(WinceKernelMutex());
    std::shared_ptr<WinceWindow> w = WinceFindWindowLocked(window);
    // Tests the window's own style, not whether its parents are shown.
    if (!w || (w->style & WS_VISIBLE) == 0) return;
    InvalidateTreeLocked(w.get());
  }
  WinceKernelCondition().notify_all();
}

RECT WinceInitialRect(bool top_level, int x, int y, int width, int height) {
  // A default x sets y to 0 as well, whatever y was given.
  if (x == CW_USEDEFAULT) {
    x = 0;
    y = 0;
  }
  // Defaults are resolved before Bounded, which would turn the special value into an ordinary
  // limit. A default width replaces the height too.
  if (width == CW_USEDEFAULT) {
    width = top_level ? WinceScreenWidth() : 0;
    height = top_level ? WinceScreenHeight() : 0;
  }
  x = Bounded(x);
  y = Bounded(y);
  return RECT{x, y, x + std::max(Bounded(width), 0), y + std::max(Bounded(height), 0)};
}

void WinceStackWindowLocked(WinceWindow* w, WinceStackMove move) { w->stack = WinceStackPlace(StackEntryOf(*w), move); }

// Builds the visible region in three steps: the window less its children, then a climb through the
// parents, then the top-level windows of the shared stack that lie above. Coordinates are those of
// the screen.
bool WinceWindowScreenArea(HWND window, POINT* origin, std::vector<RECT>* visible) {
  HWND top_level = nullptr;
  {
    std::lock_guard<std::mutex> lock(WinceKernelMutex());
    std::shared_ptr<WinceWindow> w = WinceFindWindowLocked(window);
    if (!w) return false;
    bool shown = false;
    *origin = ScreenOriginLocked(w.get(), &shown);
    visible->clear();
    // A hidden window is no error: the answer is true with an empty region.
    if (!shown) return true;
    visible->push_back(ScreenRectLocked(w.get()));
    // Children are always clipped out of their parent's drawing.
    CutShownAboveLocked(WinceChildrenLocked(w->handle), INT64_MIN, visible);
    // At each level the region is clipped to that window and loses the higher siblings. Siblings
    // of a parent count too, since they also cover what is inside it.
    for (std::shared_ptr<WinceWindow> node = w; node;) {
      *visible = WinceIntersectRegion(*visible, ScreenRectLocked(node.get()));
      if (node->parent == nullptr) {
        top_level = node->handle;
        break;
      }
      CutShownAboveLocked(WinceChildrenLocked(node->parent), node->z, visible);
      node = WinceFindWindowLocked(node->parent);
    }
  }
  // The stack is read from the top down, so the entries before the window's own top-level window
  // are those above it.
  for (const WinceStackedWindow& above : WinceStack()) {
    if (above.handle == top_level) break;
    if (above.visible) *visible = WinceSubtractRect(*visible, above.rect);
  }
  return true;
}

extern "C" BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int width, int height, UINT flags) {
  if (DWORD e = WinceFaultHit("SetWindowPos")) {
    SetLastError(e);
    return FALSE;
  }
  // With SWP_NOZORDER insert_after is not used and so not checked.
  if ((flags & SWP_NOZORDER) == 0 && !ValidInsertAfter(insert_after)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  return Reposition(window, insert_after, x, y, width, height, flags) ? TRUE : FALSE;
}

extern "C" BOOL ShowWindow(HWND window, int command) {
  if (command != SW_HIDE && command != SW_SHOW && command != SW_SHOWNORMAL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool was_shown = false;
  {
    std::lock_guard<std::mutex> lock(WinceKernelMutex());
    std::shared_ptr<WinceWindow> w = WinceFindWindowLocked(window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // The window's own style, unlike IsWindowVisible, which also asks for the parents.
    was_shown = (w->style & WS_VISIBLE) != 0;
  }
  bool show = command != SW_HIDE;
  // Showing a shown window or hiding a hidden one sends no message and paints nothing.
  if (show != was_shown) {
    // The flags make Reposition ignore the null insert_after and the zeros passed for place and
    // size.
    UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
    Reposition(window, nullptr, 0, 0, 0, 0, flags);
  }
  // Answers the state before the call, so FALSE after a successful show means that the window had
  // been hidden.
  return was_shown ? TRUE : FALSE;
}

extern "C" BOOL IsWindowVisible(HWND window) {
  {
    std::lock_guard<std::mutex> lock(WinceKernelMutex());
    std::shared_ptr<WinceWindow> w = WinceFindWindowLocked(window);
    if (w) {
      bool shown = false;
      ScreenOriginLocked(w.get(), &shown);
      return shown ? TRUE : FALSE;
    }
  }
  // Reached for a window this process does not hold; the shared stack answers for those of other
  // processes.
  for (const WinceStackedWindow& entry : WinceStack()) {
    if (entry.handle == window) return entry.visible ? TRUE : FALSE;
  }
  return FALSE;
}

extern "C" BOOL GetWindowRect(HWND window, RECT* rect) {
  if (rect == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (window == GetDesktopWindow()) {
    *rect = RECT{0, 0, WinceScreenWidth(), WinceScreenHeight()};
    return TRUE;
  }
  // The desktop and its menu bar are answered before the process's own windows are searched.
  if (WinceDesktopMenuBarRect(window, rect)) return TRUE;
  {
    std::lock_guard<std::mutex> lock(WinceKernelMutex());
    std::shared_ptr<WinceWindow> w = WinceFindWindowLocked(window);
    if (w) {
      *rect = ScreenRectLocked(w.get());
      return TRUE;
    }
  }
  for (const WinceStackedWindow& entry : WinceStack()) {
    if (entry.handle == window) {
      *rect = entry.rect;
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}

// The client area is the whole window, so it has the window's size with its corner moved to (0,
// 0).
extern "C" BOOL GetClientRect(HWND window, RECT* rect) {
  RECT on_screen;
  if (!GetWindowRect(window, &on_screen)) return FALSE;
  *rect = RECT{0, 0, on_screen.right - on_screen.left, on_screen.bottom - on_screen.top};
  return TRUE;
}

extern "C" HWND SetFocus(HWND window) {
  HWND previous = nullptr;
  {
    std::lock_guard<std::mutex> lock(WinceKernelMutex());
    std::shared_ptr<WinceMessageQueue> queue = WinceCurrentQueueLocked();
    if (window != nullptr) {
      std::shared_ptr<WinceWindow> w = WinceFindWindowLocked(window);
      // Focus is kept per message queue, so a window of another thread is refused just like an
      // unknown one.
      if (!w || w->queue != queue) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
    }
    previous = queue->focus;
    if (previous == window) return previous;
    // Recorded before the messages go out, so a handler that calls GetFocus sees the new window.
    queue->focus = window;
  }
  // The old window hears first, and both sends happen outside the lock because handlers may take
  // it.
  if (previous != nullptr) SendMessageW(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  if (window != nullptr) SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  return previous;
}

extern "C" HWND GetFocus() {
  std::lock_guard<std::mutex> lock(WinceKernelMutex());
  return WinceCurrentQueueLocked()->focus;
}

extern "C" BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  std::lock_guard<std::mutex> lock(WinceKernelMutex());
  std::shared_ptr<WinceWindow> w = WinceFindWindowLocked(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  w->text = text == nullptr ? u"" : text;
  if (w->parent == nullptr) {
    // A top-level window is listed anew with its title, which is where TextOf finds it from
    // another process.
    w->listing = WinceListWindow(WinceListedWindow{w->handle, w->class_name, w->text, WinceCurrentProcess(),
                                                   w->queue->thread_id, w->style, w->ex_style});
  }
  WinceInvalidateLocked(w.get(), nullptr, true);
  WinceKernelCondition().notify_all();
  return TRUE;
}

namespace {

// The text of a window of this process, or the title of another's.
bool TextOf(HWND window, std::u16string* text) {
  {
    std::lock_guard<std::mutex> lock(WinceKernelMutex());
    std::shared_ptr<WinceWindow> w = WinceFindWindowLocked(window);
    if (w) {
      *text = w->text;
      return true;
    }
  }
  WinceListedWindow listed;
  if (!WinceLookupListedWindow(window, &listed)) return false;
  *text = listed.title;
  return true;
}

}  // namespace

extern "C" int GetWindowTextW(HWND window, LPWSTR buffer, int size) {
  std::u16string text;
  if (!TextOf(window, &text)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (buffer == nullptr || size <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // One unit is kept for the terminator, and size is at least 1 here. "Hello" with size 4 gives
  // "Hel" and the answer 3.
  size_t count = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), count * sizeof(WCHAR));
  buffer[count] = 0;
  return static_cast<int>(count);
}

extern "C" int GetWindowTextLengthW(HWND window) {
  std::u16string text;
  if (!TextOf(window, &text)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Counted without the terminator, so a buffer for GetWindowTextW needs one unit more.
  return static_cast<int>(text.size());
}

extern "C" int GetClassNameW(HWND window, LPWSTR buffer, int size) {
  std::u16string name;
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(WinceKernelMutex());
    std::shared_ptr<WinceWindow> w = WinceFindWindowLocked(window);
    if (w) {
      name = w->class_name;
      found = true;
    }
  }
  WinceListedWindow listed;
  // The listing is asked after the lock is released, and just for a window not found in this
  // process.
  if (!found && WinceLookupListedWindow(window, &listed)) {
    name = listed.class_name;
    found = true;
  }
  if (!found) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (buffer == nullptr || size <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Cuts a long name to fit as GetWindowTextW does, and answers the length copied.
  size_t count = std::min(name.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, name.data(), count * sizeof(WCHAR));
  buffer[count] = 0;
  return static_cast<int>(count);
}

extern "C" BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
  // Unlike the window calls above, the rect helpers fail on null without setting the last error.
  if (rect == nullptr) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

extern "C" BOOL CopyRect(RECT* target, const RECT* source) {
  if (target == nullptr || source == nullptr) return FALSE;
  *target = *source;
  return TRUE;
}

extern "C" BOOL EqualRect(const RECT* a, const RECT* b) {
  // A null rect equals nothing, not even another null.
  if (a == nullptr || b == nullptr) return FALSE;
  return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom ? TRUE : FALSE;
}
