// The multiplexer over POSTs that the test answers by hand: batching on the
// device clock, the size rule, ids, matching, retries, failures, withdrawal
// and destruction.
#include "common/keft/public/mobileservicemux.h"

#include <doctest/doctest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/base/winm/public/winmgtime.h"
#include "common/keft/internal/mux_test_support.h"
#include "server/mux_endpoint.h"
#include "testing/test_device.h"
#include "wince_device.h"

using ombrix::server::BuildMuxReply;
using ombrix::server::MakeAnswer;
using ombrix::server::MuxReplyRecord;

namespace {

// FakeHttpFactory only stores the URL, so nothing connects to it; a test compares it with
// post->url().
constexpr char kEndpoint[] = "http://127.0.0.1:9/m/appreq/pocketquery";

// Members are destroyed in reverse order, so mux goes first, while the alarms, factory and clock
// whose addresses it was given still exist. Deleting a POST that is still live writes to the
// factory's live list, so http must outlive the mux. The senders' requests and log sit in the base
// class and outlast all members. Keep mux last when adding members.
struct MuxFixture : MuxSenders {
  TestDevice device;
  WinmClock clock;
  AlarmList alarms;
  FakeHttpFactory http;
  std::unique_ptr<MobileServiceMux> mux;

  // The device clock is frozen before the mux is built, so time moves only through Tick and
  // results don't depend on how fast the test runs.
  MuxFixture() {
    WinceClockFreeze(true);
    KeftClientConfig* config = NewMuxTestConfig(kEndpoint);
    mux.reset(new MobileServiceMux(&alarms, &http, &clock, new KeftClientInfo(config), config));
  }

  // What a sender's cancel does: withdraw, then delete.
  void Cancel(KeftServiceRequest* request) {
    // Withdrawal has to come first because Delete frees the request, and the mux would be left
    // holding a pointer to it. Delete empties the slot in requests without erasing it, so the
    // indexes of the other requests stay valid.
    mux->RemoveRequest(request);
    Delete(request);
  }

  // With send_now false the request waits in the scheduler for quiet time; with true it leaves at
  // once and takes the waiting ones along, unless the mux is paused.
  void Submit(KeftServiceRequest* request, bool send_now) { mux->scheduler()->Add(request, send_now); }

  void Tick(int ms) {
    // The clock jumps the whole step before due alarms are fired, so a callback sees the end of
    // the step as the current time. To test a boundary, split the step, as in Tick(499) followed
    // by Tick(1).
    WinceClockAdvance(ms);
    alarms.FireDueAlarms();
  }

  // The index counts only POSTs that are still unanswered, oldest first. Finish takes a POST out
  // of the list, so the next one moves down to its index. The REQUIRE ends the test instead of
  // reading past the end.
  FakeHttpRequest* Post(size_t index = 0) {
    REQUIRE(http.live.size() > index);
    return http.live[index];
  }

  // A reply with one record per (id, payload), each with status 200.
  static std::string ReplyFor(const std::vector<std::pair<int, std::string>>& answers, int version = 1) {
    std::vector<MuxReplyRecord> records;
    for (const auto& a : answers) records.push_back({a.first, MakeAnswer(200, a.second)});
    return BuildMuxReply(version, records);
  }

  // The POST body expected for these requests with their current ids.
  std::string ExpectedBody(const std::vector<KeftServiceRequest*>& batch) {
    // The body is built with the production writer, so a comparison shows which requests travelled
    // and in what order, not whether the byte format is right. Ids are read from the requests
    // during this call: call it after the POST has been created and before a request is resent or
    // deleted.
    GVector<KeftRequest*> list;
    for (KeftServiceRequest* r : batch) list.Append(r);
    OwningDataWriter writer;
    WriteKeftPostBody(mux->client_info(), list, &writer);
    return std::string(reinterpret_cast<const char*>(writer.bytes_written().data()),
                       static_cast<size_t>(writer.bytes_written().count()));
  }
};

// The payload that makes a "g:x" record this many bytes long: header 6, id 2,
// name 2 + 3, flags 2, payload length 4.
int PayloadForTotal(int total) { return total - 19; }

}  // namespace

