// Service requests over the multiplexer with POSTs answered by hand: the
// suggestion request's record and reply, held responses, refused replies,
// cancelling, resending, and the cookie request.
#include "common/keft/public/keftprotorequest.h"

#include <doctest/doctest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/base/winm/public/winmgtime.h"
#include "common/keft/internal/mux_test_support.h"
#include "common/keft/internal/testmessages.h"
#include "common/keft/public/keftcookierequest.h"
#include "common/keft/public/nuvroprotorequest.h"
#include "server/mux_endpoint.h"
#include "testing/test_device.h"
#include "wince_device.h"

using ombrix::server::BuildMuxReply;
using ombrix::server::MakeAnswer;
using ombrix::server::MuxAnswer;

namespace {

// Requests run through a real multiplexer whose HTTP side is a fake. A test starts a call, takes
// the POST from RequestFixture, answers it by record id and reads what CallListener noted. The
// fixture installs its multiplexer globally, so it is declared before the requests: they are then
// destroyed first, while the multiplexer their destructors look up still exists. Calls delete
// themselves when they finish or are cancelled, so each one must end in one of the two ways and
// not be touched afterwards.
typedef std::vector<std::string> Strings;

constexpr char kEndpoint[] = "http://127.0.0.1:9/m/appreq/pocketquery";

// Records how each call ended, and the status of its response record.
class CallListener : public RequestListener {
 public:
  void OnComplete(AsyncRequest* request) override { Note("complete", request); }
  void OnFailed(AsyncRequest* request) override { Note("failed", request); }

  Strings events;

 private:
  // The response is read inside the callback, since the call deletes itself right after it. An
  // event without a number means the call ended without a response record, as it does for a held
  // response or a missing multiplexer.
  void Note(const std::string& what, AsyncRequest* request) {
    KeftResponse* response = static_cast<KeftCall*>(request)->response();
    events.push_back(what + (response != nullptr ? " " + std::to_string(response->Status()) : ""));
  }
};

struct RequestFixture {
  RequestFixture() {
    // Time stands still from here on and moves only through Tick.
    WinceClockFreeze(true);
    KeftClientConfig* config = NewMuxTestConfig(kEndpoint);
    mux.reset(new MobileServiceMux(&alarms, &http, &clock, new KeftClientInfo(config), config));
    SetKeftServiceMux(mux.get());
  }
  ~RequestFixture() { EndMux(); }

  void EndMux() {
    // The global goes first, so a request that outlives the multiplexer finds none instead of a
    // dangling pointer. A second run, from the destructor, does nothing more.
    SetKeftServiceMux(nullptr);
    mux.reset();
  }
  void Tick(int ms) {
    WinceClockAdvance(ms);
    alarms.FireDueAlarms();
  }
  // The newest POST still open; a test without one stops here.
  FakeHttpRequest* Post() {
    REQUIRE(!http.live.empty());
    return http.live.back();
  }
  // Answers the last POST with one record for the request record's id.
  void Answer(KeftRequest* record, const MuxAnswer& answer) {
    Post()->Finish(200, kKeftContentType, BuildMuxReply(1, {{record->id(), answer}}));
  }

  TestDevice device;
  WinmClock clock;
  AlarmList alarms;
  FakeHttpFactory http;
  // Declared after the alarms, the HTTP factory and the clock it points to, so it is destroyed
  // before them.
  std::unique_ptr<MobileServiceMux> mux;
  CallListener listener;
};

int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  // The search moves on by one character, so overlapping matches count too: "aaa" holds "aa"
  // twice.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A suggestion request for the query, and a reply with one query suggestion.
struct Exchange {
  Exchange() : request(&message) {
    message.query.Set(GString::FromUtf8("wea"));
    NuvroResultItemProto* item = reply.results.Add();
    item->kind.Set(kNuvroResultSuggestion);
    item->suggestion.Mutable()->kind.Set(kNuvroSuggestionQuery);
    item->suggestion.Mutable()->text.Set(GString::FromUtf8("weather"));
  }
  // The request keeps a pointer to the message, so the message has to stay declared before it.
  NuvroSuggestRequestProto message;
  NuvroSuggestResponseProto reply;
  NuvroProtoRequest request;
};

}  // namespace

