// WinmTimerFactory: repeating and one-shot timers on the device clock,
// listeners that cancel or delete their timers, refused and stray timers.
#include <doctest/doctest.h>

#include <memory>
#include <vector>

#include "common/base/winm/internal/message_pump_test_support.h"
#include "common/base/winm/public/winmtimerfactory.h"
#include "testing/test_device.h"
#include "wince_device.h"

namespace {

// Records the values it hears; may cancel or delete its timer when it does.
class Listener : public TimerListener {
 public:
  void OnTimer(int32_t value) override {
    // Recorded before the timer is touched, so a tick that cancels or deletes its timer still
    // counts.
    values.push_back(value);
    if (cancel_on_timer) timer->Cancel();
    if (delete_on_timer) timer.reset();
  }
  std::vector<int32_t> values;
  // Owned here, so a test that ends early still cancels its timer. The tests declare the listener
  // after the clock, so this happens while the device exists.
  std::unique_ptr<Timer> timer;
  bool cancel_on_timer = false;
  bool delete_on_timer = false;
};

struct FrozenClock {
  TestDevice device;
  WinmTimerFactory factory;
  // With the clock stopped, timers fall due solely through the advances a test makes, which allows
  // checks to the millisecond.
  FrozenClock() { WinceClockFreeze(true); }
};

}  // namespace

TEST_CASE("a repeating timer calls its listener with its value each interval until cancelled") {
  FrozenClock f;
  Listener listener;
  listener.timer.reset(f.factory.CreateRepeating(&listener, 1000, 42));
  REQUIRE(listener.timer != nullptr);
  // One millisecond short of the interval, so nothing may fire; the next advance of 1 reaches
  // 1000.
  AdvanceAndPump(999);
  CHECK(listener.values.empty());
  AdvanceAndPump(1);
  AdvanceAndPump(1000);
  AdvanceAndPump(1000);
  CHECK(listener.values == std::vector<int32_t>{42, 42, 42});
  listener.timer->Cancel();
  // The second call finds the timer already cancelled and returns without touching the table.
  listener.timer->Cancel();
  CHECK(WinmTimerFactory::LiveTimers() == 0);
  // Five more intervals pass, and the count must stay at 3.
  AdvanceAndPump(5000);
  CHECK(listener.values.size() == 3);
}

TEST_CASE("a one-shot timer fires once and cancels itself") {
  FrozenClock f;
  Listener listener;
  listener.timer.reset(f.factory.CreateOneShot(&listener, 250, 7));
  REQUIRE(listener.timer != nullptr);
  CHECK(WinmTimerFactory::LiveTimers() == 1);
  AdvanceAndPump(250);
  // TimerProc removed the entry itself after calling the listener, though the test still owns the
  // timer object.
  CHECK(WinmTimerFactory::LiveTimers() == 0);
  AdvanceAndPump(250);
  AdvanceAndPump(1000);
  CHECK(listener.values == std::vector<int32_t>{7});
}

TEST_CASE("a listener may cancel or delete its timer inside OnTimer") {
  struct Case {
    const char* name;
    bool repeating;
    bool cancel;
    bool remove;
  };
  // Both kinds matter: after the callback TimerProc leaves a repeating timer alone, but cancels a
  // one-shot one if its entry is still there.
  const Case cases[] = {{"one-shot deleted", false, false, true},
                        {"one-shot cancelled", false, true, false},
                        {"repeating deleted", true, false, true},
                        {"repeating cancelled", true, true, false}};
  for (const Case& c : cases) {
    CAPTURE(c.name);
    FrozenClock f;
    Listener listener;
    listener.cancel_on_timer = c.cancel;
    listener.delete_on_timer = c.remove;
    listener.timer.reset(c.repeating ? f.factory.CreateRepeating(&listener, 100, 1)
                                     : f.factory.CreateOneShot(&listener, 100, 1));
    AdvanceAndPump(100);
    // A second interval shows that the timer has really stopped: the listener must have heard a
    // single 1.
    AdvanceAndPump(100);
    CHECK(listener.values == std::vector<int32_t>{1});
    CHECK(WinmTimerFactory::LiveTimers() == 0);
  }
}

TEST_CASE("one listener tells its timers apart by their values") {
  FrozenClock f;
  Listener listener;
  std::unique_ptr<Timer> first(f.factory.CreateOneShot(&listener, 100, 100));
  std::unique_ptr<Timer> second(f.factory.CreateOneShot(&listener, 300, 200));
  AdvanceAndPump(100);
  // The clock now stands at 300 since the start, where the second timer falls due; the first was
  // cancelled after its tick at 100.
  AdvanceAndPump(200);
  CHECK(listener.values == std::vector<int32_t>{100, 200});
}

TEST_CASE("deleting a live timer cancels it") {
  FrozenClock f;
  Listener listener;
  // The destructor cancels, so neither the system timer nor the entry with its pointer to the
  // listener remains.
  delete f.factory.CreateRepeating(&listener, 100, 1);
  CHECK(WinmTimerFactory::LiveTimers() == 0);
  AdvanceAndPump(1000);
  CHECK(listener.values.empty());
}

TEST_CASE("a timer the system refuses is reported as no timer") {
  FrozenClock f;
  Listener listener;
  // Armed for the first SetTimer call, so the creation below fails and the one after it succeeds.
  WinceFaultArm("SetTimer", 1, ERROR_NO_SYSTEM_RESOURCES, false);
  CHECK(f.factory.CreateOneShot(&listener, 100, 1) == nullptr);
  CHECK(WinmTimerFactory::LiveTimers() == 0);
  listener.timer.reset(f.factory.CreateOneShot(&listener, 100, 2));
  REQUIRE(listener.timer != nullptr);
  AdvanceAndPump(100);
  CHECK(listener.values == std::vector<int32_t>{2});
}

TEST_CASE("a tick for a timer without an entry kills the system timer") {
  FrozenClock f;
  // Goes round the factory, so the system knows the timer but the table has no entry for it.
  UINT_PTR id = SetTimer(nullptr, 0, 100, &WinmTimerFactory::TimerProc);
  REQUIRE(id != 0);
  AdvanceAndPump(100);
  // Moves the clock without dispatching, so a tick from a surviving timer would still be waiting
  // for the check below.
  WinceClockAdvance(100);
  MSG msg;
  CHECK_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  // FALSE means there was nothing left to kill: TimerProc had already done it.
  CHECK(KillTimer(nullptr, id) == FALSE);
}
