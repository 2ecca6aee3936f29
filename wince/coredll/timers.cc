// Timers of the message queues: due by the device clock, answered as
// WM_TIMER when no posted message waits.
#include <algorithm>

#include "wince/coredll/window_internal.h"
#include "wince_device.h"
#include "wince_errors.h"

namespace {

// Ids of timers without a window: unique in the process and 32-bit (callers
// keep them in 32 bits); they repeat only after 2^32 - 1 timers.
uint32_t g_next_thread_timer = 1;

WinceTimer* FindTimerLocked(WinceMessageQueue* queue, HWND window, UINT_PTR id) {
  for (WinceTimer& t : queue->timers) {
    if (t.window == window && t.id == id) return &t;
  }
  return nullptr;
}

// The queue that holds the window's timers (the calling thread's without a
// window); null, with the error set, for a window that is gone or belongs to
// another thread.
std::shared_ptr<WinceMessageQueue> TimerQueueLocked(HWND window) {
  if (window == nullptr) return WinceCurrentQueueLocked();
  std::shared_ptr<WinceWindow> w = WinceFindWindowLocked(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (w->queue->thread_id != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return w->queue;
}

}  // namespace

bool WinceTakeDueTimerLocked(WinceMessageQueue* queue, HWND filter, UINT first, UINT last, bool remove,
                             MSG* msg) {
  if (queue->timers.empty()) return false;
  int64_t now = WinceClockTickMicros();
  WinceTimer* due = nullptr;
  for (WinceTimer& t : queue->timers) {
    if (t.due_us > now || !WinceFilterAdmitsLocked(filter, t.window, WM_TIMER, first, last)) continue;
    if (due == nullptr || t.due_us < due->due_us) due = &t;
  }
  if (due == nullptr) return false;
  *msg = MSG{};
  msg->hwnd = due->window;
  msg->message = WM_TIMER;
  msg->wParam = due->id;
  msg->lParam = reinterpret_cast<LPARAM>(due->procedure);
  msg->time = static_cast<DWORD>(now / 1000);
  if (remove) due->due_us = now + due->interval_us;
  return true;
}

bool WinceQueueHasTimersLocked(const WinceMessageQueue* queue) { return !queue->timers.empty(); }

bool WinceIsLiveTimerLocked(const WinceMessageQueue* queue, HWND window, UINT_PTR id, TIMERPROC procedure) {
  return std::any_of(queue->timers.begin(), queue->timers.end(), [&](const WinceTimer& t) {
    return t.window == window && t.id == id && t.procedure == procedure;
  });
}

extern "C" UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure) {
  if (DWORD e = WinceFaultHit("SetTimer")) {
    SetLastError(e);
    return 0;
  }
  WinceListenToClock();
  elapse = std::min<UINT>(std::max<UINT>(elapse, USER_TIMER_MINIMUM), USER_TIMER_MAXIMUM);
  int64_t now = WinceClockTickMicros();
  std::lock_guard<std::mutex> lock(WinceKernelMutex());
  std::shared_ptr<WinceMessageQueue> queue = TimerQueueLocked(window);
  if (!queue) return 0;
  if (window == nullptr && (id == 0 || FindTimerLocked(queue.get(), nullptr, id) == nullptr)) {
    if (g_next_thread_timer == 0) ++g_next_thread_timer;
    id = g_next_thread_timer++;
  }
  WinceTimer* timer = FindTimerLocked(queue.get(), window, id);
  if (timer == nullptr) {
    queue->timers.push_back(WinceTimer());
    timer = &queue->timers.back();
  }
  timer->window = window;
  timer->id = id;
  timer->interval_us = static_cast<int64_t>(elapse) * 1000;
  timer->due_us = now + timer->interval_us;
  timer->procedure = procedure;
  return window != nullptr && id == 0 ? 1 : id;
}

extern "C" BOOL KillTimer(HWND window, UINT_PTR id) {
  std::lock_guard<std::mutex> lock(WinceKernelMutex());
  std::shared_ptr<WinceMessageQueue> queue = TimerQueueLocked(window);
  if (!queue) return FALSE;
  WinceTimer* timer = FindTimerLocked(queue.get(), window, id);
  if (timer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  queue->timers.erase(queue->timers.begin() + (timer - queue->timers.data()));
  return TRUE;
}
