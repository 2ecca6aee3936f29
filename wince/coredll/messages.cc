// Per-thread message queues: posting, sending across threads, retrieval with
// its order (sent, posted, quit, timers) and dispatching.
#include <chrono>

#include "wince/coredll/window_internal.h"
#include "wince/coredll/window_ipc.h"
#include "wince/coredll/window_list.h"
#include "wince_device.h"
#include "wince_errors.h"

namespace {

// How often a thread waiting for messages with live timers looks at the
// device clock again, so that clock changes by other processes are seen.
constexpr auto kTimerPoll = std::chrono::milliseconds(20);

// Ends the thread's queue with the thread: pending senders get 0 and its
// windows are forgotten.
struct QueueHolder {
  // Stays null until the thread first asks for its queue. Windows share ownership, so the object
  // can outlive its thread, and alive is what tells others that nobody reads it any more.
  std::shared_ptr<WinceMessageQueue> queue;
  ~QueueHolder() {
    if (!queue) return;
    {
      std::lock_guard<std::mutex> lock(WinceKernelMutex());
      // Cleared under the same lock that PostLocked and SendOne hold when they test it, so nothing
      // can enter the queue after it is emptied here.
      queue->alive = false;
      for (WinceSentMessage* sent : queue->sent) {
        // The records belong to the waiting senders, SendOne keeping its own on its stack. They
        // are marked here, not freed: done releases the sender, undelivered makes it report an
        // invalid window.
        sent->undelivered = true;
        sent->done = true;
      }
      queue->sent.clear();
      queue->timers.clear();
      WinceForgetWindowsOfLocked(queue.get());
    }
    WinceKernelCondition().notify_all();
  }
};
thread_local QueueHolder t_queue;

// Runs one message sent to this thread, if any; the lock is released while
// the window procedure runs. Answers whether one ran.
bool RunOneSentLocked(WinceMessageQueue* queue, std::unique_lock<std::mutex>& lock) {
  if (queue->sent.empty()) return false;
  WinceSentMessage* sent = queue->sent.front();
  // Taken off before the procedure runs, because the procedure may retrieve messages itself and
  // would otherwise run this one again.
  queue->sent.pop_front();
  // The window can be destroyed between the send and this moment. The sender is then released
  // without an answer, and true is returned because the queue did change.
  if (!WinceFindWindowLocked(sent->msg.hwnd)) {
    sent->undelivered = true;
    sent->done = true;
    WinceKernelCondition().notify_all();
    return true;
  }
  MSG msg = sent->msg;
  // The procedure may send, post or create windows, all of which take this mutex. The record stays
  // valid meanwhile, since its sender waits for done; once done is set and the lock is released it
  // must not be touched.
  lock.unlock();
  LRESULT result = WinceCallWindow(msg.hwnd, msg.message, msg.wParam, msg.lParam);
  lock.lock();
  sent->result = result;
  sent->done = true;
  WinceKernelCondition().notify_all();
  return true;
}

MSG MakeMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  MSG msg{};
  msg.hwnd = window;
  msg.message = message;
  msg.wParam = wparam;
  msg.lParam = lparam;
  msg.time = WinceMessageTime();
  return msg;
}

// The retrieval shared by GetMessageW and PeekMessageW. Answers false when
// nothing is there and wait is false, or when the filter window is invalid
// (*invalid set).
bool Retrieve(MSG* msg, HWND filter, UINT first, UINT last, bool remove, bool wait, bool* invalid) {
  std::unique_lock<std::mutex> lock(WinceKernelMutex());
  std::shared_ptr<WinceMessageQueue> queue = WinceCurrentQueueLocked();
  HWND thread_only = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
  for (;;) {
    // Tested again on each pass, since the lock is given up while a procedure runs or the thread
    // waits, and the filter window may be destroyed in that time.
    if (filter != nullptr && filter != thread_only && !WinceFindWindowLocked(filter)) {
      *invalid = true;
      return false;
    }
    // Starts over after each sent message: the procedure may have changed the queue, and the sent
    // ones must be used up before a posted one is returned.
    if (RunOneSentLocked(queue.get(), lock)) continue;
    for (auto it = queue->posted.begin(); it != queue->posted.end(); ++it) {
      // Typing is bound to a window when it is retrieved, not when it is posted, so keys follow a
      // focus change made in between. Without a focus window the one named at posting is used. The
      // filter sees the window chosen here.
      HWND window = it->to_focus && queue->focus != nullptr ? queue->focus : it->hwnd;
      if (WinceFilterAdmitsLocked(filter, window, it->message, first, last)) {
        *msg = *it;
        msg->hwnd = window;
        if (remove) queue->posted.erase(it);
        return true;
      }
    }
    // Quit is a flag and not a queue entry, so it is reached only when no posted message passes
    // the filter, even one posted after PostQuitMessage. A message range that leaves out WM_QUIT
    // holds it back.
    if (queue->quit && WinceFilterAdmitsLocked(filter, nullptr, WM_QUIT, first, last)) {
      *msg = MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(queue->quit_code), 0);
      if (remove) queue->quit = false;
      return true;
    }
    if (WinceTakePaintLocked(queue.get(), filter, first, last, msg)) return true;
    if (WinceTakeDueTimerLocked(queue.get(), filter, first, last, remove, msg)) return true;
    if (!wait) return false;
    // Nobody signals the condition when a timer merely falls due, so a thread with timers has to
    // wake by itself; the others can sleep until they are notified.
    if (WinceQueueHasTimersLocked(queue.get())) {
      WinceKernelCondition().wait_for(lock, kTimerPoll);
    } else {
      WinceKernelCondition().wait(lock);
    }
  }
}