TEST_CASE("a suggestion request sends its message to g:nvr/s and parses the reply") {
  RequestFixture f;
  Exchange x;
  x.request.NewCall()->Start(&f.listener);
  REQUIRE(f.http.live.size() == 1u);
  std::string body = f.Post()->body();
  CHECK(Occurrences(body, "g:nvr/s") == 1);
  CHECK(Occurrences(body, MessageBytes(x.message)) == 1);
  // The record stays with the request after the POST has gone out, so its id is still there to
  // answer.
  f.Answer(x.request.record(), MakeAnswer(200, MessageBytes(x.reply)));
  CHECK(f.listener.events == Strings{"complete 200"});
  REQUIRE(x.request.ResponseMessage() != nullptr);
  CHECK(Utf8(x.request.ResponseMessage()->results[0].suggestion.value().text.value()) == "weather");
  CHECK(x.request.RequestMessage() == &x.message);
}

TEST_CASE("a held response completes the next send without asking the server") {
  RequestFixture f;
  Exchange x;
  x.request.NewCall()->Start(&f.listener);
  f.Answer(x.request.record(), MakeAnswer(200, MessageBytes(x.reply)));
  x.request.NewCall()->Start(&f.listener);
  // The second event has no status: the held response ends the call inside Send, with no record
  // behind it.
  CHECK(f.listener.events == Strings{"complete 200", "complete"});
  CHECK(f.http.created() == 1);
  // After a reset the request goes to the server again.
  x.request.Reset();
  x.request.NewCall()->Start(&f.listener);
  CHECK(f.http.created() == 2);
  CHECK(Occurrences(f.Post()->body(), MessageBytes(x.message)) == 1);
  f.Answer(x.request.record(), MakeAnswer(200, MessageBytes(x.reply)));
}

TEST_CASE("a reply that is refused or does not parse fails the call") {
  struct Case {
    int status;
    std::string payload;
    const char* event;
  };
  NuvroSuggestResponseProto reply;
  reply.results.Add()->kind.Set(kNuvroResultPin);
  // This payload would parse, so the status alone refuses it. The next one has a good status but
  // announces nine bytes and brings one. Both events still carry the status, because a failed call
  // gets the response too.
  const Case cases[] = {
      {404, MessageBytes(reply), "failed 404"},
      {200, "\x0A\x09\x08", "failed 200"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.status);
    RequestFixture f;
    Exchange x;
    x.request.NewCall()->Start(&f.listener);
    f.Answer(x.request.record(), MakeAnswer(c.status, c.payload));
    CHECK(f.listener.events == Strings{c.event});
    CHECK_FALSE(x.request.response_held());
  }
}

TEST_CASE("cancelling a submitted request withdraws its record and tells no one") {
  RequestFixture f;
  Exchange x;
  KeftCall* call = x.request.NewCall();
  call->Start(&f.listener);
  // The id is taken now, because cancelling deletes the record.
  int id = x.request.record()->id();
  call->Cancel();
  CHECK(x.request.record() == nullptr);
  // The POST itself goes on; its answer finds no record with that id and must reach nobody.
  f.Post()->Finish(200, kKeftContentType, BuildMuxReply(1, {{id, MakeAnswer(200, MessageBytes(x.reply))}}));
  CHECK(f.listener.events.empty());
}

TEST_CASE("a call cancels safely before any send and after the multiplexer has gone") {
  RequestFixture f;
  {
    Exchange x;
    // No record exists yet, so this frees the call and nothing else.
    x.request.NewCall()->Cancel();
  }
  Exchange x;
  // The record waits in the scheduler and is still there when the multiplexer goes. The cancel
  // then has no multiplexer to withdraw it from and just deletes it.
  x.request.set_send_now(false);
  KeftCall* call = x.request.NewCall();
  call->Start(&f.listener);
  f.EndMux();
  call->Cancel();
  CHECK(x.request.record() == nullptr);
  CHECK(f.listener.events.empty());
}

