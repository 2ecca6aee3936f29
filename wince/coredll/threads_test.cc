// Threads, events, waits, critical sections and CloseHandle.
#include <doctest/doctest.h>

#include <atomic>

#include "testing/test_device.h"
#include "wince/coredll/closehandle.h"
#include "wince/coredll/window_test_support.h"
#include "windows.h"
#include "wince_device.h"

namespace {

DWORD WINAPI WaitForGate(LPVOID gate) {
  WaitForSingleObject(static_cast<HANDLE>(gate), INFINITE);
  return 0;
}

struct AutoWaiters {
  HANDLE event;
  std::atomic<int> woken{0};
};

DWORD WINAPI WaitOnce(LPVOID context) {
  auto* waiters = static_cast<AutoWaiters*>(context);
  if (WaitForSingleObject(waiters->event, INFINITE) == WAIT_OBJECT_0) ++waiters->woken;
  return 0;
}

}  // namespace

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
  CHECK(id == seen);
  CHECK(id != GetCurrentThreadId());
  CloseHandle(thread);
}

TEST_CASE("wait-any answers the first signalled object in the array") {
  TestDevice device;
  HANDLE events[3];
  for (HANDLE& e : events) e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CHECK(WaitForMultipleObjects(3, events, FALSE, 0) == WAIT_TIMEOUT);
  CHECK(WaitForMultipleObjects(3, events, FALSE, 20) == WAIT_TIMEOUT);  // real time passes
  SetEvent(events[2]);
  CHECK(WaitForMultipleObjects(3, events, FALSE, 0) == WAIT_OBJECT_0 + 2);
  SetEvent(events[1]);
  CHECK(WaitForMultipleObjects(3, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1);
  CHECK(ResetEvent(events[1]));
  CHECK(WaitForMultipleObjects(3, events, FALSE, 0) == WAIT_OBJECT_0 + 2);
  for (HANDLE e : events) CloseHandle(e);
}

TEST_CASE("waits refuse what the device refuses") {
  TestDevice device;
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE pair[2] = {event, event};
  CHECK(WaitForMultipleObjects(2, pair, TRUE, 0) == WAIT_FAILED);  // wait-all
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
  CHECK(WaitForMultipleObjects(0, pair, FALSE, 0) == WAIT_FAILED);
  HANDLE with_bad[2] = {event, reinterpret_cast<HANDLE>(0x1234)};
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
  CHECK(Eventually([&] { return waiters.woken == 1; }));
  CHECK(WaitForSingleObject(waiters.event, 0) == WAIT_TIMEOUT);  // taken by the one waiter
  CHECK(waiters.woken == 1);
  CHECK(SetEvent(waiters.event));
  CHECK(WaitForMultipleObjects(1, &threads[0], FALSE, 5000) == WAIT_OBJECT_0);
  CHECK(WaitForSingleObject(threads[1], 5000) == WAIT_OBJECT_0);
  CHECK(waiters.woken == 2);

  HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  for (HANDLE& t : threads) {
    CloseHandle(t);
    t = CreateThread(nullptr, 0, &WaitForGate, manual, 0, nullptr);
  }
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
  CHECK(CreateThread(nullptr, 0, &WaitForGate, nullptr, 0, nullptr) == nullptr);
  CHECK(GetLastError() == ERROR_NOT_ENOUGH_MEMORY);
  WinceFaultArm("CreateEventW", 1, ERROR_NO_SYSTEM_RESOURCES, false);
  CHECK(CreateEventW(nullptr, TRUE, FALSE, nullptr) == nullptr);
  CHECK(GetLastError() == ERROR_NO_SYSTEM_RESOURCES);
  CHECK(CreateThread(nullptr, 0, &WaitForGate, nullptr, 4 /* suspended */, nullptr) == nullptr);
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
}

TEST_CASE("CloseHandle hands other handle kinds to the registered closers") {
  TestDevice device;
  static HANDLE const kForeign = reinterpret_cast<HANDLE>(0x5a5a0);
  static int closed = 0;
  WinceAddHandleCloser([](HANDLE handle, BOOL* result) {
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
  CHECK(CloseHandle(event) == FALSE);  // only once
  CHECK(closed == 1);
}
