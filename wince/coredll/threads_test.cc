// Threads, events, waits, critical sections and CloseHandle.
#include <doctest/doctest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "testing/child_process.h"
#include "testing/test_device.h"
#include "wince/coredll/closehandle.h"
#include "wince/coredll/window_test_support.h"
#include "windows.h"
#include "wince_device.h"

namespace {

// Keeps a thread alive until the test sets the gate, so its running state can be examined without
// timing.
DWORD WINAPI WaitForGate(LPVOID gate) {
  WaitForSingleObject(static_cast<HANDLE>(gate), INFINITE);
  return 0;
}

// Shared by the waiting threads and the test, hence the atomic counter; it must outlive the
// threads.
struct AutoWaiters {
  HANDLE event;
  std::atomic<int> woken{0};
};

DWORD WINAPI WaitOnce(LPVOID context) {
  auto* waiters = static_cast<AutoWaiters*>(context);
  if (WaitForSingleObject(waiters->event, INFINITE) == WAIT_OBJECT_0) ++waiters->woken;
  return 0;
}

// Differs from the answers the tests expect of a wait, so it shows that the thread is still
// waiting.
constexpr DWORD kPending = 0xDEADu;

// A thread that waits timeout ms on event (Sleep when event is null) and
// records what the wait answered.
struct TimedWaiter {
  TimedWaiter(HANDLE wait_event, DWORD wait_timeout) : event(wait_event), timeout(wait_timeout) {
    // Started in the constructor's body, when event, timeout and result are already initialised.
    // Run must not read the thread member, which is assigned only after CreateThread returns.
    thread = CreateThread(nullptr, 0, &Run, this, 0, nullptr);
  }
  // The thread writes into this object, so it has to end first. With a frozen clock the test must
  // let the wait finish, or this blocks forever.
  ~TimedWaiter() {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  static DWORD WINAPI Run(LPVOID self) {
    auto* waiter = static_cast<TimedWaiter*>(self);
    if (waiter->event == nullptr) {
      Sleep(waiter->timeout);
      // Sleep returns nothing; recording a time-out lets both kinds of waiter be checked alike.
      waiter->result = WAIT_TIMEOUT;
    } else {
      waiter->result = WaitForSingleObject(waiter->event, waiter->timeout);
    }
    return 0;
  }
  // True once the wait has begun and is due ms ahead of the device clock.
  static bool DueIn(int64_t ms) { return WinceClockNextWaitMicros() - WinceClockTickMicros() == ms * 1000; }

  HANDLE event;
  DWORD timeout;
  std::atomic<DWORD> result{kPending};
  HANDLE thread = nullptr;
};

// Measures real time on the host, independent of the device clock the tests freeze and move.
int64_t HostMillisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST_CASE("with the device clock frozen, a timed wait ends when the clock passes its due time, not before") {
  TestDevice device("clock.frozen = 1\n");
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  struct Case {
    const char* what;
    HANDLE event;
    DWORD timeout;
  };
  const Case cases[] = {{"Sleep(1000)", nullptr, 1000}, {"a 5000 ms wait on an event nobody sets", event, 5000}};
  for (const Case& c : cases) {
    CAPTURE(c.what);
    TimedWaiter waiter(c.event, c.timeout);
    // The wait must be listed before the clock moves; a thread that started later would count its
    // time-out from the moved clock.
    REQUIRE(EventuallyInHostTime([&] { return TimedWaiter::DueIn(c.timeout); }));
    // Stops 1 ms short: for the 5000 ms case 4999 pass and the wait must still be pending. The
    // single millisecond below then reaches the due time exactly.
    WinceClockAdvance(c.timeout - 1);
    CHECK(TimedWaiter::DueIn(1));
    CHECK(waiter.result == kPending);
    WinceClockAdvance(1);
    CHECK(EventuallyInHostTime([&] { return waiter.result == WAIT_TIMEOUT; }));
    // No wait lies ahead any more, so the next case starts from an empty list.
    CHECK(WinceClockNextWaitMicros() == -1);
  }
  CloseHandle(event);
}

TEST_CASE("with the device clock frozen, a timed wait still ends at once when its object is signalled") {
  TestDevice device("clock.frozen = 1\n");
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  TimedWaiter waiter(event, 5000);
  REQUIRE(EventuallyInHostTime([] { return TimedWaiter::DueIn(5000); }));
  // The clock is not moved at all, so only the event can end this wait.
  SetEvent(event);
  CHECK(EventuallyInHostTime([&] { return waiter.result == WAIT_OBJECT_0; }));
  CloseHandle(event);
}

TEST_CASE("a wait sees the device clock moved by another process of the device") {
  TestDevice device("clock.frozen = 1\n");
  std::string ready = device.HostPath("sleep-ready");
  std::atomic<bool> child_done{false};
  // The helper touches nothing of the stand-in before the child is waiting,
  // so the fork copies no lock it holds; it moves the clock until the child
  // has slept its 3000 ms of device time.
  std::thread mover([&] {
    // Polls for at most 2000 times 5 ms, about 10 seconds, so a child that never starts cannot
    // hang the test.
    for (int i = 0; i < 2000 && access(ready.c_str(), F_OK) != 0; ++i) usleep(5000);
    // Each round moves the device by one second, so three rounds cover the child's sleep in
    // roughly 30 ms of host time.
    for (int i = 0; i < 2000 && !child_done; ++i) {
      WinceClockAdvance(1000);
      usleep(10000);
    }
  });
  auto start = std::chrono::steady_clock::now();
  ChildResult child = RunInChild([ready] {
    int64_t before = WinceClockTickMicros();
    // The temporary stream is closed at the end of this statement, so the file exists before the
    // sleep begins. The clock was read earlier and thus includes every move the file sets off.
    std::ofstream(ready) << "1";
    Sleep(3000);
    // Leaves the child at once without running the test program's exit handlers; the code tells
    // the parent whether enough device time passed.
    _exit(WinceClockTickMicros() - before >= 3000 * 1000 ? 0 : 3);
  });
  // Set before the join, since the mover would otherwise run through all its remaining rounds.
  child_done = true;
  mover.join();
  CHECK(child.exited);
  CHECK(child.exit_code == 0);
  // Less than the 3000 ms slept, so the sleep must have followed the moved clock and not real
  // time.
  CHECK(HostMillisSince(start) < 2500);
}

TEST_CASE("advancing to the next wait moves the clock to the earliest due time still ahead") {
  TestDevice device("clock.frozen = 1\n");
  // With nobody waiting there is no due time to go to.
  CHECK_FALSE(WinceClockAdvanceToNextWait());
  int64_t start = WinceClockTickMicros();
  TimedWaiter later(nullptr, 4000);
  REQUIRE(EventuallyInHostTime([] { return TimedWaiter::DueIn(4000); }));
  TimedWaiter sooner(nullptr, 1500);
  // The earliest wait was 4000 ms away until now, so 1500 proves that the second one is listed as
  // well.
  REQUIRE(EventuallyInHostTime([] { return TimedWaiter::DueIn(1500); }));
  CHECK(WinceClockAdvanceToNextWait());
  CHECK(WinceClockTickMicros() - start == 1500 * 1000);
  CHECK(EventuallyInHostTime([&] { return sooner.result == WAIT_TIMEOUT; }));
  CHECK(later.result == kPending);
  // Goes the remaining 2500 ms. The first wait is not chosen again even if its thread has not
  // unlinked it yet, because its due time is no longer ahead.
  CHECK(WinceClockAdvanceToNextWait());
  CHECK(WinceClockTickMicros() - start == 4000 * 1000);
  CHECK(EventuallyInHostTime([&] { return later.result == WAIT_TIMEOUT; }));
}

TEST_CASE("with the device clock running free, Sleep and timed waits take real time") {
  TestDevice device;
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  auto start = std::chrono::steady_clock::now();
  Sleep(30);
  CHECK(HostMillisSince(start) >= 30);
  start = std::chrono::steady_clock::now();
  CHECK(WaitForSingleObject(event, 30) == WAIT_TIMEOUT);
  CHECK(HostMillisSince(start) >= 30);
  CloseHandle(event);
}

TEST_CASE("a started thread counts as running until its start routine returns") {
  TestDevice device;
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Compared as a difference, so the test does not depend on the count being zero at its start.
  const int before = WinceRunningThreads();
  HANDLE thread = CreateThread(nullptr, 0, &WaitForGate, gate, 0, nullptr);
  // Holds without waiting for the thread, because CreateThread counts it before starting it.
  CHECK(WinceRunningThreads() == before + 1);
  SetEvent(gate);
  REQUIRE(WaitForSingleObject(thread, INFINITE) == WAIT_OBJECT_0);
  CHECK(WinceRunningThreads() == before);
  CloseHandle(thread);
  CloseHandle(gate);
}

TEST_CASE("a thread handle is signalled when the thread ends") {
  TestDevice device;
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  REQUIRE(gate != nullptr);
  HANDLE thread = CreateThread(nullptr, 0, &WaitForGate, gate, 0, nullptr);
  REQUIRE(thread != nullptr);
  CHECK(WaitForSingleObject(thread, 0) == WAIT_TIMEOUT);
  CHECK(SetEvent(gate));
  CHECK(WaitForSingleObject(thread, 5000) == WAIT_OBJECT_0);
  CHECK(WaitForSingleObject(thread, 0) == WAIT_OBJECT_0);  // stays signalled
  CHECK(CloseHandle(thread));
  CHECK(CloseHandle(gate));
}

TEST_CASE("the new thread's id is the one it sees itself") {
  TestDevice device;
  // Static, because a lambda turned into a thread routine can capture nothing.
  static DWORD seen = 0;
  DWORD id = 0;
  HANDLE thread = CreateThread(
      nullptr, 0, [](LPVOID) -> DWORD {
        seen = GetCurrentThreadId();
        return 0;
      },
      nullptr, 0, &id);
  REQUIRE(thread != nullptr);
  REQUIRE(WaitForSingleObject(thread, 5000) == WAIT_OBJECT_0);
  // CreateThread does not return before the id is known, and the wait above makes sure that seen
  // has been written.
  CHECK(id == seen);
  CHECK(id != GetCurrentThreadId());
  CloseHandle(thread);
}

TEST_CASE("wait-any answers the first signalled object in the array") {
  TestDevice device;
  HANDLE events[3];
  // Manual-reset, so a successful wait does not clear an event and the later answers depend only
  // on the sets and resets made here.
  for (HANDLE& e : events) e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CHECK(WaitForMultipleObjects(3, events, FALSE, 0) == WAIT_TIMEOUT);
  CHECK(WaitForMultipleObjects(3, events, FALSE, 20) == WAIT_TIMEOUT);  // real time passes
  SetEvent(events[2]);
  CHECK(WaitForMultipleObjects(3, events, FALSE, 0) == WAIT_OBJECT_0 + 2);
  SetEvent(events[1]);
  // Events 1 and 2 are both set now: the lower index wins, whichever was set first.
  CHECK(WaitForMultipleObjects(3, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1);
  CHECK(ResetEvent(events[1]));
  CHECK(WaitForMultipleObjects(3, events, FALSE, 0) == WAIT_OBJECT_0 + 2);
  for (HANDLE e : events) CloseHandle(e);
}

TEST_CASE("waits refuse what the device refuses") {
  TestDevice device;
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE pair[2] = {event, event};
  // The event is signalled, so only the wait-all flag can be the reason for the failure.
  CHECK(WaitForMultipleObjects(2, pair, TRUE, 0) == WAIT_FAILED);  // wait-all
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
  CHECK(WaitForMultipleObjects(0, pair, FALSE, 0) == WAIT_FAILED);
  HANDLE with_bad[2] = {event, reinterpret_cast<HANDLE>(0x1234)};
  // Fails although the first event is signalled: all handles are looked up before any state is
  // examined.
  CHECK(WaitForMultipleObjects(2, with_bad, FALSE, 0) == WAIT_FAILED);
  CHECK(GetLastError() == ERROR_INVALID_HANDLE);
  CloseHandle(event);
  CHECK(WaitForSingleObject(event, 0) == WAIT_FAILED);  // closed
  CHECK(SetEvent(event) == FALSE);
  CHECK(GetLastError() == ERROR_INVALID_HANDLE);
}

TEST_CASE("an auto-reset event wakes one waiter per set and a manual one wakes all and stays set") {
  TestDevice device;
  AutoWaiters waiters;
  waiters.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE threads[2];
  for (HANDLE& t : threads) t = CreateThread(nullptr, 0, &WaitOnce, &waiters, 0, nullptr);
  CHECK(SetEvent(waiters.event));
  CHECK(EventuallyInHostTime([&] { return waiters.woken == 1; }));
  // A zero time-out only polls; the set was consumed by the woken thread and the other one stays
  // blocked.
  CHECK(WaitForSingleObject(waiters.event, 0) == WAIT_TIMEOUT);  // taken by the one waiter
  CHECK(waiters.woken == 1);
  CHECK(SetEvent(waiters.event));
  CHECK(WaitForMultipleObjects(1, &threads[0], FALSE, 5000) == WAIT_OBJECT_0);
  CHECK(WaitForSingleObject(threads[1], 5000) == WAIT_OBJECT_0);
  CHECK(waiters.woken == 2);

  HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Both old threads have ended by now, so their slots can be reused for waiters on the manual
  // event.
  for (HANDLE& t : threads) {
    CloseHandle(t);
    t = CreateThread(nullptr, 0, &WaitForGate, manual, 0, nullptr);
  }
  // May come before the new threads start to wait; the event stays set, so latecomers pass too.
  SetEvent(manual);
  for (HANDLE t : threads) CHECK(WaitForSingleObject(t, 5000) == WAIT_OBJECT_0);
  CHECK(WaitForSingleObject(manual, 0) == WAIT_OBJECT_0);
  for (HANDLE t : threads) CloseHandle(t);
  CloseHandle(manual);
  CloseHandle(waiters.event);
}

TEST_CASE("an event can start signalled") {
  TestDevice device;
  HANDLE event = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  CHECK(WaitForSingleObject(event, 0) == WAIT_OBJECT_0);
  // The initial state counts as one set, and the first wait has used it up.
  CHECK(WaitForSingleObject(event, 0) == WAIT_TIMEOUT);
  CloseHandle(event);
  CHECK(CreateEventW(nullptr, FALSE, FALSE, u"SYSTEM/Named") == nullptr);
  CHECK(GetLastError() == ERROR_NOT_SUPPORTED);
}

TEST_CASE("a critical section is recursive and excludes other threads") {
  TestDevice device;
  static CRITICAL_SECTION section;
  static int counter = 0;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  // Would block forever if the section were not recursive. The two leaves that follow are both
  // needed, or the threads below could never enter.
  EnterCriticalSection(&section);
  LeaveCriticalSection(&section);
  LeaveCriticalSection(&section);
  auto body = [](LPVOID) -> DWORD {
    for (int i = 0; i < 10000; ++i) {
      EnterCriticalSection(&section);
      ++counter;
      LeaveCriticalSection(&section);
    }
    return 0;
  };
  HANDLE threads[2];
  for (HANDLE& t : threads) t = CreateThread(nullptr, 0, body, nullptr, 0, nullptr);
  for (HANDLE t : threads) CHECK(WaitForSingleObject(t, 10000) == WAIT_OBJECT_0);
  for (HANDLE t : threads) CloseHandle(t);
  // Two threads with 10000 steps each; an increment lost to missing exclusion would make the sum
  // smaller.
  CHECK(counter == 20000);
  DeleteCriticalSection(&section);
}

TEST_CASE("thread priorities are kept per thread and checked") {
  TestDevice device;
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, &WaitForGate, gate, 0, nullptr);
  CHECK(GetThreadPriority(thread) == THREAD_PRIORITY_NORMAL);
  CHECK(SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL));
  CHECK(GetThreadPriority(thread) == THREAD_PRIORITY_BELOW_NORMAL);
  CHECK(SetThreadPriority(thread, 8) == FALSE);
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
  // A live handle, but of an event, so the type check refuses it.
  CHECK(SetThreadPriority(gate, THREAD_PRIORITY_HIGHEST) == FALSE);  // not a thread
  CHECK(GetLastError() == ERROR_INVALID_HANDLE);
  CHECK(GetThreadPriority(gate) == THREAD_PRIORITY_ERROR_RETURN);
  SetEvent(gate);
  WaitForSingleObject(thread, 5000);
  CloseHandle(thread);
  CloseHandle(gate);
}

TEST_CASE("thread and event creation ask the fault table") {
  TestDevice device;
  WinceFaultArm("CreateThread", 1, ERROR_NOT_ENOUGH_MEMORY, false);
  // The null gate does no harm because the fault refuses the call before a thread exists.
  CHECK(CreateThread(nullptr, 0, &WaitForGate, nullptr, 0, nullptr) == nullptr);
  CHECK(GetLastError() == ERROR_NOT_ENOUGH_MEMORY);
  WinceFaultArm("CreateEventW", 1, ERROR_NO_SYSTEM_RESOURCES, false);
  CHECK(CreateEventW(nullptr, TRUE, FALSE, nullptr) == nullptr);
  CHECK(GetLastError() == ERROR_NO_SYSTEM_RESOURCES);
  // The fault is spent, so this refusal comes from the non-zero flags.
  CHECK(CreateThread(nullptr, 0, &WaitForGate, nullptr, 4 /* suspended */, nullptr) == nullptr);
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
}

TEST_CASE("CloseHandle hands other handle kinds to the registered closers") {
  TestDevice device;
  // An invented value that is never dereferenced; static so that the lambda below can use it
  // without a capture.
  static HANDLE const kForeign = reinterpret_cast<HANDLE>(0x5a5a0);
  static int closed = 0;
  WinceAddHandleCloser([](HANDLE handle, BOOL* result) {
    // False leaves the handle to others; true means it was dealt with and the result is set.
    if (handle != kForeign) return false;
    ++closed;
    *result = TRUE;
    return true;
  });
  CHECK(CloseHandle(kForeign));
  CHECK(closed == 1);
  CHECK(CloseHandle(reinterpret_cast<HANDLE>(0x777)) == FALSE);
  CHECK(GetLastError() == ERROR_INVALID_HANDLE);
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CHECK(CloseHandle(event));
  // The first close removed the table entry, so the same value is now unknown.
  CHECK(CloseHandle(event) == FALSE);  // only once
  CHECK(closed == 1);
}
