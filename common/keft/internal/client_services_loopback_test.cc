// The stand-in server's suggestion and cookie services seen by the client's
// own requests over the loopback: what the server reads from a request, and
// that every reply it builds is read back as it was meant.
#include <doctest/doctest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/keft/internal/loopback_mux_test_support.h"
#include "common/keft/public/keftcookierequest.h"
#include "common/keft/public/nuvroprotorequest.h"

using ombrix::server::AdResult;
using ombrix::server::CookieAnswer;
using ombrix::server::KindOnlyResult;
using ombrix::server::ListingResult;
using ombrix::server::NavResult;
using ombrix::server::PinResult;
using ombrix::server::QueryResult;
using ombrix::server::SuggestAnswer;
using ombrix::server::SuggestRequestSeen;
using ombrix::server::SuggestResults;
using ombrix::server::SuggestStatus;

namespace {

// How the call ended: "complete 200", "failed 503", ...
class EndListener : public RequestListener {
 public:
  // Runs the client's real suggestion and cookie requests against a local server and compares both
  // ends. A test sets the server's answer, starts the call with an EndListener, pumps until it is
  // answered, and then checks the listener's text, what the server saw and the parsed reply. The
  // pump must come before the checks, since the outcome is only recorded when the listener is
  // called.
  void OnComplete(AsyncRequest* request) override { Note("complete", request); }
  void OnFailed(AsyncRequest* request) override { Note("failed", request); }
  std::string ended;

 private:
  void Note(const std::string& what, AsyncRequest* request) {
    KeftResponse* response = static_cast<KeftCall*>(request)->response();
    // A call that ended without any response is noted with status 0.
    ended = what + " " + std::to_string(response != nullptr ? response->Status() : 0);
  }
};

// Bundles a message, the request built on its address and the listener. A test may still change
// the message until Start, as the first one does with the location. The object must stay alive
// until the call has ended, because the call reports to its listener.
struct SuggestCall {
  explicit SuggestCall(const std::string& query) : request(&message) {
    message.query.Set(GString::FromUtf8(query.c_str()));
    NuvroRequestFlagsProto* flags = message.flags.Mutable();
    flags->flag3.Set(true);
    flags->flag6.Set(true);
    flags->location_used.Set(false);
  }
  void Start() { request.NewCall()->Start(&listener); }

  // Declared before the request so that it is constructed first and destroyed last.
  NuvroSuggestRequestProto message;
  NuvroProtoRequest request;
  EndListener listener;
};

}  // namespace

TEST_CASE("client services the suggestion service reads the request and answers results of every kind") {
  LoopbackMuxDevice d;
  d.net.suggest.SetAnswer("piz", SuggestResults({AdResult("pizza ad"), ListingResult("pizza place"),
                                                 QueryResult("pizza"), NavResult("http://pizza.example/", "Pizza"),
                                                 PinResult("pizza near me"), KindOnlyResult(4), KindOnlyResult(9)}));
  SuggestCall call("piz");
  NuvroRequestFlagsProto* flags = call.message.flags.Mutable();
  // Replaces the false that the constructor set, so the server's reading of true comes from this
  // message.
  flags->location_used.Set(true);
  NuvroPointProto* position = call.message.position.Mutable();
  // Both coordinates are exact in binary, so they can be compared with == after the trip; the
  // second also tests a negative sign.
  position->latitude.Set(52.5);
  position->longitude.Set(-13.25);
  call.Start();
  REQUIRE(d.PumpUntilAnsweredInHostTime());
  CHECK(call.listener.ended == "complete 200");

  std::vector<SuggestRequestSeen> seen = d.net.suggest.Requests();
  REQUIRE(seen.size() == 1);
  CHECK(seen[0].parsed);
  CHECK(seen[0].query == "piz");
  CHECK(seen[0].location_used);
  CHECK(seen[0].has_position);
  CHECK(seen[0].latitude == 52.5);
  CHECK(seen[0].longitude == -13.25);

  const NuvroSuggestResponseProto* reply = call.request.ResponseMessage();
  REQUIRE(reply != nullptr);
  // The checks below index up to 6, so a shorter reply has to stop the test here.
  REQUIRE(reply->results.count() == 7);
  CHECK(Utf8(reply->results[0].ad.value().text.value()) == "pizza ad");
  CHECK(reply->results[1].kind.value() == kNuvroResultListing);
  CHECK(Utf8(reply->results[1].listing.value().text.value()) == "pizza place");
  // Queries and navigations both arrive as suggestions and are told apart by this inner kind.
  CHECK(reply->results[2].suggestion.value().kind.value() == kNuvroSuggestionQuery);
  CHECK(Utf8(reply->results[2].suggestion.value().text.value()) == "pizza");
  CHECK(reply->results[3].suggestion.value().kind.value() == kNuvroSuggestionNavigation);
  // A navigation carries its address as the text and its caption in the title.
  CHECK(Utf8(reply->results[3].suggestion.value().text.value()) == "http://pizza.example/");
  CHECK(Utf8(reply->results[3].suggestion.value().title.value()) == "Pizza");
  CHECK(Utf8(reply->results[4].pin.value().query.value()) == "pizza near me");
  CHECK(reply->results[5].kind.value() == 4);
  // A result that has only a kind must not appear to hold a suggestion.
  CHECK_FALSE(reply->results[5].suggestion.has());
  CHECK(reply->results[6].kind.value() == 9);
}

