// Kernel objects of the process: the handle table, threads, events and the
// waits on them; critical sections, Sleep and thread ids. Time-outs count
// device time.
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <vector>

#include "wince/coredll/kernel_object.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_threads.h"

namespace {

// Never destroyed: detached threads may still wait while the process exits.
std::mutex* g_kernel_mutex = new std::mutex();
// One condition serves every object and every wait. A wake-up therefore says only that something
// changed: each waiter tests its own predicate again, and wakers use notify_all because notify_one
// could pick an unconcerned waiter.
std::condition_variable* g_kernel_condition = new std::condition_variable();
// Guarded by the kernel mutex. An entry holds one reference to its object, which
// WinceCloseKernelHandle gives back.
auto* g_handles = new std::unordered_map<HANDLE, WinceKernelObject*>();

// How often a timed wait looks at the device clock again: another process
// may move it without waking this one.
constexpr auto kClockPoll = std::chrono::milliseconds(20);

// A timed wait in progress, on its waiter's stack; linked under the kernel
// mutex so that tests can see what waits for the clock.
struct TimedWait {
  // An absolute time on the device's tick clock, not a remaining duration, so it stays right when
  // the clock jumps.
  int64_t due_us;
  TimedWait* next;
};
TimedWait* g_timed_waits = nullptr;

// Threads started by CreateThread whose start routine has not returned; under
// the kernel mutex.
int g_running_threads = 0;

// Referenced by both its handle and the running thread, so closing the handle early does not free
// it under the thread, and a finished thread can still be waited on.
class ThreadObject : public WinceKernelObject {
 public:
  ThreadObject(LPTHREAD_START_ROUTINE start, LPVOID parameter) : start_(start), parameter_(parameter) {}
  bool SignaledLocked() const override { return finished_; }

  static void* Main(void* self) {
    auto* thread = static_cast<ThreadObject*>(self);
    {
      std::lock_guard<std::mutex> lock(WinceKernelMutex());
      thread->id_ = GetCurrentThreadId();
    }
    WinceKernelCondition().notify_all();
    // Runs without the kernel mutex. The start routine may itself wait, set events or create
    // threads, and each of these takes that mutex.
    DWORD code = thread->start_(thread->parameter_);
    {
      std::lock_guard<std::mutex> lock(WinceKernelMutex());
      // Changes together with finished_ in one locked section: whoever has waited for the thread
      // to end also sees the lowered count.
      --g_running_threads;
      thread->finished_ = true;
      thread->exit_code_ = code;
    }
    WinceKernelCondition().notify_all();
    // Must stay last: if the handle is already closed, this gives up the final reference and the
    // object is gone.
    thread->Release();
    return nullptr;
  }

  DWORD id_ = 0;  // 0 until the thread runs
  // Only stored and reported back; the host thread's scheduling is not changed.
  int priority_ = THREAD_PRIORITY_NORMAL;

 private:
  LPTHREAD_START_ROUTINE start_;
  LPVOID parameter_;
  bool finished_ = false;
  DWORD exit_code_ = 0;
};

class EventObject : public WinceKernelObject {
 public:
  EventObject(bool manual_reset, bool signaled) : manual_reset_(manual_reset), signaled_(signaled) {}
  bool SignaledLocked() const override { return signaled_; }
  // The wait calls this under the same hold of the mutex as SignaledLocked, so one set of an
  // auto-reset event can satisfy only one waiter.
  void ConsumeLocked() override {
    if (!manual_reset_) signaled_ = false;
  }
  void SetLocked(bool signaled) { signaled_ = signaled; }

