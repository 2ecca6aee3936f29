// Window classes and windows of the process: creation, destruction, the
// window longs (with procedure cookies) and the default procedure.
#include <algorithm>
#include <cstring>
#include <map>

#include "wince/coredll/device_internal.h"
#include "wince/coredll/window_internal.h"
#include "wince/coredll/window_ipc.h"
#include "wince/coredll/window_list.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_strings.h"

namespace {

// Keeps the process's window classes and windows in maps guarded by the kernel mutex, and takes a
// window from creation through its messages to its removal. RegisterClassW fills the class map,
// CreateWindowExW copies a class's procedure and extra byte count into a new window, and
// WinceCallWindow later finds that procedure by handle. Functions whose names end in Locked expect
// the caller to hold the mutex. Window procedures run with it released, since they may call back
// into these functions. Window longs are too narrow for a 64-bit procedure pointer, so they carry
// cookies that index a table of procedures.
struct WindowClass {
  ATOM atom = 0;
  WNDCLASSW info{};
  std::u16string name;
  int window_extra = 0;
};

// Never destroyed: threads may still end while the process exits.
auto* g_classes = new std::map<std::u16string, WindowClass>();  // key: lower-case name
// Keyed by the handle's value. The entries are shared pointers, so a window found under the lock
// stays alive for its holder even after it is erased here.
auto* g_windows = new std::map<uintptr_t, std::shared_ptr<WinceWindow>>();
// Entries are only appended, so a cookie once given out names the same procedure until the process
// ends.
auto* g_procedures = new std::vector<WNDPROC>();  // index + 1 is the cookie's low half
// Counts up for each class and wraps to 0 after 0xFFFF; RegisterClassW takes 0 to mean that the
// atoms are used up.
ATOM g_next_atom = 0xC000;

// The first procedure, at index 0, gets the cookie 0xFFFF0001; the base itself is no cookie.
constexpr uint32_t kCookieBase = 0xFFFF0000u;

// Lookups go through this key, so "Panel" and "PANEL" are one class; the spelling used at
// registration is kept in WindowClass::name.
std::u16string ClassKey(LPCWSTR name) {
  std::u16string key(name);
  for (char16_t& c : key) c = WinceToLower(c);
  return key;
}

HWND HandleOf(DWORD value) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(value)); }

// Answers the same cookie for the same procedure each time and adds a procedure not seen before.
// Callers compare cookies for equality, so duplicates in the table would break them.
LONG CookieOfLocked(WNDPROC procedure) {
  auto it = std::find(g_procedures->begin(), g_procedures->end(), procedure);
  // Taken before push_back, which may invalidate the iterator. For a new procedure it equals the
  // old size, which is the slot the procedure is about to get.
  size_t index = static_cast<size_t>(it - g_procedures->begin());
  if (it == g_procedures->end()) g_procedures->push_back(procedure);
  return static_cast<LONG>(kCookieBase + static_cast<uint32_t>(index) + 1);
}

// Whether value lies in the cookie range, sign- or zero-extended.
bool IsCookie(uint64_t value) {
  // A cookie passed through a 64-bit pointer has an upper half of all ones if widened as a signed
  // LONG, or of zeros if widened as unsigned. Both forms are accepted.
  uint32_t high = static_cast<uint32_t>(value >> 32);
  uint32_t low = static_cast<uint32_t>(value);
  return (high == 0 || high == 0xFFFFFFFFu) && low > kCookieBase;
}

// The procedure a cookie stands for, or null.
WNDPROC ProcedureOfCookieLocked(uint64_t value) {
  if (!IsCookie(value)) return nullptr;
  size_t index = static_cast<uint32_t>(value) - kCookieBase - 1;
  // A value in the cookie range that was never given out lies past the table's end and gives null.
  return index < g_procedures->size() ? (*g_procedures)[index] : nullptr;
}

