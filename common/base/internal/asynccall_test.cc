// Request adapters, alarms fired on the periodic tick, and shutdown hooks.
#include <doctest/doctest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/base/internal/fatal_test_helper.h"
#include "common/base/public/asynccall.h"
#include "common/base/winm/internal/message_pump_test_support.h"
#include "common/base/winm/public/winmtimerfactory.h"
#include "testing/test_device.h"
#include "wince_device.h"

namespace {

// Checks the order of events in request adapters, alarm lists and shutdown hooks. The fakes append
// a line to this shared journal for what they do or hear, and a test compares the whole journal
// with the expected sequence, so a missing, extra or misplaced call shows up. Tests that read the
// journal must start from an empty one, either by clearing it themselves or through AlarmFixture.
// Alarm tests run on a frozen clock that they advance by hand, and misuse is checked through
// ExpectFatal.
std::vector<std::string> g_journal;

// A request the test ends by hand; it may end at once inside Start.
class FakeRequest : public AsyncRequest {
 public:
  explicit FakeRequest(std::string name, bool completes_at_start = false)
      : name_(std::move(name)), completes_at_start_(completes_at_start) {}
  void Start(RequestListener* listener) override {
    g_journal.push_back("start " + name_);
    listener_ = listener;
    // The start is journalled and the listener stored before this, so ending inside Start leaves
    // the same trace as ending later.
    if (completes_at_start_) Complete();
  }
  // Only journals the call and tells the listener nothing, so a report seen after a cancel would
  // have to come from the code under test.
  void Cancel() override { g_journal.push_back("cancel " + name_); }
  void Complete() { listener_->OnComplete(this); }
  void Fail() { listener_->OnFailed(this); }
  void Progress() { listener_->OnProgress(this); }
  // Exposes the adapter's inner listener, so that a test can call it with a request the adapter
  // did not start.
  RequestListener* listener() const { return listener_; }

 private:
  std::string name_;
  bool completes_at_start_;
  RequestListener* listener_ = nullptr;
};

class JournalListener : public RequestListener {
 public:
  void OnComplete(AsyncRequest*) override { g_journal.push_back("listener complete"); }
  void OnFailed(AsyncRequest*) override { g_journal.push_back("listener failed"); }
  void OnProgress(AsyncRequest* request) override {
    g_journal.push_back("listener progress");
    progressed = request;
  }
  // The request named in the last progress call, kept to show whether the adapter passed on itself
  // or its inner request.
  AsyncRequest* progressed = nullptr;
};

// Its steps are set by the test.
class TestAdapter : public RequestAdapter {
 public:
  explicit TestAdapter(AsyncRequest* inner) : RequestAdapter("TestAdapter", inner) {}
  // The journal line proves that the adapter was deleted, and at which point in the sequence.
  ~TestAdapter() override { g_journal.push_back("adapter gone"); }
  std::function<void(TestAdapter*)> on_complete;
  std::function<void(TestAdapter*)> on_failed;
  using RequestAdapter::set_success;
  using RequestAdapter::StartInner;

 protected:
  void OnInnerComplete(AsyncRequest*) override {
    // With no step set nothing happens here, so the adapter reports the inner request's own
    // outcome.
    if (on_complete) on_complete(this);
  }
  void OnInnerFailed(AsyncRequest*) override {
    if (on_failed) on_failed(this);
  }
};

typedef std::vector<std::string> Journal;

}  // namespace

