// The send scheduler on the device clock: quiet time, longest wait, deferred
// retries and withdrawal, with a sink that records what it is handed.
#include "common/keft/public/keftsendscheduler.h"

#include <doctest/doctest.h>

#include <memory>
#include <vector>

#include "common/base/winm/public/winmgtime.h"
#include "testing/test_device.h"
#include "wince_device.h"

namespace {

// Steps the scheduler through time on a frozen device clock, so an alarm goes off only when a test
// moves the clock and asks the list to fire. The sink keeps one inner vector for each handover,
// which lets the tests check how often requests left, in what order, and whether a slot had become
// null. Counts of scheduled alarms show whether anything is left waiting.
struct RecordingSink : KeftRequestSink {
  std::vector<std::vector<KeftRequest*>> handed;
  void AddRequests(const GVector<KeftRequest*>& requests) override {
    handed.emplace_back(requests.begin(), requests.end());
  }
};

// The scheduler is declared after the clock, alarms and sink, so it is destroyed before them and
// can still cancel its alarms on a live list.
struct SchedulerFixture {
  TestDevice device;
  WinmClock clock;
  AlarmList alarms;
  RecordingSink sink;
  std::unique_ptr<KeftSendScheduler> scheduler;
  KeftServiceRequest a{GString::FromUtf8("g:a"), 0};
  KeftServiceRequest b{GString::FromUtf8("g:b"), 0};

  SchedulerFixture() {
    WinceClockFreeze(true);
    scheduler = std::make_unique<KeftSendScheduler>(&sink, &alarms, &clock);
  }

  void Tick(int ms) {
    WinceClockAdvance(ms);
    alarms.FireDueAlarms();
  }
};

}  // namespace

TEST_CASE("send scheduler hands a waiting request on at the first tick after 100 ms of quiet or 1 s after the first") {
  struct Case {
    const char* what;
    std::vector<int> submit_at;  // ms
    int tick_every;              // ms
    int expected_at;             // ms
  };
  const Case cases[] = {
      {"alone", {0}, 10, 100},
      {"the quiet time restarts with each submission", {0, 50}, 10, 150},
      {"a steady trickle goes after the longest wait", {0, 90, 180, 270, 360, 450, 540, 630, 720, 810, 900, 990}, 10,
       1000},
      {"on the 3000 ms tick", {0, 50}, 3000, 3000},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    SchedulerFixture f;
    int handed_at = -1;
    // With submissions at 0 and 50 the alarm fires at 100, finds the quiet deadline moved to 150
    // and is set again for the remaining 50 ms. In the trickle the last submission puts that
    // deadline at 1090, so the longest wait ends it at 1000.
    for (int t = 0; t <= 4000 && handed_at < 0; t += 10) {
      for (int s : c.submit_at) {
        if (s == t) f.scheduler->Add(&f.a, false);
      }
      if (t % c.tick_every == 0) f.alarms.FireDueAlarms();
      if (!f.sink.handed.empty()) handed_at = t;
      WinceClockAdvance(10);
    }
    CHECK(handed_at == c.expected_at);
    REQUIRE(f.sink.handed.size() == 1);
    // The same request is submitted each time; the scheduler does not merge duplicates, so it sits
    // in the batch once per submission.
    CHECK(f.sink.handed[0].size() == c.submit_at.size());
    CHECK(f.scheduler->pending_count() == 0);
    CHECK(f.alarms.scheduled_count() == 0);
  }
}

TEST_CASE("send scheduler send-now hands everything pending on at once, in submission order") {
  SchedulerFixture f;
  f.scheduler->Add(&f.a, false);
  f.scheduler->Add(&f.b, true);
  REQUIRE(f.sink.handed.size() == 1);
  CHECK(f.sink.handed[0] == std::vector<KeftRequest*>{&f.a, &f.b});
  CHECK(f.alarms.scheduled_count() == 0);
}

TEST_CASE("send scheduler a deferred request goes at once when its delay is over, with whatever waits") {
  SchedulerFixture f;
  f.scheduler->Defer(&f.a, 500000);
  CHECK(f.scheduler->deferred_count() == 1);
  f.Tick(450);
  f.scheduler->Add(&f.b, false);
  CHECK(f.sink.handed.empty());
  // The retry falls due at 450 + 50 = 500 ms, while b would stay quiet until 550. The retry is
  // appended behind b and flushes both, which also cancels b's alarm.
  f.Tick(50);
  REQUIRE(f.sink.handed.size() == 1);
  CHECK(f.sink.handed[0] == std::vector<KeftRequest*>{&f.b, &f.a});
  CHECK(f.scheduler->deferred_count() == 0);
  CHECK(f.alarms.scheduled_count() == 0);
}

TEST_CASE("send scheduler a removed request is neither resent nor handed on") {
  SchedulerFixture f;
  f.scheduler->Defer(&f.a, 500000);
  f.scheduler->Add(&f.b, false);
  f.scheduler->Remove(&f.a);
  f.scheduler->Remove(&f.b);
  CHECK(f.scheduler->deferred_count() == 0);
  // Removing b nulled its slot but left the quiet alarm running, so a handover still happens.
  f.Tick(3000);
  // The withdrawn entry still travels, as null, for the sink to drop.
  REQUIRE(f.sink.handed.size() == 1);
  CHECK(f.sink.handed[0] == std::vector<KeftRequest*>{nullptr});
  CHECK(f.alarms.scheduled_count() == 0);
}

TEST_CASE("send scheduler destroyed with a wait and retries pending leaves no alarm behind") {
  SchedulerFixture f;
  f.scheduler->Defer(&f.a, 500000);
  f.scheduler->Defer(&f.b, 1000000);
  f.scheduler->Add(&f.a, false);
  CHECK(f.alarms.scheduled_count() == 3);
  // Destruction cancels the two retries and the quiet alarm without flushing what is pending.
  f.scheduler.reset();
  CHECK(f.alarms.scheduled_count() == 0);
  CHECK(f.sink.handed.empty());
}

TEST_CASE("send scheduler a removed request loses every retry it waits for") {
  SchedulerFixture f;
  f.scheduler->Defer(&f.a, 500000);
  f.scheduler->Defer(&f.a, 800000);
  f.scheduler->Remove(&f.a);
  CHECK(f.scheduler->deferred_count() == 0);
  f.Tick(3000);
  CHECK(f.sink.handed.empty());
  CHECK(f.alarms.scheduled_count() == 0);
}
