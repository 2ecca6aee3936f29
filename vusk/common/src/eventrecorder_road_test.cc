// Usage events end to end: events recorded on the frozen device clock,
// flushed through the real multiplexer to the loopback server's event
// service, the POSTs they leave in, what the server reads of each event, the
// request counter, and a recorder destroyed while its requests run.
#include <doctest/doctest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/keft/internal/loopback_mux_test_support.h"
#include "server/services/event_log_service.h"
#include "vusk/common/inc/eventrecorder.h"
#include "vusk/common/inc/searchpluginsettings.h"
#include "vusk/common/inc/winmprefstorage.h"
#include "vusk/common/src/suggest_test_support.h"

using ombrix::server::EventLogHandler;
using ombrix::server::MuxFault;
using ombrix::server::MuxPost;
using ombrix::server::UserEventSeen;

namespace {

// Runs EventRecorder against a loopback server and compares what arrives there with what was
// recorded. EventRoad holds the device, the server's event handler, the preferences and the
// recorder. A case adds events, flushes, and calls Settle before it looks at the posts, the codes
// or the request counter, because the answers come in only while the device is pumped.
typedef std::vector<int> Ints;

constexpr int64_t kStartMillis = 1262304000000;

// The recorder over the loopback device and server.
struct EventRoad {
  EventRoad() {
    // Time moves on only when a test advances it, so event times can be compared to the
    // millisecond.
    FreezeClockAt(kStartMillis);
    recorder.reset(new EventRecorder(&d.clock, &prefs));
  }
  // Codes first, first + 1, ...
  void Add(int count, int first = 100) {
    for (int i = 0; i < count; ++i) recorder->AddEvent(new UserEvent(first + i));
  }
  // Lets the scheduler's longest wait and a tick pass, then waits for the
  // answers of what went out.
  void Settle() {
    AdvanceAndPump(AlarmTick::kTickMillis);
    REQUIRE(d.PumpUntilAnsweredInHostTime());
  }
  std::vector<size_t> PostSizes() const {
    std::vector<size_t> sizes;
    for (const MuxPost& post : d.net.endpoint.Posts()) sizes.push_back(post.records.size());
    return sizes;
  }
  int32_t Counter(int id) {
    // The -1 is left in place when nothing is stored, which tells a counter never written from one
    // that stands at 0.
    int32_t value = -1;
    PrefStore(&prefs).GetInt(id, &value);
    return value;
  }

  // The recorder comes last so that it is destroyed first, while the clock, the preferences and
  // the multiplexer its requests use still exist.
  LoopbackMuxDevice d;
  EventLogHandler events{&d.net.endpoint};
  WinmPrefStorage prefs{GetSearchPluginKey()};
  std::unique_ptr<EventRecorder> recorder;
};

}  // namespace

TEST_CASE("event road nine events send nothing, the tenth and a flush send ten in one POST") {
  EventRoad r;
  // One short of the ten a flush needs, so the events stay pending.
  r.Add(9);
  r.recorder->Flush();
  r.Settle();
  CHECK(r.d.net.endpoint.Posts().empty());

  // Code 109 follows the 100 to 108 added before, so the server's list also shows that the held
  // events were kept in order.
  r.Add(1, 109);
  r.recorder->Flush();
  CHECK(r.recorder->pending_count() == 0);
  r.Settle();
  std::vector<MuxPost> posts = r.d.net.endpoint.Posts();
  REQUIRE(posts.size() == 1);
  REQUIRE(posts[0].records.size() == 10);
  for (const auto& record : posts[0].records) CHECK(record.service == "g:log:ev");
  CHECK(r.events.Codes() == Ints{100, 101, 102, 103, 104, 105, 106, 107, 108, 109});
  CHECK(r.recorder->running_count() == 0);
  CHECK(r.Counter(kPrefEventsRecorded) == 10);
  CHECK(r.Counter(kPrefEventRequestsDone) == 10);

  // A second wait would bring out anything sent again after its answer.
  r.Settle();
  CHECK(r.d.net.endpoint.Posts().size() == 1);
}

TEST_CASE("event road thirteen events go in one flush and one POST") {
  EventRoad r;
  r.Add(13);
  // A flush takes everything pending, not ten at a time. Only the last event asks to be sent now;
  // the twelve before it wait and leave in the same POST.
  r.recorder->Flush();
  r.Settle();
  CHECK(r.PostSizes() == std::vector<size_t>{13});
  CHECK(r.events.Codes().size() == 13);
  CHECK(r.Counter(kPrefEventRequestsDone) == 13);
}

