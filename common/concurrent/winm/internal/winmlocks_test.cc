// Mutex, HandleArray and ConditionVariable with real threads: exclusion,
// recursion, waking one or all waiters, and no lost or left-over wake-ups.
#include <doctest/doctest.h>

#include <functional>
#include <memory>
#include <vector>

#include "common/base/public/scopedptr.h"
#include "common/concurrent/winm/internal/thread_test_support.h"
#include "common/concurrent/winm/public/winmlocks.h"
#include "common/concurrent/winm/public/winmthreadimpl.h"
#include "testing/test_device.h"

namespace {

// Threads that wait on one condition variable until released, counting their
// wake-ups under the lock.
struct Waiters {
  ScopedPtr<Mutex> lock{NewMutex()};
  ConditionVariable condition;
  int ready = 0;      // threads inside Wait (guarded by lock)
  int permits = 0;    // how many may leave (guarded by lock)
  int woken = 0;      // returns from Wait (guarded by lock)
  std::vector<std::unique_ptr<FunctionRunnable>> bodies;
  std::vector<std::unique_ptr<WinmThreadImpl>> threads;

  void Start(int n) {
    for (int i = 0; i < n; ++i) {
      bodies.push_back(std::make_unique<FunctionRunnable>([this](int32_t) {
        lock->Lock();
        ++ready;
        while (permits == 0) {
          condition.Wait(lock.Get());
          ++woken;
        }
        --permits;
        --ready;
        lock->Unlock();
      }));
      threads.push_back(std::make_unique<WinmThreadImpl>(bodies.back().get(), 0));
      REQUIRE(threads.back()->Start());
    }
  }
  // Holds the lock once every started thread is counted inside Wait.
  void LockWhenAllWaiting(int n) {
    for (int i = 0; i < 2000; ++i) {
      lock->Lock();
      if (ready == n) return;
      lock->Unlock();
      Sleep(5);
    }
    FAIL("the waiters did not all reach Wait");
  }
  void JoinAll() {
    for (auto& t : threads) t->Join();
  }
  // Starts n waiters; once all are counted, gives n permits and calls
  // release with the lock held; joins them and answers the wake-ups.
  int WakeUpsAfter(int n, const std::function<void(ConditionVariable*)>& release) {
    Start(n);
    LockWhenAllWaiting(n);
    permits = n;
    release(&condition);
    lock->Unlock();
    JoinAll();
    return woken;
  }
};

// True when Wait on the calling thread returns only for the Signal of a
// helper that runs once the caller is waiting, so nothing was left set.
bool WaitReturnsOnlyForNextSignal(Mutex* lock, ConditionVariable* condition) {
  bool signalled = false;
  FunctionRunnable body([&](int32_t) {
    lock->Lock();
    signalled = true;
    condition->Signal();
    lock->Unlock();
  });
  WinmThreadImpl helper(&body, 0);
  lock->Lock();
  REQUIRE(helper.Start());
  condition->Wait(lock);
  bool answer = signalled;
  lock->Unlock();
  helper.Join();
  return answer;
}

}  // namespace

TEST_CASE("a mutex excludes other threads and may be taken again by its holder") {
  TestDevice device;
  ScopedPtr<Mutex> lock(NewMutex());
  int counter = 0;
  FunctionRunnable body([&](int32_t) {
    for (int i = 0; i < 10000; ++i) {
      lock->Lock();
      lock->Lock();
      ++counter;
      lock->Unlock();
      lock->Unlock();
    }
  });
  WinmThreadImpl a(&body, 0);
  WinmThreadImpl b(&body, 0);
  REQUIRE(a.Start());
  REQUIRE(b.Start());
  a.Join();
  b.Join();
  CHECK(counter == 20000);
}

TEST_CASE("a handle array hands its handles to WaitForMultipleObjects in order") {
  TestDevice device;
  WinmEvent first(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  WinmEvent second(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  HandleArray handles;
  handles.Add(first.handle());
  handles.Add(second.handle());
  CHECK(handles.count() == 2);
  SetEvent(second.handle());
  CHECK(WaitForMultipleObjects(handles.count(), handles.handles(), FALSE, 0) == WAIT_OBJECT_0 + 1);
  ResetEvent(second.handle());
  CHECK(WaitForMultipleObjects(handles.count(), handles.handles(), FALSE, 0) == WAIT_TIMEOUT);
}

TEST_CASE("a broadcast wakes both waiters and leaves nothing set") {
  TestDevice device;
  Waiters w;
  CHECK(w.WakeUpsAfter(2, [](ConditionVariable* c) { c->Broadcast(); }) == 2);
  CHECK(WaitReturnsOnlyForNextSignal(w.lock.Get(), &w.condition));
}

TEST_CASE("two signals given before the waiters block wake both") {
  TestDevice device;
  for (int round = 0; round < 20; ++round) {
    CAPTURE(round);
    Waiters w;
    CHECK(w.WakeUpsAfter(2, [](ConditionVariable* c) {
      c->Signal();
      c->Signal();
    }) == 2);
  }
}

TEST_CASE("a signal wakes one waiter of two") {
  TestDevice device;
  Waiters w;
  w.Start(2);
  w.LockWhenAllWaiting(2);
  w.permits = 1;
  w.condition.Signal();
  w.lock->Unlock();
  REQUIRE(EventuallyInHostTime([&] {
    w.lock->Lock();
    bool one_left = w.ready == 1;
    w.lock->Unlock();
    return one_left;
  }));
  w.lock->Lock();
  CHECK(w.woken == 1);
  w.permits = 1;
  w.condition.Signal();
  w.lock->Unlock();
  w.JoinAll();
  CHECK(w.woken == 2);
}

TEST_CASE("a signal racing a broadcast wakes the waiter once and leaves nothing set") {
  TestDevice device;
  for (int round = 0; round < 20; ++round) {
    CAPTURE(round);
    Waiters w;
    CHECK(w.WakeUpsAfter(1, [](ConditionVariable* c) {
      c->Signal();
      c->Broadcast();
    }) == 1);
    CHECK(WaitReturnsOnlyForNextSignal(w.lock.Get(), &w.condition));
  }
}

TEST_CASE("a signal or broadcast without a waiter is lost") {
  TestDevice device;
  ScopedPtr<Mutex> lock(NewMutex());
  ConditionVariable condition;
  condition.Signal();
  condition.Broadcast();
  CHECK(WaitReturnsOnlyForNextSignal(lock.Get(), &condition));
}