// Three requests wait and the fourth is sent now, so all four share one POST and get ids 0 to 3 in
// the order of submission.
TEST_CASE("mux requests waiting for quiet time leave with the next send-now request in one POST") {
  MuxFixture f;
  KeftServiceRequest* a = f.Request("a");
  KeftServiceRequest* b = f.Request("b");
  KeftServiceRequest* c = f.Request("c");
  KeftServiceRequest* d = f.Request("d");
  f.Submit(a, false);
  f.Submit(b, false);
  f.Submit(c, false);
  CHECK(f.http.created() == 0);
  f.Submit(d, true);
  REQUIRE(f.http.created() == 1);
  FakeHttpRequest* post = f.Post();
  CHECK(post->started());
  CHECK(post->url() == kEndpoint);
  CHECK(a->id() == 0);
  CHECK(b->id() == 1);
  CHECK(c->id() == 2);
  CHECK(d->id() == 3);
  std::string body = f.ExpectedBody({a, b, c, d});
  CHECK(post->body() == body);
  CHECK(post->headers() ==
        std::vector<std::string>{"Content-Type: application/binary", "Content-Length: " + std::to_string(body.size())});
  // Nothing is left to fire.
  CHECK(f.alarms.scheduled_count() == 0);

  // The records come back as 2, 0, 3, 1 to show that answers are matched by id and not by
  // position, and that listeners are called in the order of the reply.
  post->Finish(200, "application/binary", MuxFixture::ReplyFor({{2, "C"}, {0, "A"}, {3, "D"}, {1, "B"}}));
  CHECK(f.Names() == std::vector<std::string>{"c", "a", "d", "b"});
  for (const auto& seen : f.log) {
    CHECK(seen.status == 200);
    CHECK_FALSE(seen.error);
  }
  // The second call went to a, and its payload is the one sent under id 0, so name and content
  // were paired correctly.
  CHECK(f.log[1].payload == "A");
  CHECK(f.mux->in_flight_count() == 0);
}