// The step runs between the inner request's end and the report, so its set_success decides what
// the listener hears. The last two cases flip the outcome in each direction.
TEST_CASE("an adapter reports the end of its inner request and deletes itself") {
  struct Case {
    const char* name;
    bool inner_succeeds;
    std::function<void(TestAdapter*)> step;
    const char* heard;
  };
  const Case cases[] = {
      {"completed", true, nullptr, "listener complete"},
      {"failed", false, nullptr, "listener failed"},
      {"completed, turned into a failure", true, [](TestAdapter* a) { a->set_success(false); }, "listener failed"},
      {"failed, turned into success", false, [](TestAdapter* a) { a->set_success(true); }, "listener complete"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    g_journal.clear();
    FakeRequest inner("inner");
    JournalListener listener;
    // On the heap because the adapter deletes itself after reporting.
    auto* adapter = new TestAdapter(&inner);
    (c.inner_succeeds ? adapter->on_complete : adapter->on_failed) = c.step;
    adapter->Start(&listener);
    if (c.inner_succeeds) {
      inner.Complete();
    } else {
      inner.Fail();
    }
    CHECK(g_journal == Journal{"start inner", c.heard, "adapter gone"});
  }
}

TEST_CASE("an adapter whose step starts a second inner request reports once, after the second ends") {
  // A second request that ends inside its own Start makes the adapter report and delete itself
  // before first.Complete returns; the journal must come out the same either way.
  for (bool second_ends_at_start : {false, true}) {
    CAPTURE(second_ends_at_start);
    g_journal.clear();
    FakeRequest first("first");
    FakeRequest second("second", second_ends_at_start);
    JournalListener listener;
    auto* adapter = new TestAdapter(&first);
    adapter->on_complete = [&](TestAdapter* a) {
      a->on_complete = nullptr;
      a->StartInner(&second);
    };
    adapter->Start(&listener);
    first.Complete();
    if (!second_ends_at_start) {
      // The first request's end alone must not reach the listener while the chain goes on.
      CHECK(g_journal == Journal{"start first", "start second"});
      second.Complete();
    }
    CHECK(g_journal == Journal{"start first", "start second", "listener complete", "adapter gone"});
  }
}

TEST_CASE("cancelling an adapter cancels its inner request and tells nobody") {
  g_journal.clear();
  FakeRequest inner("inner");
  JournalListener listener;
  auto* adapter = new TestAdapter(&inner);
  adapter->Start(&listener);
  adapter->Cancel();
  // One cancel line shows that the adapter's destructor does not cancel the inner request again.
  CHECK(g_journal == Journal{"start inner", "cancel inner", "adapter gone"});
}

TEST_CASE("progress of the inner request reaches the listener as the adapter's") {
  g_journal.clear();
  FakeRequest inner("inner");
  JournalListener listener;
  auto* adapter = new TestAdapter(&inner);
  adapter->Start(&listener);
  inner.Progress();
  CHECK(listener.progressed == adapter);
  // The inner request never ends in this test, so cancelling is what deletes the adapter.
  adapter->Cancel();
}

TEST_CASE("starting an adapter twice or hearing from a foreign request is fatal") {
  ExpectFatal([] {
    FakeRequest inner("inner");
    JournalListener listener;
    auto* adapter = new TestAdapter(&inner);
    adapter->Start(&listener);
    // The listener stored by the first Start is what makes this call fatal.
    adapter->Start(&listener);
  });
  ExpectFatal([] {
    FakeRequest inner("inner");
    FakeRequest foreign("foreign");
    JournalListener listener;
    auto* adapter = new TestAdapter(&inner);
    adapter->Start(&listener);
    // Bypasses the inner request and reports the end of another one, which does not match the
    // adapter's inner_.
    inner.listener()->OnComplete(&foreign);
  });
}

namespace {

// Records the alarms it hears by name; an optional action runs inside.
class NamedCallback : public AlarmCallback {
 public:
  explicit NamedCallback(std::string name) : name_(std::move(name)) {}
  void OnAlarm(Alarm* alarm) override {
    g_journal.push_back(name_);
    // Runs while the list is still inside its firing loop, so an action can change the schedule in
    // the middle of a pass.
    if (action) action(alarm);
  }
  std::function<void(Alarm*)> action;

 private:
  std::string name_;
};

// A device clock that moves only when told, and an alarm list on it.
struct AlarmFixture {
  TestDevice device;
  // A member rather than a statement in the constructor body, because members are built in
  // declaration order: the clock is frozen after the device exists and before the list is built.
  bool frozen = [] {
    WinceClockFreeze(true);
    return true;
  }();
  AlarmList list;
  AlarmFixture() { g_journal.clear(); }
  // The list counts in microseconds, hence the factor: 100 ms becomes 100000.
  void Schedule(int64_t delay_ms, AlarmCallback* callback) { list.NewAlarm(delay_ms * 1000)->Schedule(callback); }
};

// The periodic tick: a repeating 3000 ms timer whose listener fires the due
// alarms.
class Tick : public TimerListener {
 public:
  explicit Tick(AlarmList* list) : list_(list), timer_(WinmTimerFactory().CreateRepeating(this, 3000, 0)) {}
  void OnTimer(int32_t) override { list_->FireDueAlarms(); }

 private:
  AlarmList* list_;
  std::unique_ptr<Timer> timer_;
};

}  // namespace

// The alarms are due at 0, 100 and 4000 ms but are scheduled in another order. The tick at 3000
// fires the first two by due time, and the third waits for the tick at 6000, 2000 ms late.
TEST_CASE("alarms fire on the first 3000 ms tick at or after their due time") {
  AlarmFixture f;
  Tick tick(&f.list);
  NamedCallback soon("soon"), zero("zero"), later("later");
  f.Schedule(4000, &later);
  f.Schedule(100, &soon);
  f.Schedule(0, &zero);
  CHECK(g_journal.empty());
  AdvanceAndPump(2999);
  CHECK(g_journal.empty());
  AdvanceAndPump(1);
  CHECK(g_journal == Journal{"zero", "soon"});
  AdvanceAndPump(3000);
  CHECK(g_journal == Journal{"zero", "soon", "later"});
  CHECK(f.list.scheduled_count() == 0);
  // All three fired alarms were recycled, none deleted.
  CHECK(f.list.spare_count() == 3);
}

TEST_CASE("alarms with the same due time fire newest first") {
  AlarmFixture f;
  NamedCallback first("first"), second("second"), earlier("earlier");
  f.Schedule(500, &first);
  f.Schedule(500, &second);
  f.Schedule(200, &earlier);
  WinceClockAdvance(500);
  // The clock stands exactly at the later due time, and an alarm due now counts as due.
  f.list.FireDueAlarms();
  CHECK(g_journal == Journal{"earlier", "second", "first"});
}

TEST_CASE("an alarm a callback schedules fires in the same pass when already due") {
  AlarmFixture f;
  NamedCallback follow("follow"), first("first");
  // The clock is frozen, so the new alarm is due at the very time the pass started with, and the
  // loop finds it when it looks at the list again.
  first.action = [&](Alarm*) { f.Schedule(0, &follow); };
  f.Schedule(0, &first);
  f.list.FireDueAlarms();
  CHECK(g_journal == Journal{"first", "follow"});
}

TEST_CASE("a cancelled alarm never fires and returns to the spares") {
  AlarmFixture f;
  NamedCallback kept("kept"), dropped("dropped");
  f.Schedule(0, &kept);
  Alarm* alarm = f.list.NewAlarm(0);
  alarm->Schedule(&dropped);
  alarm->Cancel();
  CHECK(f.list.spare_count() == 1);
  // The cancelled alarm is the only spare, so the list must hand out the same object again.
  CHECK(f.list.NewAlarm(0) == alarm);
  alarm->Cancel();
  f.list.FireDueAlarms();
  CHECK(g_journal == Journal{"kept"});
  // One spare is the alarm cancelled twice, the other the one that fired.
  CHECK(f.list.spare_count() == 2);
}

TEST_CASE("at most eight spare alarms are kept, the ninth fired in a pass is deleted") {
  AlarmFixture f;
  NamedCallback callback("fired");
  for (int i = 0; i < 9; ++i) f.Schedule(0, &callback);
  f.list.FireDueAlarms();
  CHECK(g_journal.size() == 9);
  CHECK(f.list.spare_count() == AlarmList::kMaxSpares);
  // Eight of these reuse the spares and the ninth is newly allocated, which leaves no spares until
  // the next pass.
  for (int i = 0; i < 9; ++i) f.Schedule(0, &callback);
  CHECK(f.list.spare_count() == 0);
  f.list.FireDueAlarms();
  CHECK(f.list.spare_count() == AlarmList::kMaxSpares);
}

TEST_CASE("alarm misuse is fatal") {
  const std::function<void(AlarmList&)> misuses[] = {
      [](AlarmList& list) { list.NewAlarm(-1); },
      [](AlarmList& list) { list.NewAlarm(0)->Schedule(nullptr); },
      [](AlarmList& list) {
        static NamedCallback callback("c");
        Alarm* alarm = list.NewAlarm(0);
        alarm->Schedule(&callback);
        alarm->Schedule(&callback);
      },
      [](AlarmList& list) {
        static NamedCallback callback("c");
        // The alarm still holds its callback while OnAlarm runs, so this counts as scheduling it
        // twice. The callback is static, which lets the lambda name it without a capture.
        callback.action = [](Alarm* alarm) { alarm->Schedule(&callback); };
        list.NewAlarm(0)->Schedule(&callback);
        list.FireDueAlarms();
      },
  };
  for (const auto& misuse : misuses) {
    ExpectFatal([&] {
      // A new list for each case, so that no alarm is carried over from one misuse to the next.
      AlarmList list;
      misuse(list);
    });
  }
  ExpectFatal([] {
    static NamedCallback callback("c");
    auto* list = new AlarmList();
    list->NewAlarm(0)->Schedule(&callback);
    delete list;
  });
}

TEST_CASE("shutdown cancels the outstanding hooked requests in the order they were added") {
  g_journal.clear();
  FakeRequest first("first"), second("second"), done("done");
  for (FakeRequest* request : {&first, &done, &second}) request->Start(new ShutdownHook(request));
  // The hook removes itself when its request completes, so the run below has only the first and
  // second to cancel.
  done.Complete();
  RunShutdownHooks();
  CHECK(g_journal == Journal{"start first", "start done", "start second", "cancel first", "cancel second"});
  g_journal.clear();
  RunShutdownHooks();
  CHECK(g_journal.empty());
  FakeRequest again("again");
  // The earlier runs left no list behind, so this hook has to create one.
  again.Start(new ShutdownHook(&again));
  again.Fail();
  // The failure has already removed the hook, so the run finds an empty list and cancels nothing.
  RunShutdownHooks();
  CHECK(g_journal == Journal{"start again"});
}

TEST_CASE("a hook once shutdown has begun, or for no request, is fatal") {
  ExpectFatal([] {
    FakeRequest request("late");
    // Runs with no hooks waiting; it is the flag set next, not this run, that makes a new hook
    // fatal.
    RunShutdownHooks();
    SetShutdownBegun();
    new ShutdownHook(&request);
  });
  ExpectFatal([] { new ShutdownHook(nullptr); });
}