// Posts to the queue (false when its thread has ended).
bool PostLocked(WinceMessageQueue* queue, const MSG& msg, bool to_focus = false) {
  if (!queue->alive) return false;
  queue->posted.emplace_back(msg, to_focus);
  return true;
}

}  // namespace

// Creates the calling thread's queue on first use. The kernel mutex must be held, as other threads
// reach the same queue through its windows.
std::shared_ptr<WinceMessageQueue> WinceCurrentQueueLocked() {
  if (!t_queue.queue) {
    t_queue.queue = std::make_shared<WinceMessageQueue>();
    t_queue.queue->thread_id = GetCurrentThreadId();
  }
  return t_queue.queue;
}

// The window must be live even though the message may end up elsewhere: it selects the queue and
// is the fallback when the thread has no focus window.
bool WincePostTyping(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  {
    std::lock_guard<std::mutex> lock(WinceKernelMutex());
    std::shared_ptr<WinceWindow> w = WinceFindWindowLocked(window);
    if (!w || !PostLocked(w->queue.get(), MakeMessage(window, message, wparam, lparam), true)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
  }
  WinceKernelCondition().notify_all();
  return true;
}

// Milliseconds cut to 32 bits, so the value wraps to 0 after about 49.7 days of device clock;
// compare times by unsigned difference.
DWORD WinceMessageTime() { return static_cast<DWORD>(WinceClockTickMicros() / 1000); }

bool WinceFilterAdmitsLocked(HWND filter, HWND msg_window, UINT message, UINT first, UINT last) {
  // Zero for both bounds means no range. Otherwise both are inclusive: 0 and 5 admit 0 to 5, while
  // 5 and 0 admit nothing.
  if ((first != 0 || last != 0) && (message < first || message > last)) return false;
  if (filter == nullptr) return true;
  if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) return msg_window == nullptr;
  // Under a window filter a message without a window is held back, except WM_QUIT, so a loop that
  // filters by window can still end.
  return msg_window == nullptr ? message == WM_QUIT : WinceIsSelfOrDescendantLocked(msg_window, filter);
}