// Runs f on the window under the lock; fails with ERROR_INVALID_WINDOW_HANDLE
// when there is no such window.
template <typename F>
bool WithWindow(HWND window, F f) {
  std::lock_guard<std::mutex> lock(WinceKernelMutex());
  std::shared_ptr<WinceWindow> w = WinceFindWindowLocked(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  // f runs with the mutex held, so it must not send messages or call functions that take the mutex
  // again. It sets its own error when it answers false.
  return f(w.get());
}

// With 8 extra bytes the offsets 0 to 4 are valid; 5 is not, as 5 + 4 is 9. The sign is tested
// first because -4 cast to size_t plus 4 would wrap to 0 and pass.
bool ValidExtraOffset(const WinceWindow* w, int index) {
  return index >= 0 && static_cast<size_t>(index) + sizeof(LONG) <= w->extra.size();
}

// Exchanges the procedure; answers the previous one's cookie.
LONG ExchangeProcedureLocked(WinceWindow* w, WNDPROC procedure) {
  LONG previous = CookieOfLocked(w->procedure);
  w->procedure = procedure;
  return previous;
}

// WM_DESTROY, the windows below it, WM_NCDESTROY; then the window is gone.
void DestroyTree(HWND window) {
  // The window is still in the map here, so its procedure can use the handle while it cleans up.
  SendMessageW(window, WM_DESTROY, 0, 0);
  std::vector<HWND> below;
  {
    std::lock_guard<std::mutex> lock(WinceKernelMutex());
    // The children's handles are collected first, because the recursion erases map entries and
    // needs the mutex released.
    for (auto& entry : *g_windows) {
      WinceWindow* w = entry.second.get();
      if (w->parent == window && !w->destroying) {
        // Marked under the lock, so that a DestroyWindow on this child from some message handler
        // does not start a second destruction.
        w->destroying = true;
        below.push_back(w->handle);
      }
    }
  }
  for (HWND child : below) DestroyTree(child);
  SendMessageW(window, WM_NCDESTROY, 0, 0);
  std::lock_guard<std::mutex> lock(WinceKernelMutex());
  // Comes after WM_NCDESTROY, which could not reach the procedure once the window is out of the
  // map.
  WinceForgetWindowLocked(window);
}

}  // namespace

std::shared_ptr<WinceWindow> WinceFindWindowLocked(HWND window) {
  auto it = g_windows->find(reinterpret_cast<uintptr_t>(window));
  return it == g_windows->end() ? nullptr : it->second;
}

// Walks up the parent links. A window counts as its own descendant, and an unknown handle ends the
// walk with false. The limit of 256 steps bounds the walk even if the links formed a cycle.
bool WinceIsSelfOrDescendantLocked(HWND window, HWND ancestor) {
  for (int depth = 0; window != nullptr && depth < 256; ++depth) {
    if (window == ancestor) return true;
    std::shared_ptr<WinceWindow> w = WinceFindWindowLocked(window);
    if (!w) return false;
    window = w->parent;
  }
  return false;
}

// Takes out what refers to the window in its queue, the stack and the listing before the map entry
// goes. A second call for the same handle does nothing.
void WinceForgetWindowLocked(HWND window) {
  // This shared pointer keeps the window and its queue alive until the function returns, past the
  // erase at the end.
  std::shared_ptr<WinceWindow> w = WinceFindWindowLocked(window);
  if (!w) return;
  WinceMessageQueue* queue = w->queue.get();
  auto& timers = queue->timers;
  timers.erase(std::remove_if(timers.begin(), timers.end(),
                              [window](const WinceTimer& t) { return t.window == window; }),
               timers.end());
  auto& posted = queue->posted;
  posted.erase(std::remove_if(posted.begin(), posted.end(), [window](const MSG& m) { return m.hwnd == window; }),
               posted.end());
  if (queue->focus == window) queue->focus = nullptr;
  WinceStackRemove(w->stack, window);
  WinceUnlistWindow(w->listing);
  g_windows->erase(reinterpret_cast<uintptr_t>(window));
}

const std::map<uintptr_t, std::shared_ptr<WinceWindow>>& WinceWindowsLocked() { return *g_windows; }

std::vector<std::shared_ptr<WinceWindow>> WinceChildrenLocked(HWND parent) {
  std::vector<std::shared_ptr<WinceWindow>> out;
  for (auto& entry : *g_windows) {
    if (entry.second->parent == parent) out.push_back(entry.second);
  }
  return out;
}

// Drops the windows of one queue without sending them messages. Unlike WinceForgetWindowLocked, it
// leaves the queue's own timers and posted messages alone.
void WinceForgetWindowsOfLocked(const WinceMessageQueue* queue) {
  for (auto it = g_windows->begin(); it != g_windows->end();) {
    if (it->second->queue.get() != queue) {
      ++it;
      continue;
    }
    WinceStackRemove(it->second->stack, it->second->handle);
    WinceUnlistWindow(it->second->listing);
    // erase answers the next entry, which keeps the loop valid; the other branch advances by
    // itself.
    it = g_windows->erase(it);
  }
}

// Copies the procedure under the lock and calls it after the lock is released, so that it may call
// window functions itself. An unknown window answers 0.
LRESULT WinceCallWindow(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  WNDPROC procedure = nullptr;
  {
    std::lock_guard<std::mutex> lock(WinceKernelMutex());
    std::shared_ptr<WinceWindow> w = WinceFindWindowLocked(window);
    if (w) procedure = w->procedure;
  }
  return procedure == nullptr ? 0 : procedure(window, message, wparam, lparam);
}