// Each case submits records of chosen sizes and checks how they are divided, in order, among the
// POSTs.
TEST_CASE("mux a request that would lift the body above 0x8000 bytes waits for the next POST") {
  struct Case {
    const char* what;
    std::vector<int> totals;  // record sizes, header included
    std::vector<int> posts;   // requests per POST
  };
  MuxFixture probe;
  // This is the space left for records once the client info and two further bytes are taken from
  // the limit. The probe fixture exists only to measure the client info, which has the same size
  // in every fixture because the configuration is the same.
  const int room = MobileServiceMux::kMaxBodyBytes - probe.mux->client_info()->TotalSize() - 2;
  // Records of room - 100 and 100 bytes add up to room and share a POST; with 101 the sum is one
  // byte too large and the second moves on. Two halves leave at most one byte, so the 50-byte
  // record needs a second POST. A record above the limit is still sent, but by itself, and the two
  // small ones after it travel together.
  const Case cases[] = {
      {"exactly full", {room - 100, 100}, {2}},
      {"one byte over", {room - 100, 101}, {1, 1}},
      {"three into two", {room / 2, room / 2, 50}, {2, 1}},
      {"an oversized request goes alone", {room + 5000, 50, 50}, {1, 2}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    MuxFixture f;
    std::vector<KeftServiceRequest*> sent;
    for (size_t i = 0; i < c.totals.size(); ++i) {
      sent.push_back(f.Request("r" + std::to_string(i), PayloadForTotal(c.totals[i])));
      // Only the last request is sent now, so every split comes from the sizes and not from the
      // time of submission.
      f.Submit(sent.back(), i + 1 == c.totals.size());
    }
    REQUIRE(f.http.live.size() == c.posts.size());
    size_t next = 0;
    for (size_t p = 0; p < c.posts.size(); ++p) {
      // next is the index of the first request not yet assigned to a POST. With posts {2, 1} the
      // slices are 0 to 1 and then 2, which also checks that submission order is kept across
      // POSTs.
      std::vector<KeftServiceRequest*> batch(sent.begin() + static_cast<long>(next),
                                             sent.begin() + static_cast<long>(next) + c.posts[p]);
      next += static_cast<size_t>(c.posts[p]);
      CHECK(f.Post(p)->body() == f.ExpectedBody(batch));
    }
  }
}

TEST_CASE("mux while paused requests only queue and resuming sends them all") {
  MuxFixture f;
  f.mux->set_paused(true);
  MuxFixture probe;
  const int room = MobileServiceMux::kMaxBodyBytes - probe.mux->client_info()->TotalSize() - 2;
  // This record leaves 10 free bytes, and a record without payload takes 19, so nothing else fits
  // beside it and two POSTs are needed later.
  KeftServiceRequest* a = f.Request("a", PayloadForTotal(room - 10));
  KeftServiceRequest* b = f.Request("b");
  KeftServiceRequest* c = f.Request("c");
  f.Submit(a, true);
  f.Submit(b, true);
  f.Submit(c, false);
  // After three seconds all three count as queued, including c, which was not marked send-now, and
  // still no POST exists.
  f.Tick(3000);
  CHECK(f.http.created() == 0);
  CHECK(f.mux->queued_count() == 3);
  f.Cancel(b);
  f.mux->set_paused(false);
  // Clearing the pause sends nothing by itself; SendQueued is what turns the queue into POSTs.
  f.mux->SendQueued();
  REQUIRE(f.http.created() == 2);
  CHECK(f.mux->queued_count() == 0);
  CHECK(f.Post(0)->body() == f.ExpectedBody({a}));
  CHECK(f.Post(1)->body() == f.ExpectedBody({c}));
}

// A POST can end in three ways for a request: it gets its answer, it gets an error response, or it
// is deferred for a retry.
TEST_CASE("mux answers that fail the POST, requeue it, or answer part of it") {
  // Two requests, ids 0 and 1, in one POST answered as below.
  struct Case {
    const char* what;
    int status;
    const char* content_type;
    std::string body;
    std::vector<std::string> answered;  // listener names in call order
    int error_status;                   // of the error responses; 0 when none
    int deferred;                       // requests waiting for a retry
  };
  const std::string good = MuxFixture::ReplyFor({{0, "A"}, {1, "B"}});
  std::string truncated = good;
  // Losing one byte damages only the last record. The record for id 0 is complete and is
  // delivered, while b is treated as unanswered and deferred.
  truncated.resize(truncated.size() - 1);
  // An unsuitable content type, even one that only adds a parameter, and status 502 defer both
  // requests. The other HTTP errors listed end them with that status, and a wrong or missing
  // version ends them with status 2. A record with an unknown id is skipped, and the request that
  // nobody answered is deferred.
  const Case cases[] = {
      {"content type with a parameter", 200, "application/binary; v=1", good, {}, 0, 2},
      {"wrong content type", 200, "text/plain", good, {}, 0, 2},
      {"version 2", 200, "application/binary", MuxFixture::ReplyFor({{0, "A"}, {1, "B"}}, 2), {"a", "b"}, 2, 0},
      {"no version", 200, "application/binary", "", {"a", "b"}, 2, 0},
      {"no records", 200, "application/binary", MuxFixture::ReplyFor({}), {}, 0, 2},
      {"an unknown id", 200, "application/binary", MuxFixture::ReplyFor({{7, "X"}, {1, "B"}}), {"b"}, 0, 1},
      {"the last record cut", 200, "application/binary", truncated, {"a"}, 0, 1},
      {"500", 500, "text/plain", "", {"a", "b"}, 500, 0},
      {"501", 501, "text/plain", "", {"a", "b"}, 501, 0},
      {"550", 550, "text/plain", "", {"a", "b"}, 550, 0},
      {"404", 404, "text/plain", "", {"a", "b"}, 404, 0},
      {"502", 502, "text/plain", "", {}, 0, 2},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    MuxFixture f;
    f.Submit(f.Request("a"), false);
    f.Submit(f.Request("b"), true);
    f.Post()->Finish(c.status, c.content_type, c.body);
    CHECK(f.Names() == c.answered);
    for (const auto& seen : f.log) {
      CHECK(seen.error == (c.error_status != 0));
      if (c.error_status != 0) CHECK(seen.status == c.error_status);
    }
    // In every row the answered and the deferred requests add up to two, so none is lost and none
    // is both answered and retried.
    CHECK(f.mux->scheduler()->deferred_count() == c.deferred);
    CHECK(f.mux->in_flight_count() == 0);
  }
}

// The retry is due exactly 500 ms after the failure: nothing happens at 499 and the second POST
// appears one millisecond later.
TEST_CASE("mux a requeued request is resent once after 500 ms with a new id and then ends with -3") {
  MuxFixture f;
  KeftServiceRequest* a = f.Request("a");
  f.Submit(a, true);
  f.Post()->Finish(502, "text/plain", "");
  CHECK(f.log.empty());
  f.Tick(499);
  CHECK(f.http.created() == 1);
  f.Tick(1);
  REQUIRE(f.http.live.size() == 1);
  // The id belongs to the sending, not to the request: the same object went out as 0 and is now 1.
  CHECK(a->id() == 1);
  CHECK(f.Post()->body() == f.ExpectedBody({a}));
  // The second failure uses up the attempts, so the listener now gets an error response that
  // carries the id of the last sending.
  f.Post()->Finish(502, "text/plain", "");
  REQUIRE(f.log.size() == 1);
  CHECK(f.log[0].error);
  CHECK(f.log[0].status == -3);
  CHECK(f.log[0].id == 1);
  f.Tick(5000);
  CHECK(f.http.created() == 2);
}

// Withdrawal is tested in three states at once: waiting for quiet time, inside an unanswered POST,
// and deferred for a retry.
TEST_CASE("mux a withdrawn request is not sent, resent or answered") {
  MuxFixture f;
  KeftServiceRequest* waiting = f.Request("waiting");
  KeftServiceRequest* in_flight = f.Request("in flight");
  KeftServiceRequest* retrying = f.Request("retrying");
  KeftServiceRequest* kept = f.Request("kept");
  f.Submit(in_flight, false);
  f.Submit(kept, true);
  f.Submit(retrying, true);
  // The first POST holds "in flight" and "kept" with ids 0 and 1, and the second holds "retrying"
  // alone. Failing the second defers that request.
  f.Post(1)->Finish(502, "text/plain", "");
  CHECK(f.mux->scheduler()->deferred_count() == 1);
  f.Submit(waiting, false);
  f.Cancel(waiting);
  f.Cancel(in_flight);
  f.Cancel(retrying);
  CHECK(f.mux->scheduler()->deferred_count() == 0);
  // The server still answers id 0, whose request has been deleted. That record must be passed over
  // without touching the request, and the one after it must still reach its listener.
  f.Post()->Finish(200, "application/binary", MuxFixture::ReplyFor({{0, "gone"}, {1, "K"}}));
  CHECK(f.Names() == std::vector<std::string>{"kept"});
  // Three seconds is well past the retry delay, so a withdrawn request left in the scheduler would
  // show up as a third POST.
  f.Tick(3000);
  CHECK(f.http.created() == 2);
  CHECK(f.alarms.scheduled_count() == 0);
}

// The same request is submitted twice, so a withdrawal that stopped at the first match would leave
// a pointer to a deleted object behind.
TEST_CASE("mux a request withdrawn is gone from every place it sits twice in") {
  MuxFixture f;
  KeftServiceRequest* twice = f.Request("twice");
  KeftServiceRequest* kept = f.Request("kept");
  f.Submit(twice, false);
  f.Submit(twice, false);
  f.Submit(kept, true);
  f.Cancel(twice);
  f.Post()->Finish(502, "text/plain", "");
  // Only kept is deferred; a leftover entry for the withdrawn request would raise the count.
  CHECK(f.mux->scheduler()->deferred_count() == 1);
  f.Tick(3000);
  CHECK(f.Names() == std::vector<std::string>{});
  CHECK(f.http.created() == 2);
}

// Between clearing the pause and SendQueued the request is still in the queue, so withdrawal must
// reach it there too.
TEST_CASE("mux a request withdrawn after resuming and before SendQueued is not sent") {
  MuxFixture f;
  KeftServiceRequest* gone = f.Request("gone");
  f.mux->set_paused(true);
  f.Submit(gone, true);
  f.mux->set_paused(false);
  f.Cancel(gone);
  f.mux->SendQueued();
  CHECK(f.http.created() == 0);
  CHECK(f.mux->queued_count() == 0);
}

// Each row takes a different route to the listeners: matched answers, an HTTP failure, a version
// mismatch, and attempts running out. Each must notice that the second request vanished during the
// first call.
TEST_CASE("mux a request cancelled by another request's listener during delivery is never touched again") {
  // The first request's listener cancels and deletes the second, which is
  // part of the same POST, while the answers are handed out.
  struct Case {
    const char* what;
    int status;
    std::string body;
    bool retry_spent;
  };
  const Case cases[] = {
      {"answered", 200, MuxFixture::ReplyFor({{0, "A"}, {1, "B"}}), false},
      {"failed", 500, "", false},
      {"bad version", 200, MuxFixture::ReplyFor({}, 2), false},
      {"retries spent", 502, "", true},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    MuxFixture f;
    KeftServiceRequest* victim = nullptr;
    KeftServiceRequest* first = f.Request("first", 0, [&](KeftRequest*, KeftResponse*, bool*) {
      if (victim != nullptr) f.Cancel(victim);
      // Clearing the pointer keeps another call of this listener from withdrawing a request that
      // is already deleted.
      victim = nullptr;
    });
    victim = f.Request("victim");
    if (c.retry_spent) {
      // The victim is deferred for its retry when the first runs out of
      // attempts.
      f.Submit(first, true);
      f.Post()->Finish(502, "text/plain", "");
      // The first request failed at 0 ms and is due again at 500. The victim is submitted at 450
      // without send-now, and at 500 exactly one POST is live.
      f.Tick(450);
      f.Submit(victim, false);
      f.Tick(50);
      REQUIRE(f.http.live.size() == 1);
    } else {
      f.Submit(first, false);
      f.Submit(victim, true);
    }
    f.Post()->Finish(c.status, "application/binary", c.body);
    CHECK(f.Names() == std::vector<std::string>{"first"});
    CHECK(f.mux->scheduler()->deferred_count() == 0);
  }
}

// The listener deletes the request it is being called for, so the mux must not use that request
// afterwards, yet has to go on to the next answer.
TEST_CASE("mux a listener may delete its own request and refuse the answer") {
  MuxFixture f;
  // The variable is declared first so that the lambda can capture it by reference; it holds the
  // request by the time the listener runs.
  KeftServiceRequest* self = nullptr;
  self = f.Request("self", 0, [&](KeftRequest*, KeftResponse*, bool* ok) {
    *ok = false;
    f.Cancel(self);
  });
  KeftServiceRequest* other = f.Request("other");
  f.Submit(self, false);
  f.Submit(other, true);
  f.Post()->Finish(200, "application/binary", MuxFixture::ReplyFor({{0, "A"}, {1, "B"}}));
  CHECK(f.Names() == std::vector<std::string>{"self", "other"});
  // A refused answer is not retried.
  CHECK(f.mux->scheduler()->deferred_count() == 0);
}

// Submitting from inside HandleResponse changes the mux's state in the middle of a delivery, and
// the second answer must still arrive.
TEST_CASE("mux a listener that submits the next request during delivery starts a new POST") {
  MuxFixture f;
  KeftServiceRequest* next = f.Request("next");
  KeftServiceRequest* first = f.Request("first", 0, [&](KeftRequest*, KeftResponse*, bool*) { f.Submit(next, true); });
  KeftServiceRequest* second = f.Request("second");
  f.Submit(first, false);
  f.Submit(second, true);
  f.Post()->Finish(200, "application/binary", MuxFixture::ReplyFor({{0, "A"}, {1, "B"}}));
  CHECK(f.Names() == std::vector<std::string>{"first", "second"});
  // The answered POST left the live list before its listeners ran, so the only one here is the
  // POST started during delivery. Its id follows on from 0 and 1.
  REQUIRE(f.http.live.size() == 1);
  CHECK(next->id() == 2);
  CHECK(f.Post()->body() == f.ExpectedBody({next}));
}

// At destruction a and b are in flight, c waits for its retry and d for quiet time, which accounts
// for two live POSTs and two alarms.
TEST_CASE("mux destroyed with POSTs in flight and retries waiting releases them and calls nobody") {
  MuxFixture f;
  f.Submit(f.Request("a"), true);
  f.Submit(f.Request("b"), true);
  f.Submit(f.Request("c"), true);
  f.Post(2)->Finish(502, "text/plain", "");
  f.Submit(f.Request("d"), false);
  CHECK(f.http.live.size() == 2);
  CHECK(f.alarms.scheduled_count() == 2);
  // The mux is destroyed by hand so that the factory, the alarms and the log are still there to be
  // examined.
  f.mux.reset();
  CHECK(f.http.live.empty());
  // released counts POSTs deleted without a final callback, so both were given up and not
  // answered.
  CHECK(f.http.released == 2);
  CHECK(f.alarms.scheduled_count() == 0);
  CHECK(f.log.empty());
}

TEST_CASE("mux ids run across POSTs and wrap after 65535 to 0") {
  MuxFixture f;
  f.mux->set_paused(true);
  // 65536 requests use every id from 0 to 65535 once. Pausing collects them, and their records of
  // at least 19 bytes each, over a megabyte together, cannot fit in one POST.
  for (int i = 0; i < 65536; ++i) f.Submit(f.Request("r"), true);
  f.mux->set_paused(false);
  f.mux->SendQueued();
  CHECK(f.http.created() > 1);
  CHECK(f.requests[0]->id() == 0);
  // The cast makes the comparison hold whether id() yields 65535 or the sign-extended value -1.
  CHECK(static_cast<uint16_t>(f.requests[65535]->id()) == 65535);
  KeftServiceRequest* next = f.Request("next");
  f.Submit(next, true);
  CHECK(next->id() == 0);
}