 private:
  const bool manual_reset_;
  bool signaled_;
};

// Runs change on the object behind handle when it is a T, under the lock.
template <typename T, typename Change>
bool WithObject(HANDLE handle, Change change) {
  // The lookup locks the mutex itself and returns a reference, which keeps the object alive until
  // the lock is taken again for the change. The mutex is not recursive, so change must not call
  // anything that locks it.
  WinceKernelObject* object = WinceRefKernelObject(handle);
  T* typed = dynamic_cast<T*>(object);
  if (typed != nullptr) {
    std::lock_guard<std::mutex> lock(WinceKernelMutex());
    change(typed);
  }
  if (object != nullptr) object->Release();
  // Covers both an unknown handle and a live one of another type, such as an event passed to
  // SetThreadPriority.
  if (typed == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return typed != nullptr;
}

// See WinceListenToClock.
void WakeOnClockChange(void*) {
  { std::lock_guard<std::mutex> lock(WinceKernelMutex()); }
  // The empty locked section above makes this wait until a waiter that has just read the old clock
  // is really asleep; otherwise the wake-up could fall between its check and its sleep and be
  // lost.
  WinceKernelCondition().notify_all();
}

// Waits with the kernel mutex held until ready() holds or the device clock
// reaches due_us; answers ready().
template <typename Ready>
bool WaitUntilLocked(std::unique_lock<std::mutex>& lock, int64_t due_us, Ready ready) {
  // A ready() that answers true may already have consumed an event, so it is never asked again
  // after a success.
  if (ready()) return true;
  WinceListenToClock();
  TimedWait wait{due_us, g_timed_waits};
  g_timed_waits = &wait;
  bool done = false;
  for (;;) {
    // Asked before the clock, so an object signalled by the due time wins over the time-out.
    if (ready()) {
      done = true;
      break;
    }
    // Worked out afresh each round, since the device clock may stand still or jump while the host
    // sleeps.
    int64_t left_us = wait.due_us - WinceClockTickMicros();
    if (left_us <= 0) break;
    // Releases the mutex while asleep and counts host time: with 5000 ms left it sleeps at most 20
    // ms, with 3 ms left at most 3.
    WinceKernelCondition().wait_for(lock, std::min<std::chrono::microseconds>(std::chrono::microseconds(left_us),
                                                                             kClockPoll));
  }
  // Searches from the head because other waits may have been linked or removed while the mutex was
  // released. The entry must be out before this stack frame ends.
  TimedWait** link = &g_timed_waits;
  while (*link != &wait) link = &(*link)->next;
  *link = wait.next;
  return done;
}

// The same for a time-out of milliseconds from now (INFINITE: none).
template <typename Ready>
bool WaitLocked(std::unique_lock<std::mutex>& lock, DWORD milliseconds, Ready ready) {
  if (ready()) return true;
  if (milliseconds == 0) return false;
  // Such a wait needs no clock and is never listed, so WinceClockNextWaitMicros does not see it.
  if (milliseconds == INFINITE) {
    WinceKernelCondition().wait(lock, ready);
    return true;
  }
  // Widened before the multiplication: 5,000,000 ms are 5,000,000,000 us, more than 32 bits hold.
  return WaitUntilLocked(lock, WinceClockTickMicros() + static_cast<int64_t>(milliseconds) * 1000, ready);
}

// The host mutex lives inside the caller's own structure, so nothing is allocated; the assertions
// stop the build where it would not fit.
pthread_mutex_t* HostMutex(LPCRITICAL_SECTION section) {
  static_assert(sizeof(pthread_mutex_t) <= sizeof(section->opaque), "CRITICAL_SECTION too small");
  static_assert(alignof(pthread_mutex_t) <= alignof(CRITICAL_SECTION), "CRITICAL_SECTION misaligned");
  return reinterpret_cast<pthread_mutex_t*>(section->opaque);
}

}  // namespace

std::mutex& WinceKernelMutex() { return *g_kernel_mutex; }
std::condition_variable& WinceKernelCondition() { return *g_kernel_condition; }

void WinceListenToClock() {
  // A function-local static is initialised once even when threads race, so the listener is
  // registered a single time.
  static const int listener = WinceClockAddListener(&WakeOnClockChange, nullptr);
  (void)listener;
}

// Answers -1 when no wait lies ahead. Due times already reached are skipped: at 1,000,000 with
// waits due at 900,000, 2,500,000 and 4,000,000 the answer is 2,500,000.
int64_t WinceClockNextWaitMicros() {
  std::lock_guard<std::mutex> lock(WinceKernelMutex());
  int64_t now = WinceClockTickMicros();
  int64_t next = -1;
  for (TimedWait* w = g_timed_waits; w != nullptr; w = w->next) {
    if (w->due_us > now && (next < 0 || w->due_us < next)) next = w->due_us;
  }
  return next;
}

bool WinceClockAdvanceToNextWait() {
  int64_t next = WinceClockNextWaitMicros();
  if (next < 0) return false;
  int64_t left_us = next - WinceClockTickMicros();
  // Rounds up to whole milliseconds: 1500 us become 2 ms. Rounding down would stop short of the
  // due time and leave the wait asleep.
  if (left_us > 0) WinceClockAdvance((left_us + 999) / 1000);
  return true;
}

int WinceRunningThreads() {
  std::lock_guard<std::mutex> lock(WinceKernelMutex());
  return g_running_threads;
}

HANDLE WinceNewKernelHandle(WinceKernelObject* object) {
  // The object's address: unique while it lives, and never equal to a handle
  // of another kind that is a live allocation too.
  HANDLE handle = static_cast<HANDLE>(object);
  std::lock_guard<std::mutex> lock(WinceKernelMutex());
  (*g_handles)[handle] = object;
  return handle;
}

WinceKernelObject* WinceRefKernelObject(HANDLE handle) {
  std::lock_guard<std::mutex> lock(WinceKernelMutex());
  auto it = g_handles->find(handle);
  if (it == g_handles->end()) return nullptr;
  // Taken while the table is still locked, so a concurrent close cannot drop the last reference in
  // between. The caller must Release it.
  it->second->AddRef();
  return it->second;
}

bool WinceCloseKernelHandle(HANDLE handle) {
  WinceKernelObject* object = nullptr;
  {
    std::lock_guard<std::mutex> lock(WinceKernelMutex());
    auto it = g_handles->find(handle);
    if (it == g_handles->end()) return false;
    object = it->second;
    // Of two threads closing the same handle only one finds the entry, so the table's reference is
    // released once. The Release itself comes after the lock is dropped.
    g_handles->erase(it);
  }
  object->Release();
  return true;
}

extern "C" HANDLE CreateThread(LPSECURITY_ATTRIBUTES, DWORD, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                               DWORD flags, LPDWORD thread_id) {
  if (DWORD e = WinceFaultHit("CreateThread")) {
    SetLastError(e);
    return nullptr;
  }
  if (start == nullptr || flags != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* thread = new ThreadObject(start, parameter);
  thread->AddRef();  // the running thread's own reference
  {
    std::lock_guard<std::mutex> lock(WinceKernelMutex());
    // Counted before the thread exists: a very short one could otherwise lower the count before it
    // was raised.
    ++g_running_threads;
  }
  pthread_t host;
  if (pthread_create(&host, nullptr, &ThreadObject::Main, thread) != 0) {
    {
      std::lock_guard<std::mutex> lock(WinceKernelMutex());
      --g_running_threads;
    }
    // The thread never started and no handle was given out, so nobody else knows the object and it
    // can be deleted despite its references.
    delete thread;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  pthread_detach(host);
  HANDLE handle = WinceNewKernelHandle(thread);
  if (thread_id != nullptr) {
    std::unique_lock<std::mutex> lock(WinceKernelMutex());
    // Main stores the id and then notifies. The handle's reference keeps the object alive here
    // even if the thread has already ended.
    WinceKernelCondition().wait(lock, [thread] { return thread->id_ != 0; });
    *thread_id = thread->id_;
  }
  return handle;
}

extern "C" DWORD GetCurrentThreadId() {
  thread_local DWORD id = static_cast<DWORD>(gettid());
  return id;
}

extern "C" BOOL SetThreadPriority(HANDLE thread, int priority) {
  // A smaller number means a higher priority here, so TIME_CRITICAL is the lower bound.
  if (priority < THREAD_PRIORITY_TIME_CRITICAL || priority > THREAD_PRIORITY_IDLE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return WithObject<ThreadObject>(thread, [priority](ThreadObject* t) { t->priority_ = priority; });
}

extern "C" int GetThreadPriority(HANDLE thread) {
  int priority = THREAD_PRIORITY_ERROR_RETURN;
  WithObject<ThreadObject>(thread, [&priority](ThreadObject* t) { priority = t->priority_; });
  return priority;
}

extern "C" HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manual_reset, BOOL initial_state, LPCWSTR name) {
  if (DWORD e = WinceFaultHit("CreateEventW")) {
    SetLastError(e);
    return nullptr;
  }
  if (name != nullptr) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  return WinceNewKernelHandle(new EventObject(manual_reset != FALSE, initial_state != FALSE));
}

extern "C" BOOL SetEvent(HANDLE event) {
  bool ok = WithObject<EventObject>(event, [](EventObject* e) { e->SetLocked(true); });
  if (ok) WinceKernelCondition().notify_all();
  return ok ? TRUE : FALSE;
}

extern "C" BOOL ResetEvent(HANDLE event) {
  // Needs no wake-up, as clearing an event cannot make a wait ready.
  return WithObject<EventObject>(event, [](EventObject* e) { e->SetLocked(false); }) ? TRUE : FALSE;
}

extern "C" DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all,
                                        DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr || wait_all) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<WinceKernelObject*> objects;
  for (DWORD i = 0; i < count; ++i) {
    // Holds a reference to each object for the whole wait, so another thread may close a handle
    // meanwhile. The loop stops at the first unknown handle, and those taken so far are released
    // at the end.
    WinceKernelObject* object = WinceRefKernelObject(handles[i]);
    if (object == nullptr) break;
    objects.push_back(object);
  }
  DWORD result = WAIT_TIMEOUT;
  if (objects.size() != count) {
    SetLastError(ERROR_INVALID_HANDLE);
    result = WAIT_FAILED;
  } else {
    std::unique_lock<std::mutex> lock(WinceKernelMutex());
    WaitLocked(lock, milliseconds, [&] {
      // The lowest signalled index wins, and only that object is consumed; later auto-reset events
      // keep their state.
      for (DWORD i = 0; i < count; ++i) {
        if (objects[i]->SignaledLocked()) {
          objects[i]->ConsumeLocked();
          result = WAIT_OBJECT_0 + i;
          return true;
        }
      }
      return false;
    });
  }
  for (WinceKernelObject* object : objects) object->Release();
  return result;
}

extern "C" DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

extern "C" void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  std::unique_lock<std::mutex> lock(WinceKernelMutex());
  // Never ready, so only the clock ends it; with INFINITE it does not return.
  WaitLocked(lock, milliseconds, [] { return false; });
}

// Takes an absolute tick time; one already reached returns without sleeping.
void WinceSleepUntil(int64_t due_us) {
  std::unique_lock<std::mutex> lock(WinceKernelMutex());
  WaitUntilLocked(lock, due_us, [] { return false; });
}

extern "C" void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  // Lets the owning thread enter again; it must leave as often as it entered before others get in.
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(HostMutex(section), &attributes);
  pthread_mutexattr_destroy(&attributes);
}

extern "C" void DeleteCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_destroy(HostMutex(section)); }
extern "C" void EnterCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_lock(HostMutex(section)); }
extern "C" void LeaveCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_unlock(HostMutex(section)); }