extern "C" ATOM RegisterClassW(const WNDCLASSW* window_class) {
  if (DWORD e = WinceFaultHit("RegisterClassW")) {
    SetLastError(e);
    return 0;
  }
  // Names given as atoms are refused, since the name is read as text below.
  if (window_class == nullptr || window_class->lpfnWndProc == nullptr || window_class->lpszClassName == nullptr ||
      IS_INTRESOURCE(window_class->lpszClassName) || window_class->cbClsExtra < 0 ||
      window_class->cbWndExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string key = ClassKey(window_class->lpszClassName);
  std::lock_guard<std::mutex> lock(WinceKernelMutex());
  if (g_classes->count(key) != 0) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  if (g_next_atom == 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // The entry is made only after the checks have passed, so a refused registration leaves nothing
  // in the map.
  WindowClass& c = (*g_classes)[key];
  c.atom = g_next_atom++;
  c.info = *window_class;
  c.name = window_class->lpszClassName;
  c.info.lpszClassName = nullptr;  // the caller's text need not outlive the call
  c.info.lpszMenuName = nullptr;
  c.window_extra = window_class->cbWndExtra;
  return c.atom;
}

extern "C" BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE) {
  if (class_name == nullptr || IS_INTRESOURCE(class_name)) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  std::u16string key = ClassKey(class_name);
  std::lock_guard<std::mutex> lock(WinceKernelMutex());
  auto it = g_classes->find(key);
  if (it == g_classes->end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // Windows keep the class name as it was registered, so both sides are compared as lower-case
  // keys.
  for (auto& entry : *g_windows) {
    if (ClassKey(entry.second->class_name.c_str()) == key) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
  }
  g_classes->erase(it);
  return TRUE;
}

extern "C" HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x,
                                int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                LPVOID param) {
  if (DWORD e = WinceFaultHit("CreateWindowExW")) {
    SetLastError(e);
    return nullptr;
  }
  if (class_name == nullptr || IS_INTRESOURCE(class_name)) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  // Runs once per process, before the class lookup below and before the kernel mutex is taken.
  static bool controls = (WinceRegisterControlClasses(), true);
  (void)controls;
  DWORD value = WinceAllocateWindowHandle();
  if (value == 0) {
    SetLastError(ERROR_NO_SYSTEM_RESOURCES);
    return nullptr;
  }
  HWND handle = HandleOf(value);
  // A window owned by the desktop is a top-level window.
  if (parent == GetDesktopWindow()) parent = nullptr;
  if (parent == nullptr) WinceStartWindowListener();
  {
    // Lookup, filling and insertion happen under one lock, so other threads see either no window
    // or a complete one.
    std::lock_guard<std::mutex> lock(WinceKernelMutex());
    auto c = g_classes->find(ClassKey(class_name));
    if (c == g_classes->end()) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (parent != nullptr && !WinceFindWindowLocked(parent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    auto w = std::make_shared<WinceWindow>();
    w->handle = handle;
    w->class_name = c->second.name;
    if (window_name != nullptr) w->text = window_name;
    w->procedure = c->second.info.lpfnWndProc;
    // Zeroed, so that extra longs read 0 until they are set.
    w->extra.assign(static_cast<size_t>(c->second.window_extra), 0);
    w->parent = parent;
    w->style = style;
    w->ex_style = ex_style;
    w->queue = WinceCurrentQueueLocked();
    w->rect = WinceInitialRect(parent == nullptr, x, y, width, height);
    w->z = WinceNextZLocked();
    w->background = c->second.info.hbrBackground;
    if ((style & WS_VISIBLE) != 0) WinceInvalidateLocked(w.get(), nullptr, true);
    (*g_windows)[value] = w;
    // Only top-level windows are listed and stacked for other processes; a child is known through
    // this process's map alone.
    if (parent == nullptr) {
      w->listing = WinceListWindow(WinceListedWindow{handle, w->class_name, w->text, WinceCurrentProcess(),
                                        w->queue->thread_id, style, ex_style});
      WinceStackWindowLocked(w.get(), WinceStackMove::kTop);
    }
  }
  // Filled by position, in the structure's own order: height comes before width and y before x.
  // The values are those the caller passed, not the computed rect.
  CREATESTRUCTW create{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style),
                       window_name, class_name, ex_style};
  LRESULT answer = SendMessageW(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create));
  // The refused window still gets WM_DESTROY and WM_NCDESTROY. The error is set after
  // DestroyWindow, which may change it.
  if (answer == -1) {
    DestroyWindow(handle);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The procedure may have destroyed its own window during WM_CREATE.
  if (!IsWindow(handle)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return handle;
}

// Only the thread whose queue the window belongs to may destroy it.
extern "C" BOOL DestroyWindow(HWND window) {
  bool start = false;
  bool ok = WithWindow(window, [&start](WinceWindow* w) {
    if (w->queue->thread_id != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    // A call made while the destruction is already running, for example from a WM_DESTROY handler,
    // answers TRUE and starts nothing.
    start = !w->destroying;
    w->destroying = true;
    return true;
  });
  if (!start) return ok ? TRUE : FALSE;
  RECT place;
  // Read now, as the window's place can't be looked up once it is gone.
  bool shown = WinceShownScreenRect(window, &place);
  DestroyTree(window);
  // What the window covered shows again.
  if (shown) WinceExposeScreen(place);
  return TRUE;
}

// Asks this process's map first and the listing of windows second, so top-level windows of other
// processes count too.
extern "C" BOOL IsWindow(HWND window) {
  if (window == GetDesktopWindow()) return TRUE;
  RECT bar;
  if (WinceDesktopMenuBarRect(window, &bar)) return TRUE;
  {
    std::lock_guard<std::mutex> lock(WinceKernelMutex());
    if (WinceFindWindowLocked(window)) return TRUE;
  }
  WinceListedWindow listed;
  return WinceLookupListedWindow(window, &listed) ? TRUE : FALSE;
}

// Null means either a top-level window or an unknown one; only the latter sets an error.
extern "C" HWND GetParent(HWND window) {
  HWND parent = nullptr;
  WithWindow(window, [&parent](WinceWindow* w) {
    parent = w->parent;
    return true;
  });
  return parent;
}

extern "C" LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_PAINT: {
      // A paint nobody draws still ends, or WM_PAINT would come for ever.
      PAINTSTRUCT paint;
      if (BeginPaint(window, &paint) != nullptr) EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      // For WM_ERASEBKGND, wparam carries the device context.
      return WinceEraseBackground(window, reinterpret_cast<HDC>(wparam)) ? 1 : 0;
    default:
      return 0;
  }
}

// Takes a cookie from GetWindowLongW as well as a true procedure pointer. The mutex is held only
// to look the cookie up, not during the call.
extern "C" LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  uint64_t value = reinterpret_cast<uintptr_t>(procedure);
  if (IsCookie(value)) {
    std::lock_guard<std::mutex> lock(WinceKernelMutex());
    procedure = ProcedureOfCookieLocked(value);
  }
  if (procedure == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return procedure(window, message, wparam, lparam);
}

// A stored 0 and a failure both answer 0; the failure also sets the last error.
extern "C" LONG GetWindowLongW(HWND window, int index) {
  LONG answer = 0;
  WithWindow(window, [&](WinceWindow* w) {
    if (index == GWL_WNDPROC) {
      answer = CookieOfLocked(w->procedure);
    } else if (index == GWL_USERDATA) {
      answer = w->user_data;
    } else if (ValidExtraOffset(w, index)) {
      // Copied bytewise, since the offset need not be aligned for a LONG.
      std::memcpy(&answer, w->extra.data() + index, sizeof answer);
    } else {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    return true;
  });
  return answer;
}

extern "C" LONG SetWindowLongW(HWND window, int index, LONG value) {
  LONG previous = 0;
  WithWindow(window, [&](WinceWindow* w) {
    if (index == GWL_WNDPROC) {
      // Only cookies already given out are accepted, so a plain number can't become the procedure.
      // The cast to uint32_t drops the sign extension.
      WNDPROC procedure = ProcedureOfCookieLocked(static_cast<uint32_t>(value));
      if (procedure == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
      }
      previous = ExchangeProcedureLocked(w, procedure);
    } else if (index == GWL_USERDATA) {
      previous = w->user_data;
      w->user_data = value;
    } else if (ValidExtraOffset(w, index)) {
      std::memcpy(&previous, w->extra.data() + index, sizeof previous);
      std::memcpy(w->extra.data() + index, &value, sizeof value);
    } else {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    return true;
  });
  return previous;
}

// This overload takes a true pointer and is valid for GWL_WNDPROC alone. It has C++ linkage
// because two overloads can't both be extern "C".
LONG SetWindowLongW(HWND window, int index, WNDPROC procedure) {
  LONG previous = 0;
  WithWindow(window, [&](WinceWindow* w) {
    if (index != GWL_WNDPROC || procedure == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    previous = ExchangeProcedureLocked(w, procedure);
    return true;
  });
  return previous;
}
