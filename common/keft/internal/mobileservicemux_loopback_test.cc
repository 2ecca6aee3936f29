// The multiplexer end to end: real HTTP requests over the stand-in WinInet to
// the loopback server's multiplexer endpoint, answers on the UI thread, and
// retries on the device clock.
#include <doctest/doctest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/base/winm/public/winmgtime.h"
#include "common/keft/internal/mux_test_support.h"
#include "common/keft/public/mobileservicemux.h"
#include "common/net/http/winm/internal/http_test_support.h"
#include "server/mux_endpoint.h"
#include "server/stand_in_server.h"
#include "wince_device.h"

using ombrix::server::MakeAnswer;
using ombrix::server::MuxEndpoint;
using ombrix::server::MuxFault;
using ombrix::server::MuxPost;
using ombrix::server::StandInServer;

namespace {

// Sends requests through the multiplexer to an endpoint in the same process, then compares the
// POSTs that arrived with the answers the listeners logged. Two kinds of time are at work: HTTP
// traffic moves in host time while the UI thread is pumped, whereas quiet times and retries depend
// on the frozen device clock and need both an advance and FireDueAlarms. RunUntilAnswered
// alternates between the two until the log has caught up with the requests.
struct LoopbackMux : MuxSenders {
  UiThread ui;
  StandInServer server;
  MuxEndpoint endpoint{&server};
  WinmClock clock;
  AlarmList alarms;
  std::unique_ptr<MobileServiceMux> mux;

  LoopbackMux() {
    REQUIRE(server.Start());
    WinceClockFreeze(true);
    // The answer repeats the record's id, so a test can tell that a listener got the reply to its
    // own request.
    endpoint.SetService("g:x", [](const ombrix::server::MuxRequestRecord& r) {
      return MakeAnswer(200, "answer " + std::to_string(r.id));
    });
    KeftClientConfig* config = NewMuxTestConfig(endpoint.Url());
    mux.reset(new MobileServiceMux(&alarms, ui.factory(), &clock, new KeftClientInfo(config), config));
  }

  // The multiplexer goes while the HTTP factory, clock and alarm list it points to are still
  // alive.
  ~LoopbackMux() { mux.reset(); }

  void Submit(KeftServiceRequest* request, bool send_now) { mux->scheduler()->Add(request, send_now); }

  // Runs the UI thread until every request has had an answer, moving the
  // device clock on by the retry delay whenever nothing is in flight.
  bool RunUntilAnswered() {
    for (int round = 0; round < 10; ++round) {
      if (!ui.PumpUntilInHostTime([&] { return mux->in_flight_count() == 0; })) return false;
      // Nothing in flight and too few answers means that a request is waiting on an alarm, so the
      // clock has to move. The ten rounds keep a lost request from looping forever.
      if (log.size() >= requests.size()) return true;
      WinceClockAdvance(500);
      alarms.FireDueAlarms();
    }
    return false;
  }
};

}  // namespace

TEST_CASE("mux loopback several requests with send-now only on the last leave in one POST") {
  LoopbackMux m;
  m.Submit(m.Request("a"), false);
  m.Submit(m.Request("b"), false);
  m.Submit(m.Request("c"), true);
  REQUIRE(m.RunUntilAnswered());
  std::vector<MuxPost> posts = m.endpoint.Posts();
  REQUIRE(posts.size() == 1);
  CHECK(posts[0].content_type == "application/binary");
  CHECK(posts[0].content_length == std::to_string(posts[0].body_size));
  CHECK(posts[0].platform == "kwx,1.0,WinMo,web,en-US");
  REQUIRE(posts[0].records.size() == 3);
  // Ids follow the order of submission and start from 0 in a new multiplexer.
  for (int i = 0; i < 3; ++i) CHECK(posts[0].records[i].id == i);
  CHECK(m.Names() == std::vector<std::string>{"a", "b", "c"});
  for (const auto& seen : m.log) {
    CHECK(seen.status == 200);
    CHECK(seen.payload == "answer " + std::to_string(seen.id));
  }
}

TEST_CASE("mux loopback a waiting request leaves when the device clock has passed its quiet time") {
  LoopbackMux m;
  m.Submit(m.Request("a"), false);
  WinceClockAdvance(99);
  m.alarms.FireDueAlarms();
  // Gives a POST sent too early the time to arrive, so that the check for none means something.
  m.ui.PumpForHostTime(50);
  CHECK(m.endpoint.Posts().empty());
  WinceClockAdvance(1);
  m.alarms.FireDueAlarms();
  REQUIRE(m.RunUntilAnswered());
  CHECK(m.endpoint.Posts().size() == 1);
  CHECK(m.AnswersOf("a") == 1);
}