TEST_CASE("without a multiplexer a started call fails at once") {
  RequestFixture f;
  f.EndMux();
  Exchange x;
  x.request.NewCall()->Start(&f.listener);
  // Send fails before it creates a record. The cookie request below has had one since its
  // construction, yet ends the same way.
  CHECK(x.request.record() == nullptr);
  CHECK_FALSE(x.request.submitted());
  CHECK(f.listener.events == Strings{"failed"});
  KeftCookieRequest cookie;
  cookie.NewCall()->Start(&f.listener);
  CHECK(f.listener.events == Strings{"failed", "failed"});
}

TEST_CASE("a second send without a reset carries only the current message") {
  RequestFixture f;
  Exchange x;
  x.request.NewCall()->Start(&f.listener);
  // A refused reply is not held, so the next call goes to the server without a Reset.
  f.Answer(x.request.record(), MakeAnswer(404, ""));
  x.message.query.Set(GString::FromUtf8("weat"));
  x.request.NewCall()->Start(&f.listener);
  REQUIRE(f.http.live.size() == 1u);
  CHECK(Occurrences(f.Post()->body(), MessageBytes(x.message)) == 1);
  // "wea" is also the start of "weat", so finding it once shows that the old message is gone from
  // the payload.
  CHECK(Occurrences(f.Post()->body(), "wea") == 1);
  f.Answer(x.request.record(), MakeAnswer(200, MessageBytes(x.reply)));
  CHECK(f.listener.events == Strings{"failed 404", "complete 200"});
}

TEST_CASE("sending again while the record waits withdraws it before the payload is rewritten") {
  RequestFixture f;
  Exchange x;
  x.request.set_send_now(false);
  KeftCall* first = x.request.NewCall();
  first->Start(&f.listener);
  CHECK(f.mux->scheduler()->pending_count() == 1);
  // The sender gives up the first call and sends the request anew.
  x.request.NewCall()->Start(&f.listener);
  // By now the first record has left the scheduler, so the batch that goes out carries one record
  // and not two sharing a payload.
  f.Tick(200);
  REQUIRE(f.http.live.size() == 1u);
  CHECK(Occurrences(f.Post()->body(), "g:nvr/s") == 1);
  f.Answer(x.request.record(), MakeAnswer(200, MessageBytes(x.reply)));
  CHECK(f.listener.events == Strings{"complete 200"});
  // The new call detached this one, so nobody else frees it; its cancel no longer reaches the
  // request.
  first->Cancel();
}

TEST_CASE("a new call detaches the previous one, whose cancel leaves the new call alone") {
  RequestFixture f;
  Exchange x;
  KeftCall* first = x.request.NewCall();
  first->Start(&f.listener);
  int first_id = x.request.record()->id();
  CallListener second_listener;
  KeftCall* second = x.request.NewCall();
  // The first call lost its link to the request when the second was made. With the link in place,
  // this would clear the request's current call, and the second could not end.
  first->Cancel();
  // The first record was withdrawn: its answer ends nobody.
  f.Post()->Finish(200, kKeftContentType, BuildMuxReply(1, {{first_id, MakeAnswer(200, MessageBytes(x.reply))}}));
  second->Start(&second_listener);
  f.Answer(x.request.record(), MakeAnswer(200, MessageBytes(x.reply)));
  CHECK(f.listener.events.empty());
  CHECK(second_listener.events == Strings{"complete 200"});
}

TEST_CASE("a call outlives its destroyed request: its cancel is harmless and a late start fails") {
  RequestFixture f;
  // One call of each kind loses its request below: one in flight, one never started, and one of a
  // cookie request.
  KeftCall* started = nullptr;
  KeftCall* unstarted = nullptr;
  KeftCall* cookie_call = nullptr;
  int id = 0;
  {
    Exchange x;
    started = x.request.NewCall();
    started->Start(&f.listener);
    id = x.request.record()->id();
  }
  {
    Exchange x;
    unstarted = x.request.NewCall();
  }
  {
    KeftCookieRequest cookie;
    cookie_call = cookie.NewCall();
    cookie_call->Start(&f.listener);
  }
  // The oldest POST is the first exchange's. Its record went with the request, so the answer has
  // nowhere to go.
  f.http.live.front()->Finish(200, kKeftContentType,
                              BuildMuxReply(1, {{id, MakeAnswer(200, std::string())}}));
  CHECK(f.listener.events.empty());
  // With no request left, the two cancels only free the calls. The late start has nothing to send
  // through, so it reports a failure and frees itself.
  started->Cancel();
  cookie_call->Cancel();
  unstarted->Start(&f.listener);
  CHECK(f.listener.events == Strings{"failed"});
}

