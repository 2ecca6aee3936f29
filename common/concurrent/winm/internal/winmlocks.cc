// Mutex, WinmEvent, HandleArray and ConditionVariable over the platform's
// synchronisation objects.
#include "common/concurrent/winm/public/winmlocks.h"

#include "common/base/public/gmemory.h"
#include "common/base/public/logging.h"

// Builds locking from critical sections, and a condition variable from one auto-reset event and
// two counts, waiters_ and releases_, both guarded by internal_. Wait counts itself in before
// giving up the caller's lock and leaves only by taking a release. Signal and Broadcast grant
// releases to waiters already counted, so one given with nobody waiting is lost.
Mutex::Mutex() : section_(static_cast<CRITICAL_SECTION*>(GAllocate(sizeof(CRITICAL_SECTION)))) {
  InitializeCriticalSection(section_);
}

Mutex::~Mutex() {
  DeleteCriticalSection(section_);
  GFree(section_);
}

void Mutex::Lock() { EnterCriticalSection(section_); }
void Mutex::Unlock() { LeaveCriticalSection(section_); }

Mutex* NewMutex() { return new Mutex(); }

WinmEvent::WinmEvent(HANDLE event) : handle_(event) {}

WinmEvent::~WinmEvent() {
  if (handle_ != nullptr) CloseHandle(handle_);
}

HandleArray::~HandleArray() = default;

ConditionVariable::ConditionVariable() : wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)), internal_(NewMutex()) {
  KDASSERT(wake_.handle() != nullptr, "ConditionVariable without its event");
}

ConditionVariable::~ConditionVariable() { delete internal_; }

void ConditionVariable::Wait(Mutex* lock) {
  internal_->Lock();
  ++waiters_;
  internal_->Unlock();
  lock->Unlock();
  for (;;) {
    WaitForSingleObject(wake_.handle(), INFINITE);
    internal_->Lock();
    // The event may be set with no release left, as when a second Signal sets it before the first
    // woken waiter gets here, so such a wake waits again.
    bool released = releases_ > 0;
    if (released) {
      --releases_;
      // The event holds one wake however many releases are pending.
      if (releases_ > 0) SetEvent(wake_.handle());
    }
    internal_->Unlock();
    if (released) break;
  }
  lock->Lock();
}

void ConditionVariable::Release(int32_t n) {
  internal_->Lock();
  if (n > waiters_) n = waiters_;
  if (n > 0) {
    waiters_ -= n;
    releases_ += n;
    SetEvent(wake_.handle());
  }
  internal_->Unlock();
}

void ConditionVariable::Signal() { Release(1); }

void ConditionVariable::Broadcast() { Release(INT32_MAX); }
