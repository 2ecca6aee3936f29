// Waitable kernel objects (threads, events) behind handles, and the one lock
// and wake-up that every wait and message queue of the process shares.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "wince_types.h"

class WinceKernelObject {
 public:
  WinceKernelObject() = default;
  WinceKernelObject(const WinceKernelObject&) = delete;
  WinceKernelObject& operator=(const WinceKernelObject&) = delete;
  virtual ~WinceKernelObject() = default;

  // Both with WinceKernelMutex() held.
  virtual bool SignaledLocked() const = 0;
  // A wait was satisfied by this object (an auto-reset event resets here).
  virtual void ConsumeLocked() {}

  void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

 private:
  std::atomic<int> refs_{1};
};

// Guards the signal state of every kernel object, the handle table, the
// message queues and the window table of the process.
std::mutex& WinceKernelMutex();
// Every waiter waits here, with WinceKernelMutex() held, and rechecks its own
// condition when woken; whoever changes a condition notifies all.
std::condition_variable& WinceKernelCondition();

// From the first call on, every change of the device clock by this process
// wakes the waiters (timed waits and message loops with timers); the lock
// makes sure no waiter is between its check and its wait.
void WinceListenToClock();

// A handle for a new object; the handle owns the object's first reference.
HANDLE WinceNewKernelHandle(WinceKernelObject* object);
// The object behind the handle with one more reference (the caller releases
// it), or null when the handle names no kernel object of this process.
WinceKernelObject* WinceRefKernelObject(HANDLE handle);
// Drops the handle and its reference; false when it is no kernel handle.
bool WinceCloseKernelHandle(HANDLE handle);