TEST_CASE("mux loopback a request that would lift the body above the limit waits for the next POST") {
  LoopbackMux m;
  // Two halves already make up the limit, and the client info is counted on top, so the second
  // request no longer fits.
  const int half = MobileServiceMux::kMaxBodyBytes / 2;
  m.Submit(m.Request("a", half), false);
  m.Submit(m.Request("b", half), true);
  REQUIRE(m.RunUntilAnswered());
  std::vector<MuxPost> posts = m.endpoint.Posts();
  REQUIRE(posts.size() == 2);
  // The two POSTs travel side by side, so either may arrive first.
  REQUIRE(posts[0].records.size() == 1);
  REQUIRE(posts[1].records.size() == 1);
  // The ids are 0 and 1, whose sum is 1 in either order of arrival.
  CHECK(posts[0].records[0].id + posts[1].records[0].id == 1);
  CHECK(m.AnswersOf("a") == 1);
  CHECK(m.AnswersOf("b") == 1);
}

TEST_CASE("mux loopback a 502 sends the affected requests once more and a 500 fails the whole POST") {
  LoopbackMux m;
  m.endpoint.SetFault(MuxFault::kStatus502);
  m.Submit(m.Request("a"), false);
  m.Submit(m.Request("b"), true);
  REQUIRE(m.RunUntilAnswered());
  std::vector<MuxPost> posts = m.endpoint.Posts();
  // The failed POST carried both requests, but each waits on its own retry alarm, which flushes at
  // once. They therefore return in two separate POSTs.
  REQUIRE(posts.size() == 3);
  for (const auto& seen : m.log) {
    CHECK(seen.status == 200);
    CHECK_FALSE(seen.error);
  }
  // The resends carry new ids.
  CHECK(posts[1].records[0].id >= 2);
  CHECK(posts[2].records[0].id >= 2);

  m.endpoint.SetFault(MuxFault::kStatus500);
  m.Submit(m.Request("c"), false);
  m.Submit(m.Request("d"), true);
  REQUIRE(m.RunUntilAnswered());
  // A 500 is not retried, so c and d add just one POST to the earlier three.
  CHECK(m.endpoint.Posts().size() == 4);
  // The first two log entries are the good answers to a and b.
  for (size_t i = 2; i < m.log.size(); ++i) {
    CHECK(m.log[i].error);
    CHECK(m.log[i].status == 500);
  }
}

TEST_CASE("mux loopback every request gets exactly one completion whatever the server does") {
  // Two requests in one POST, the fault on every POST; the statuses their
  // listeners see in the end (error responses negative or the HTTP status).
  struct Case {
    MuxFault fault;
    int value;
    int status_a, status_b;
    bool error_a, error_b;
  };
  // Faults that lead to retries end in -3 once these are spent, and a wrong version gives 2. A cut
  // connection shows 200 with an error, because the HTTP status is passed on although the POST
  // failed. A record's own 404 is an ordinary response, hence no error flag. With an unknown id or
  // a truncated record only one of the two requests goes unanswered and is retried.
  const Case cases[] = {
      {MuxFault::kNone, 0, 200, 200, false, false},
      {MuxFault::kWrongContentType, 0, -3, -3, true, true},
      {MuxFault::kWrongVersion, 0, 2, 2, true, true},
      {MuxFault::kUnknownId, 0, -3, 200, true, false},
      {MuxFault::kCutConnection, 0, 200, 200, true, true},
      {MuxFault::kTruncatedRecord, 0, 200, -3, false, true},
      {MuxFault::kStatus500, 0, 500, 500, true, true},
      {MuxFault::kStatus502, 0, -3, -3, true, true},
      {MuxFault::kRecordStatus, 404, 404, 404, false, false},
  };
  for (const Case& c : cases) {
    CAPTURE(static_cast<int>(c.fault));
    LoopbackMux m;
    m.endpoint.SetFault(c.fault, -1, c.value);
    m.Submit(m.Request("a"), false);
    m.Submit(m.Request("b"), true);
    REQUIRE(m.RunUntilAnswered());
    // Nothing more comes, however long the device runs.
    for (int i = 0; i < 3; ++i) {
      WinceClockAdvance(3000);
      m.alarms.FireDueAlarms();
      m.ui.PumpForHostTime(20);
    }
    REQUIRE(m.AnswersOf("a") == 1);
    REQUIRE(m.AnswersOf("b") == 1);
    for (const auto& seen : m.log) {
      bool is_a = seen.name == "a";
      CHECK(seen.status == (is_a ? c.status_a : c.status_b));
      CHECK(seen.error == (is_a ? c.error_a : c.error_b));
    }
  }
}

TEST_CASE("mux loopback destroyed with a POST in flight releases it and calls nobody") {
  LoopbackMux m;
  // The long delay keeps the POST unanswered while the multiplexer is destroyed.
  m.endpoint.SetReplyDelay(5000);
  m.Submit(m.Request("a"), true);
  REQUIRE(m.ui.PumpUntilInHostTime([&] { return m.endpoint.Posts().size() == 1; }));
  m.mux.reset();
  m.server.Stop();
  // A callback that was still under way would get its chance to run here and show up in the log.
  m.ui.PumpForHostTime(50);
  CHECK(m.log.empty());
}
