// WinmThreadImpl: start, run, join and restart, the running test, priorities,
// creation failure and misuse.
#include <doctest/doctest.h>

#include <atomic>

#include "common/base/internal/fatal_test_helper.h"
#include "common/concurrent/winm/internal/thread_test_support.h"
#include "common/concurrent/winm/public/winmthreadimpl.h"
#include "testing/test_device.h"
#include "wince_device.h"

// Exercises the life of a worker thread with real threads: start, poll, join, restart, priorities,
// failed creation and misuse. Bodies that must stay alive block on an event that the test sets
// later, and results cross threads through atomics. Waits for a state change are bounded, so a
// thread that never gets there fails a check.
TEST_CASE("a thread runs its Runnable with the argument, is running until Run returns, and can start again") {
  TestDevice device;
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> seen{0};
  std::atomic<int> runs{0};
  FunctionRunnable body([&](int32_t argument) {
    seen = argument;
    WaitForSingleObject(go, INFINITE);
    ++runs;
  });
  WinmThreadImpl thread(&body, 77);
  REQUIRE(thread.Start());
  CHECK(EventuallyInHostTime([&] { return seen == 77; }));
  CHECK(thread.IsRunning());
  SetEvent(go);
  // Run has returned but Join has not been called, so this tests the poll of a live handle; the
  // check after Join takes the null handle path.
  CHECK(EventuallyInHostTime([&] { return !thread.IsRunning(); }));
  thread.Join();
  CHECK(runs == 1);
  CHECK_FALSE(thread.IsRunning());
  // The event is manual-reset and still set, so the second run passes its wait at once.
  REQUIRE(thread.Start());
  thread.Join();
  CHECK(runs == 2);
  CloseHandle(go);
}

TEST_CASE("a thread that was never started is not running") {
  TestDevice device;
  FunctionRunnable body([](int32_t) {});
  WinmThreadImpl thread(&body, 0);
  CHECK_FALSE(thread.IsRunning());
}

TEST_CASE("destroying a started thread whose Run has returned does not block") {
  TestDevice device;
  std::atomic<bool> done{false};
  FunctionRunnable body([&](int32_t) { done = true; });
  {
    WinmThreadImpl thread(&body, 0);
    REQUIRE(thread.Start());
    // Makes sure the thread has ended but leaves it unjoined, so that the destructor does the
    // join.
    CHECK(EventuallyInHostTime([&] { return !thread.IsRunning(); }));
  }
  CHECK(done);
}

TEST_CASE("priorities map to the device's thread priorities") {
  struct Case {
    int32_t priority;
    int device;
  };
  // The values 7 and -1 match no named priority and must fall back to normal.
  const Case cases[] = {{0, THREAD_PRIORITY_BELOW_NORMAL}, {1, THREAD_PRIORITY_NORMAL},
                        {2, THREAD_PRIORITY_ABOVE_NORMAL}, {3, THREAD_PRIORITY_HIGHEST},
                        {7, THREAD_PRIORITY_NORMAL},       {-1, THREAD_PRIORITY_NORMAL}};
  for (const Case& c : cases) {
    CAPTURE(c.priority);
    CHECK(WinmThreadImpl::DevicePriority(static_cast<ThreadPriority>(c.priority)) == c.device);
  }
  TestDevice device;
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  FunctionRunnable body([&](int32_t) { WaitForSingleObject(go, INFINITE); });
  WinmThreadImpl thread(&body, 0);
  REQUIRE(thread.Start());
  // The thread is held at the event, so the priority is set while it is still running.
  thread.SetPriority(kThreadPriorityHighest);
  SetEvent(go);
  thread.Join();
  CloseHandle(go);
}

TEST_CASE("a thread that cannot be created reports false and holds nothing") {
  TestDevice device;
  std::atomic<int> runs{0};
  FunctionRunnable body([&](int32_t) { ++runs; });
  WinmThreadImpl thread(&body, 0);
  WinceFaultArm("CreateThread", 1, ERROR_NOT_ENOUGH_MEMORY, false);
  CHECK_FALSE(thread.Start());
  CHECK_FALSE(thread.IsRunning());
  // The failed Start left the handle null, so the same object can be started again once creation
  // succeeds.
  REQUIRE(thread.Start());
  thread.Join();
  CHECK(runs == 1);
}

TEST_CASE("starting twice, joining or setting the priority without a thread is fatal") {
  const std::function<void(WinmThreadImpl&)> misuses[] = {
      [](WinmThreadImpl& t) {
        t.Start();
        t.Start();
      },
      [](WinmThreadImpl& t) { t.Join(); },
      [](WinmThreadImpl& t) { t.SetPriority(kThreadPriorityNormal); },
  };
  for (const auto& misuse : misuses) {
    ExpectFatal([&] {
      HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      // The event is never set, so a started thread is still inside Run when the misuse happens.
      FunctionRunnable body([&](int32_t) { WaitForSingleObject(never, INFINITE); });
      WinmThreadImpl thread(&body, 0);
      misuse(thread);
    });
  }
}