TEST_CASE("client services a query without its own answer gets the default, in the record status it names") {
  struct Case {
    int status;
    const char* ended;
  };
  const Case cases[] = {{200, "complete 200"}, {500, "failed 500"}, {502, "failed 502"}, {503, "failed 503"}};
  for (const Case& c : cases) {
    CAPTURE(c.status);
    // A new device for each status keeps the list of queries down to the single one expected
    // below.
    LoopbackMuxDevice d;
    SuggestAnswer answer = SuggestResults({QueryResult("weather")});
    answer.status = c.status;
    d.net.suggest.SetDefaultAnswer(answer);
    // An answer for another query, with status 200, must not be chosen for "wea"; in the failing
    // rounds it would show up as "complete 200".
    d.net.suggest.SetAnswer("news", SuggestStatus(200));
    SuggestCall call("wea");
    call.Start();
    REQUIRE(d.PumpUntilAnsweredInHostTime());
    CHECK(call.listener.ended == c.ended);
    CHECK(d.net.suggest.Queries() == std::vector<std::string>{"wea"});
  }
}

TEST_CASE("client services a compressed answer is read and a delayed one waits for its delay") {
  LoopbackMuxDevice d;
  SuggestAnswer answer = SuggestResults({QueryResult("weather"), QueryResult("wealth")});
  answer.encoding = "g";
  answer.delay_ms = 300;
  d.net.suggest.SetDefaultAnswer(answer);
  SuggestCall call("wea");
  // Taken before the start, so the measured time includes the whole delay. Only a lower bound is
  // checked, as a slow host may take longer.
  auto start = std::chrono::steady_clock::now();
  call.Start();
  REQUIRE(d.PumpUntilAnsweredInHostTime());
  CHECK(std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(300));
  CHECK(call.listener.ended == "complete 200");
  REQUIRE(call.request.ResponseMessage() != nullptr);
  // Two results can be counted only if the compressed body was unpacked and parsed.
  CHECK(call.request.ResponseMessage()->results.count() == 2);
}

TEST_CASE("client services the cookie service answers the cookie the client reads, or the status it is given") {
  LoopbackMuxDevice d;
  // Eight different bytes, so a cookie cut to 32 bits or with its bytes swapped would not compare
  // equal.
  d.net.cookie.SetAnswer(CookieAnswer{200, 0x0102030405060708ull, 0});
  KeftCookieRequest cookie;
  EndListener listener;
  cookie.NewCall()->Start(&listener);
  REQUIRE(d.PumpUntilAnsweredInHostTime());
  CHECK(listener.ended == "complete 200");
  CHECK(cookie.GetCookie() == 0x0102030405060708ull);

  // The answer holds a cookie value next to the 503, and the client must still not take it.
  d.net.cookie.SetAnswer(CookieAnswer{503, 7, 0});
  // A fresh request, since the first already has a cookie. The listener can be reused because each
  // end overwrites its text.
  KeftCookieRequest refused;
  refused.NewCall()->Start(&listener);
  REQUIRE(d.PumpUntilAnsweredInHostTime());
  CHECK(listener.ended == "failed 503");
  CHECK_FALSE(refused.has_cookie());
  // The refused request counts as well.
  CHECK(d.net.cookie.requests() == 2);
}