extern "C" BOOL GetMessageW(LPMSG msg, HWND window, UINT first, UINT last) {
  bool invalid = false;
  // With wait set, Retrieve gives false only for an invalid filter window, which is why one error
  // code is enough. The -1 is nonzero, so a caller testing just for zero takes it for a message.
  if (msg == nullptr || !Retrieve(msg, window, first, last, true, true, &invalid)) {
    SetLastError(msg == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

extern "C" BOOL PeekMessageW(LPMSG msg, HWND window, UINT first, UINT last, UINT remove) {
  bool invalid = false;
  if (msg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool found = Retrieve(msg, window, first, last, (remove & PM_REMOVE) != 0, false, &invalid);
  // A false result means either an empty queue or a bad filter. Just the second sets the last
  // error.
  if (invalid) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return found ? TRUE : FALSE;
}

extern "C" BOOL TranslateMessage(const MSG* msg) {
  if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP)) return FALSE;
  // A released key counts as translated but queues no character; that was done on the key's press.
  if (msg->message == WM_KEYUP) return TRUE;
  WPARAM key = msg->wParam;
  WPARAM character = 0;
  if (key >= 'A' && key <= 'Z') {
    // Letter keys carry upper-case codes and are queued in lower case: 'Q' is 81, and 81 - 65 + 97
    // gives 113, 'q'.
    character = key - 'A' + 'a';
  } else if ((key >= '0' && key <= '9') || key == VK_SPACE || key == VK_BACK || key == VK_TAB ||
             key == VK_RETURN || key == VK_ESCAPE) {
    character = key;
  }
  if (character != 0) {
    std::lock_guard<std::mutex> lock(WinceKernelMutex());
    MSG translated = MakeMessage(msg->hwnd, WM_CHAR, character, msg->lParam);
    // Goes to the front so that the character is retrieved before keys that were already waiting
    // behind this one. No wake-up is needed, as the queue belongs to the calling thread.
    WinceCurrentQueueLocked()->posted.push_front(translated);
  }
  return TRUE;
}

extern "C" LRESULT DispatchMessageW(const MSG* msg) {
  if (msg == nullptr) return 0;
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    auto procedure = reinterpret_cast<TIMERPROC>(msg->lParam);
    bool live;
    {
      std::lock_guard<std::mutex> lock(WinceKernelMutex());
      // The timer may have been killed after its message was retrieved, so the procedure is called
      // only while the thread still has that timer. The lock is dropped first, because the
      // procedure may set or kill timers.
      live = WinceIsLiveTimerLocked(WinceCurrentQueueLocked().get(), msg->hwnd, msg->wParam, procedure);
    }
    if (live) procedure(msg->hwnd, WM_TIMER, msg->wParam, WinceMessageTime());
    return 0;
  }
  if (msg->hwnd == nullptr) return 0;
  return WinceCallWindow(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

namespace {

// A window of another process of the device (false for windows of this
// process and for handles that name no live window).
bool FindRemoteWindow(HWND window, WinceListedWindow* target) {
  return WinceLookupListedWindow(window, target) && target->process.pid != WinceCurrentProcess().pid;
}

// Tries this process first and then the device's window list. A null window means the calling
// thread's own queue. A local window whose thread has ended also falls through, but is not remote
// and so ends in the error.
bool PostOne(HWND window, const MSG& msg) {
  bool posted;
  {
    std::lock_guard<std::mutex> lock(WinceKernelMutex());
    if (window == nullptr) {
      posted = PostLocked(WinceCurrentQueueLocked().get(), msg);
    } else {
      std::shared_ptr<WinceWindow> w = WinceFindWindowLocked(window);
      posted = w && PostLocked(w->queue.get(), msg);
    }
  }
  if (posted) {
    WinceKernelCondition().notify_all();
    return true;
  }
  WinceListedWindow target;
  if (window != nullptr && FindRemoteWindow(window, &target)) {
    return WinceRemotePost(target, msg.message, msg.wParam, msg.lParam);
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

// Takes one of three ways: to another process for a handle unknown here, a direct call for the
// thread's own window, or the target queue with a wait for the answer.
LRESULT SendOne(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  WinceSentMessage sent;
  std::unique_lock<std::mutex> lock(WinceKernelMutex());
  std::shared_ptr<WinceWindow> w = WinceFindWindowLocked(window);
  if (!w) {
    lock.unlock();
    WinceListedWindow target;
    if (FindRemoteWindow(window, &target)) return WinceRemoteSend(target, message, wparam, lparam);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (!w->queue->alive) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  std::shared_ptr<WinceMessageQueue> own = WinceCurrentQueueLocked();
  // A thread cannot wait for itself, so its own window is called at once, ahead of messages other
  // threads have sent to it.
  if (w->queue == own) {
    lock.unlock();
    return WinceCallWindow(window, message, wparam, lparam);
  }
  sent.msg = MakeMessage(window, message, wparam, lparam);
  // The queue now points into this stack frame, so the function must not return before done is
  // set, either by RunOneSentLocked or by the end of the target thread.
  w->queue->sent.push_back(&sent);
  WinceKernelCondition().notify_all();
  WinceRunSentUntilLocked(lock, &sent.done);
  if (sent.undelivered) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return sent.result;
}

// The top-level windows of every process of the device.
std::vector<HWND> BroadcastTargets() {
  std::vector<HWND> targets;
  for (const WinceListedWindow& w : WinceListedWindows()) targets.push_back(w.handle);
  return targets;
}

}  // namespace

// The lock is held on entry and on return, but released while waiting and while a procedure runs.
// Callers must not rely on guarded state read before the call.
void WinceRunSentUntilLocked(std::unique_lock<std::mutex>& lock, const bool* done) {
  std::shared_ptr<WinceMessageQueue> own = WinceCurrentQueueLocked();
  // Messages sent to this thread meanwhile run here, so two threads (or
  // processes) that send to each other do not block for ever.
  while (!*done) {
    if (!RunOneSentLocked(own.get(), lock)) WinceKernelCondition().wait(lock);
  }
}

extern "C" BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (WinceTakeExposeMessage(message, wparam, lparam)) return TRUE;
  if (DWORD e = WinceFaultHit("PostMessageW")) {
    SetLastError(e);
    return FALSE;
  }
  if (message == WM_COPYDATA) {
    // Its block lives only as long as a send waits.
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  MSG msg = MakeMessage(window, message, wparam, lparam);
  if (window != HWND_BROADCAST) return PostOne(window, msg) ? TRUE : FALSE;
  for (HWND target : BroadcastTargets()) {
    // Each target gets its own window in the message. A window that has gone by now fails alone,
    // and the broadcast still answers TRUE.
    msg.hwnd = target;
    PostOne(target, msg);
  }
  return TRUE;
}

extern "C" LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT input = 0;
  if (WinceTakeInputMessage(message, wparam, lparam, &input)) return input;
  if (window != HWND_BROADCAST) return SendOne(window, message, wparam, lparam);
  // Goes one window at a time, each send waiting for its answer, so one busy thread holds up the
  // rest. The answers are dropped.
  for (HWND target : BroadcastTargets()) SendOne(target, message, wparam, lparam);
  return 0;
}

extern "C" void PostQuitMessage(int exit_code) {
  std::lock_guard<std::mutex> lock(WinceKernelMutex());
  std::shared_ptr<WinceMessageQueue> queue = WinceCurrentQueueLocked();
  // Calling again before the quit is retrieved just replaces the code. Nobody has to be woken, as
  // the flag belongs to the running thread.
  queue->quit = true;
  queue->quit_code = exit_code;
}
