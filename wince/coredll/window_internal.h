// The in-process state of windows, message queues and timers, shared by the
// window, message and timer code. Everything here is guarded by
// WinceKernelMutex() (functions named ...Locked expect it held).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "wince/coredll/kernel_object.h"
#include "wince/coredll/window_stack.h"
#include "wince_threads.h"
#include "wince_windows.h"

// A message another thread sent; its sender waits until done.
struct WinceSentMessage {
  MSG msg{};
  LRESULT result = 0;
  bool done = false;
  bool undelivered = false;  // its window or thread was gone before it ran
};

struct WinceTimer {
  HWND window = nullptr;
  UINT_PTR id = 0;
  int64_t interval_us = 0;
  int64_t due_us = 0;  // device clock ticks
  TIMERPROC procedure = nullptr;
};

// A posted message. Typing is posted for the thread's focus window: which
// window that is is decided when the thread takes the message, after what was
// posted before it (a tap that moves the focus) has run.
struct WincePostedMessage : MSG {
  WincePostedMessage(const MSG& msg, bool to_focus = false) : MSG(msg), to_focus(to_focus) {}
  bool to_focus;  // hwnd then takes it when no window of the thread has the focus
};

struct WinceMessageQueue {
  DWORD thread_id = 0;
  bool alive = true;  // false once its thread has ended
  std::deque<WincePostedMessage> posted;
  std::deque<WinceSentMessage*> sent;
  bool quit = false;
  int quit_code = 0;
  std::vector<WinceTimer> timers;
  HWND focus = nullptr;  // the thread's window with the keyboard focus
};

struct WinceWindow {
  HWND handle = nullptr;
  std::u16string class_name;
  std::u16string text;
  WNDPROC procedure = nullptr;
  LONG user_data = 0;
  std::vector<unsigned char> extra;
  HWND parent = nullptr;
  DWORD style = 0;
  DWORD ex_style = 0;
  bool destroying = false;
  RECT rect{};         // in the parent's client coordinates; the screen's for top-level windows
  int64_t z = 0;       // among its siblings, the larger above
  HBRUSH background = nullptr;  // the class's, for WM_ERASEBKGND
  std::vector<RECT> update;     // what is to be painted, client coordinates
  bool erase = false;           // WM_ERASEBKGND is due with the paint
  std::shared_ptr<WinceMessageQueue> queue;
  std::string listing;  // a top-level window's entry in the device's window list
  std::string stack;    // a top-level window's device stack file
};

// The calling thread's queue, created on first use; it ends with the thread,
// taking the thread's windows with it.
std::shared_ptr<WinceMessageQueue> WinceCurrentQueueLocked();
std::shared_ptr<WinceWindow> WinceFindWindowLocked(HWND window);
// True when window is ancestor or ancestor's descendant.
bool WinceIsSelfOrDescendantLocked(HWND window, HWND ancestor);
// Every window of this process by handle value.
const std::map<uintptr_t, std::shared_ptr<WinceWindow>>& WinceWindowsLocked();
// The windows of this process whose parent is parent (null: its top-level
// windows).
std::vector<std::shared_ptr<WinceWindow>> WinceChildrenLocked(HWND parent);
// A new z value above every window's so far.
int64_t WinceNextZLocked();
// The device-wide stack entry of a top-level window of this process.
void WinceStackWindowLocked(WinceWindow* w, WinceStackMove move);
// Adds rect (client coordinates; null: the whole window) to the update area.
void WinceInvalidateLocked(WinceWindow* w, const RECT* rect, bool erase);
// The rect CreateWindowExW gives a window: CW_USEDEFAULT places a top-level
// window over the whole screen, a child at 0; negative sizes become 0.
RECT WinceInitialRect(bool top_level, int x, int y, int width, int height);
// Fills the client area within dc with the class's background brush; false
// when the class has none.
bool WinceEraseBackground(HWND window, HDC dc);
// A WM_PAINT for a shown window of the queue's thread with something to
// paint that passes the filter (parents before children); false when none.
bool WinceTakePaintLocked(WinceMessageQueue* queue, HWND filter, UINT first, UINT last, MSG* msg);
// A shown window of this process and its shown descendants are to be
// painted whole (nothing for other windows).
void WinceInvalidateTree(HWND window);
// What a window that hides, moves or goes uncovers: every window of the
// device under the screen rect paints that part again. Other processes hear
// of it through a message no platform message uses, which their
// PostMessageW takes (WinceTakeExposeMessage) instead of queueing it.
constexpr UINT kWinceExposeMessage = 0x57A10001;
void WinceExposeScreen(const RECT& screen_rect);
bool WinceTakeExposeMessage(UINT message, WPARAM wparam, LPARAM lparam);
// The window's place on the screen; false when it is not shown (or no
// window of this process).
bool WinceShownScreenRect(HWND window, RECT* rect);
// Taps and typing for another process's windows travel as sends of these
// (so that they keep their order), which that process's SendMessageW takes
// and delivers to its own windows (WinceTakeInputMessage).
constexpr UINT kWinceTapMessage = 0x57A10002;   // wParam: the screen point
constexpr UINT kWinceKeyMessage = 0x57A10003;   // wParam: the virtual key
constexpr UINT kWinceCharMessage = 0x57A10004;  // wParam: the character
bool WinceTakeInputMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
// Posts typing to the focus window of the thread of the window (the window
// itself when none of its thread's windows has the focus then).
bool WincePostTyping(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Registers the native control classes in the process (once).
void WinceRegisterControlClasses();
// Forgets the window: table entry, timers and queued messages.
void WinceForgetWindowLocked(HWND window);
// Forgets every window of the queue's thread (the thread has ended).
void WinceForgetWindowsOfLocked(const WinceMessageQueue* queue);

// Runs the messages other threads send to the calling thread until *done
// (which changes under the lock, with a notification); the lock is released
// while they run and while waiting.
void WinceRunSentUntilLocked(std::unique_lock<std::mutex>& lock, const bool* done);

// Calls the window's procedure without the lock (0 when the window is gone).
LRESULT WinceCallWindow(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// A new device-wide window handle value (0 when the counter cannot be used).
DWORD WinceAllocateWindowHandle();

// The device clock in milliseconds, as message times carry it.
DWORD WinceMessageTime();

// Timers of a queue: the due timer that retrieval would answer (its WM_TIMER
// in *msg; with remove it is rescheduled from now); the real time to wait
// before looking again; whether a TIMERPROC belongs to a live timer.
bool WinceTakeDueTimerLocked(WinceMessageQueue* queue, HWND filter, UINT first, UINT last, bool remove,
                             MSG* msg);
bool WinceQueueHasTimersLocked(const WinceMessageQueue* queue);
bool WinceIsLiveTimerLocked(const WinceMessageQueue* queue, HWND window, UINT_PTR id, TIMERPROC procedure);
// Whether a message for msg_window passes a retrieval filter.
bool WinceFilterAdmitsLocked(HWND filter, HWND msg_window, UINT message, UINT first, UINT last);
