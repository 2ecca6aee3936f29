// Locks and events over the platform's critical sections and event objects:
// Mutex, WinmEvent, HandleArray and ConditionVariable.
#pragma once

#include <cstdint>

#include "common/base/public/gvector.h"
#include "windows.h"

// Recursive, as the critical section is.
class Mutex {
 public:
  virtual ~Mutex();
  virtual void Lock();
  virtual void Unlock();

 private:
  friend Mutex* NewMutex();
  Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  CRITICAL_SECTION* section_;
};

// A new mutex with its critical section initialised; the caller owns it.
Mutex* NewMutex();

// Owns an event handle that its owner created with CreateEventW and sets or
// resets with the platform's event calls.
class WinmEvent {
 public:
  explicit WinmEvent(HANDLE event);
  WinmEvent(const WinmEvent&) = delete;
  WinmEvent& operator=(const WinmEvent&) = delete;
  // Closes the handle.
  virtual ~WinmEvent();
  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_;
};

// Handles for WaitForMultipleObjects; the handles are not owned.
class HandleArray {
 public:
  HandleArray() = default;
  virtual ~HandleArray();
  void Add(HANDLE handle) { handles_.Append(handle); }
  DWORD count() const { return static_cast<DWORD>(handles_.count()); }
  const HANDLE* handles() const { return handles_.data(); }

 private:
  GVector<HANDLE> handles_;
};

// A condition variable over one auto-reset event. Every Signal counted
// against a waiter releases one Wait and every Broadcast releases all Waits
// counted at that moment; a woken waiter passes the event on while releases
// remain, so releases that arrive before the waiters block are not lost and
// nobody spins. A Signal or Broadcast without a waiter does nothing.
class ConditionVariable {
 public:
  // Fatal when the event cannot be created.
  ConditionVariable();
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;
  virtual ~ConditionVariable();
  // The caller holds lock on entry and on return; it is released meanwhile.
  virtual void Wait(Mutex* lock);
  virtual void Signal();
  virtual void Broadcast();

 private:
  // Releases up to n counted waiters.
  void Release(int32_t n);

  WinmEvent wake_;
  Mutex* internal_;
  int32_t waiters_ = 0;   // blocked and not yet released
  int32_t releases_ = 0;  // released and not yet woken
};