TEST_CASE("the cookie is taken only from a 200 reply of exactly 8 bytes") {
  struct Case {
    const char* name;
    int status;
    std::string payload;
    long declared;
    bool taken;
  };
  const std::string eight("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  // The 404 row carries eight good bytes, so it is the status that refuses them. The two declared
  // rows let the stated length and the bytes sent disagree, each time with one of the two being
  // eight.
  const Case cases[] = {
      {"8 bytes", 200, eight, -1, true},
      {"7 bytes", 200, eight.substr(0, 7), -1, false},
      {"9 bytes", 200, eight + "\x09", -1, false},
      {"declared 9, 8 sent", 200, eight, 9, false},
      {"declared 8, 9 sent", 200, eight + "\x09", 8, false},
      {"status 404", 404, eight, -1, false},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    RequestFixture f;
    KeftCookieRequest cookie;
    cookie.NewCall()->Start(&f.listener);
    CHECK(Occurrences(f.Post()->body(), "g:c") == 1);
    f.Post()->Finish(200, kKeftContentType,
                     BuildMuxReply(1, {{cookie.record()->id(), MakeAnswer(c.status, c.payload, "", c.declared)}}));
    CHECK(cookie.has_cookie() == c.taken);
    // The first four bytes form the high half: 0x01020304 shifted up by 32 bits, joined with
    // 0x05060708. A cookie that was not taken reads as 0.
    CHECK(cookie.GetCookie() == (c.taken ? 0x0102030405060708ull : 0u));
    CHECK(f.listener.events == Strings{std::string(c.taken ? "complete " : "failed ") + std::to_string(c.status)});
  }
}

TEST_CASE("a cookie request with its cookie completes at once, and a cancelled one is not sent again") {
  RequestFixture f;
  KeftCookieRequest cookie;
  cookie.NewCall()->Start(&f.listener);
  // The length 8 is passed along because the bytes start with zeros, at which a plain C string
  // would end. The last byte, 2A, makes 42.
  f.Post()->Finish(200, kKeftContentType,
                   BuildMuxReply(1, {{cookie.record()->id(), MakeAnswer(200, std::string("\0\0\0\0\0\0\0\x2A", 8))}}));
  cookie.NewCall()->Start(&f.listener);
  CHECK(f.listener.events == Strings{"complete 200", "complete"});
  CHECK(cookie.GetCookie() == 42u);
  CHECK(f.http.created() == 1);

  KeftCookieRequest cancelled;
  cancelled.set_send_now(false);
  KeftCall* first = cancelled.NewCall();
  first->Start(&f.listener);
  // A cookie request has a single record for its whole life, and cancelling deletes it.
  first->Cancel();
  KeftCall* again = cancelled.NewCall();
  // With no record left, Send returns without ending the call: no event comes, no POST opens even
  // after the two seconds, and the final cancel is needed to free the call.
  again->Start(&f.listener);
  f.Tick(2000);
  CHECK(f.http.created() == 1);
  again->Cancel();
}

TEST_CASE("a cookie record sent again leaves its first POST, so that POST's end does not resend it") {
  RequestFixture f;
  KeftCookieRequest cookie;
  cookie.NewCall()->Start(&f.listener);
  FakeHttpRequest* first = f.Post();
  // Sends the same record again under the same call. It leaves the first batch before it joins the
  // second, so two POSTs are open and only the newer one holds it.
  cookie.Send();
  REQUIRE(f.http.live.size() == 2u);
  f.Answer(cookie.record(), MakeAnswer(404, std::string(8, '\0')));
  CHECK(f.listener.events == Strings{"failed 404"});
  // A failed POST would put the records it still holds back for a retry; this one holds none, so
  // nothing is deferred.
  first->Finish(502, "text/plain", "");
  CHECK(f.mux->scheduler()->deferred_count() == 0);
}