TEST_CASE("event road the server reads each event's code and times as recorded") {
  EventRoad r;
  UserEvent* carried = new UserEvent(kUserEventStart);
  // AddEvent turns this earlier time into the start and stamps the event with the current time, so
  // the server should read a duration of 4000 ms.
  carried->set_time(GTime::FromMillisSinceEpoch(kStartMillis - 4000));
  r.recorder->AddEvent(carried);
  WinceClockAdvance(1500);
  UserEvent* valued = new UserEvent(kUserEventLaunchBarRelayout);
  valued->set_text(GString::FromUtf8("bar"));
  valued->set_value(2);
  valued->AddValue(3);
  valued->AddValue(7);
  r.recorder->AddEvent(valued);
  WinceClockAdvance(250);
  r.Add(8);
  r.recorder->Flush();
  r.Settle();

  std::vector<UserEventSeen> seen = r.events.Events();
  REQUIRE(seen.size() == 10);
  CHECK(seen[0].parsed);
  CHECK(seen[0].code == kUserEventStart);
  CHECK(seen[0].time_ms == kStartMillis);
  CHECK(seen[0].has_duration);
  CHECK(seen[0].duration_ms == 4000);
  CHECK_FALSE(seen[0].has_text);
  CHECK_FALSE(seen[0].has_value);

  CHECK(seen[1].code == kUserEventLaunchBarRelayout);
  CHECK(seen[1].time_ms == kStartMillis + 1500);
  // An event that never had a time gets a start of 0, and ToProto writes a duration only for a
  // start above 0.
  CHECK_FALSE(seen[1].has_duration);
  CHECK(seen[1].text == "bar");
  CHECK(seen[1].value == 2);
  CHECK(seen[1].values == Ints{3, 7});

  for (size_t i = 2; i < seen.size(); ++i) {
    CAPTURE(i);
    CHECK(seen[i].has_time);
    // 1500 and then 250 ms had passed when these were added. Settle moves the clock further before
    // the answers are in, so this also shows that the time is not taken at sending.
    CHECK(seen[i].time_ms == kStartMillis + 1750);
    CHECK_FALSE(seen[i].has_duration);
  }
}

TEST_CASE("event road failed requests are counted and not sent again") {
  struct Case {
    const char* name;
    bool whole_post;
  };
  const Case cases[] = {{"one record answered 500", false}, {"every record answered 500", true}};
  for (const Case& c : cases) {
    CAPTURE(c.name);
    EventRoad r;
    if (c.whole_post) {
      r.d.net.endpoint.SetFault(MuxFault::kRecordStatus, 1, 500);
    } else {
      r.events.SetStatus(104, 500);
    }
    r.Add(10);
    r.recorder->Flush();
    r.Settle();
    CHECK(r.recorder->running_count() == 0);
    // A failure ends a request just as a success does, and both go through RemoveRequest, so all
    // ten are counted.
    CHECK(r.Counter(kPrefEventRequestsDone) == 10);
    r.Add(10, 200);
    r.recorder->Flush();
    r.Settle();
    CHECK(r.PostSizes() == std::vector<size_t>{10, 10});
    // The ten codes of the first flush fill indexes 0 to 9, so 200 is at 10 and 204 at 14. An
    // event sent again in between would shift it.
    CHECK(r.events.Codes()[14] == 204);
    CHECK(r.Counter(kPrefEventRequestsDone) == 20);
  }
}

TEST_CASE("event road a recorder destroyed while its requests run cancels them and nothing is sent later") {
  SUBCASE("in flight") {
    EventRoad r;
    r.Add(10);
    r.recorder->Flush();
    CHECK(r.recorder->running_count() == 10);
    CHECK(r.d.mux->in_flight_count() == 1);
    r.recorder.reset();
    r.Settle();
    // The POST was already on its way, so cancelling does not keep it from the server.
    CHECK(r.PostSizes() == std::vector<size_t>{10});
    // A cancelled request tells the recorder neither of completion nor of failure, so the counter
    // was never created.
    CHECK(r.Counter(kPrefEventRequestsDone) == -1);
  }
  SUBCASE("queued while the multiplexer is paused") {
    EventRoad r;
    // Pausing keeps the twelve requests in the queue, so the recorder's destructor has to take
    // them out. SendQueued then finds none of them to send.
    r.d.mux->set_paused(true);
    r.Add(12);
    r.recorder->Flush();
    CHECK(r.recorder->running_count() == 12);
    r.recorder.reset();
    r.d.mux->set_paused(false);
    r.d.mux->SendQueued();
    r.Settle();
    CHECK(r.d.net.endpoint.Posts().empty());
    CHECK(r.Counter(kPrefEventRequestsDone) == -1);
  }
}
