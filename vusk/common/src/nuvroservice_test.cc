// Server suggestions end to end on the device clock: the throttle's pause,
// requests through the multiplexer with POSTs answered by hand, answers
// stored in the cache and shown, back-off on overload, the outstanding
// limit, and location use.
#include "vusk/common/inc/nuvroservice.h"

#include <doctest/doctest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/base/winm/internal/message_pump_test_support.h"
#include "common/base/winm/public/winmgtime.h"
#include "common/base/winm/public/winmtimerfactory.h"
#include "common/keft/internal/mux_test_support.h"
#include "common/keft/internal/testmessages.h"
#include "common/persistence/public/winmfile.h"
#include "server/mux_endpoint.h"
#include "testing/test_device.h"
#include "vusk/common/inc/searchpluginsettings.h"
#include "vusk/common/inc/suggestserviceimpl.h"
#include "vusk/common/inc/winmprefstorage.h"
#include "vusk/common/src/server_suggest_test_support.h"
#include "vusk/common/src/suggest_test_support.h"

using ombrix::server::BuildMuxReply;
using ombrix::server::MakeAnswer;
using ombrix::server::MuxReplyRecord;

namespace {

// Runs the suggestion path from a typed text to the list shown, with fakes for HTTP, location and
// network. In ServerFixture, Type hands a text to the SuggestServiceImpl, the cached provider
// looks in the cache, the throttle waits, and the server provider asks NuvroService, whose request
// leaves through the multiplexer as a POST. Answer finishes the oldest open POST by hand, and its
// items travel back into the cache and on to the RecordingListener. The clock is frozen and moved
// on by AdvanceAndPump, so a pause can be tested to the millisecond.
typedef std::vector<std::string> Strings;

constexpr char kEndpoint[] = "http://127.0.0.1:9/m/appreq/pocketquery";
constexpr int64_t kStartMillis = 1262304000000;

uint32_t Read32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// The ids of the service records of a POST body: version, client
// information, then records of header (length, type), id, name, ...
std::vector<int> RecordIds(const std::string& body) {
  std::vector<int> ids;
  size_t at = 2;
  // A header is 6 bytes, 4 of length and 2 of type, and the length does not count it. A record of
  // length 10 therefore takes up 16 bytes.
  at += 6 + Read32(body, at);
  while (at + 8 <= body.size()) {
    ids.push_back(static_cast<uint8_t>(body[at + 6]) << 8 | static_cast<uint8_t>(body[at + 7]));
    at += 6 + Read32(body, at);
  }
  return ids;
}

// The request message's query field as it stands in a POST body.
std::string QueryField(const std::string& query) {
  // 0x12 is field 2 with a length-delimited value (2 << 3 | 2), so wea becomes 12 03 77 65 61. The
  // length is written as a single byte, so the query must stay below 128 bytes.
  return std::string(1, '\x12') + static_cast<char>(query.size()) + query;
}

NuvroSuggestResponseProto* QueryReply(const Strings& texts) {
  NuvroSuggestResponseProto* reply = new NuvroSuggestResponseProto;
  for (const std::string& text : texts) {
    NuvroResultItemProto* item = reply->results.Add();
    item->kind.Set(kNuvroResultSuggestion);
    item->suggestion.Mutable()->kind.Set(kNuvroSuggestionQuery);
    item->suggestion.Mutable()->text.Set(G(text));
  }
  return reply;
}

// The container's suggest set with the server behind the cache.
struct ServerFixture {
  ServerFixture()
      : files(G("Ombrix Mobile")),
        prefs(GetSearchPluginKey()),
        cache(&files),
        service(&clock, &cache),
        nuvro(&location),
        throttle(&timers),
        server(&nuvro, &throttle, &cache, &clock, &network),
        cached(&cache, &server, &service, &prefs, kDefaultSuggestLimit) {
    FreezeClockAt(kStartMillis);
    KeftClientConfig* config = NewMuxTestConfig(kEndpoint);
    mux.reset(new MobileServiceMux(&alarms, &http, &clock, new KeftClientInfo(config), config));
    SetKeftServiceMux(mux.get());
    // The throttle and the server need each other, as do the server and the cached provider; the
    // constructors take one direction and these setters close the circle.
    throttle.set_target(&server);
    server.set_cached_provider(&cached);
    service.AddProvider(&cached);
    service.AddListener(&listener);
    service.SetLimit(kDefaultSuggestLimit);
  }
  ~ServerFixture() {
    // Cancelled while the multiplexer is still set; the global pointer is then cleared before the
    // member it points to is destroyed.
    nuvro.CancelAll();
    SetKeftServiceMux(nullptr);
  }

  void Type(const std::string& text, int64_t then_ms = 0) {
    service.QueryChanged(G(text));
    if (then_ms > 0) AdvanceAndPump(then_ms);
  }
  int Posts() const { return http.created(); }
  std::string LastBody() {
    REQUIRE(!http.live.empty());
    return http.live.back()->body();
  }
  // Answers the oldest open POST's record with status and the reply.
  void Answer(int status, const ProtoMessage& reply) {
    REQUIRE(!http.live.empty());
    FakeHttpRequest* post = http.live.front();
    std::vector<MuxReplyRecord> records;
    // Every service record in the POST gets the same answer under its own id, by which the
    // multiplexer can match it.
    for (int id : RecordIds(post->body())) records.push_back({id, MakeAnswer(status, MessageBytes(reply))});
    // The HTTP status stays 200 even for a 503: that status belongs to the service's answer inside
    // the multiplexed reply.
    post->Finish(200, kKeftContentType, BuildMuxReply(1, records));
  }
  void Answer(int status, const Strings& texts) {
    std::unique_ptr<NuvroSuggestResponseProto> reply(QueryReply(texts));
    Answer(status, *reply);
  }

  TestDevice device;
  WinmClock clock;
  AlarmList alarms;
  FakeHttpFactory http;
  std::unique_ptr<MobileServiceMux> mux;
  WinmTimerFactory timers;
  WinmFileFactory files;
  WinmPrefStorage prefs;
  FakeLocation location;
  FakeNetwork network;
  OmbrixSuggestCache cache;
  SuggestServiceImpl service;
  NuvroService nuvro;
  SuggestThrottle throttle;
  ServerSuggestProvider server;
  CachedSuggestProvider cached;
  RecordingListener listener;
};

}  // namespace

TEST_CASE("three keys within 250 ms give one request, for the last text") {
  ServerFixture f;
  f.Type("w", 100);
  f.Type("we", 100);
  // Each key starts the pause of 250 ms anew: this one comes at 200 ms, so nothing may go out by
  // 449 and the request is due at 450.
  f.Type("wea", 249);
  CHECK(f.Posts() == 0);
  AdvanceAndPump(1);
  REQUIRE(f.Posts() == 1);
  CHECK(f.LastBody().find(QueryField("wea")) != std::string::npos);
  CHECK(f.LastBody().find("g:nvr/s") != std::string::npos);
}

TEST_CASE("an answer is stored in the cache and shown, and spares the server the same query") {
  ServerFixture f;
  f.Type("wea", 250);
  f.Answer(200, Strings{"weather", "wealth"});
  CHECK(Texts(f.listener.last) == Strings{"weather", "wealth"});
  CHECK(f.cache.count() == 1);
  CHECK(f.nuvro.outstanding() == 0);
  f.Type("we", 250);
  f.Type("wea", 1000);
  // The second POST is for we; wea comes from the cache, even with a full second for a request to
  // go out.
  CHECK(f.Posts() == 2);
  CHECK(Texts(f.listener.last) == Strings{"weather", "wealth"});
}

TEST_CASE("a fresh cache entry stops a pause that is already running") {
  ServerFixture f;
  f.Type("we", 100);
  std::unique_ptr<NuvroSuggestResponseProto> reply(QueryReply({"weather"}));
  GVector<SuggestionData*> data;
  data.Append(new TextSuggestionData(kSuggestionQuery, G("weather")));
  f.cache.StoreAnswer(G("wea"), kDefaultSuggestLimit, data, f.clock.Now());
  delete data[0];
  f.Type("wea", 1000);
  CHECK(f.Posts() == 0);
  CHECK(Texts(f.listener.last) == Strings{"weather"});
}

TEST_CASE("no request while the network may not be used") {
  ServerFixture f;
  f.network.allowed = false;
  f.Type("wea", 1000);
  CHECK(f.Posts() == 0);
}

TEST_CASE("the third overload in a row retries the last text after 600 seconds") {
  ServerFixture f;
  const char* texts[] = {"a", "ab", "abc"};
  for (const char* text : texts) {
    f.Type(text, 250);
    f.Answer(503, Strings{});
  }
  // The first two overloads bring no wait, so the next text goes out after the usual 250 ms; the
  // third sets 600 seconds.
  CHECK(f.throttle.failures() == 3);
  CHECK(f.throttle.backoff_seconds() == 600);
  CHECK(f.network.uses == 3);
  int posts = f.Posts();
  // Typing during the wait does not shorten it.
  f.Type("abcd", 599000);
  CHECK(f.Posts() == posts);
  AdvanceAndPump(999);
  CHECK(f.Posts() == posts);
  AdvanceAndPump(1);
  REQUIRE(f.Posts() == posts + 1);
  CHECK(f.LastBody().find(QueryField("abcd")) != std::string::npos);
  // A reply resets the count: the next overload has no back-off.
  f.Answer(200, Strings{"abcde"});
  CHECK(f.throttle.failures() == 0);
  CHECK(f.network.uses == 0);
  f.Type("abcdx", 250);
  f.Answer(503, Strings{});
  CHECK(f.throttle.failures() == 1);
  CHECK(f.throttle.backoff_seconds() == 0);
  AdvanceAndPump(3600000);
  // One POST was the retry and one was for abcdx; an hour later there is still no third, as a
  // first overload sets no back-off.
  CHECK(f.Posts() == posts + 2);
}

TEST_CASE("other failures only count a use of the network") {
  ServerFixture f;
  f.Type("wea", 250);
  f.Answer(404, Strings{});
  CHECK(f.throttle.failures() == 0);
  CHECK(f.network.uses == 1);
}

TEST_CASE("the back-off grows to the sixteenth overload and its delay never overflows the timer") {
  TestDevice device;
  WinceClockFreeze(true);
  WinmTimerFactory timers;
  struct Target : SuggestThrottleTarget {
    void Fire() override { ++fired; }
    int fired = 0;
  } target;
  SuggestThrottle throttle(&timers);
  throttle.set_target(&target);
  std::vector<int32_t> backoffs;
  for (int i = 0; i < 20; ++i) {
    throttle.OnOverload();
    backoffs.push_back(throttle.backoff_seconds());
  }
  CHECK(std::vector<int32_t>(backoffs.begin(), backoffs.begin() + 6) ==
        std::vector<int32_t>{0, 0, 600, 1800, 4200, 9000});
  // From the third overload on, the wait is 600 * (2^(n - 2) - 1) seconds: 600, 1800, 4200. The
  // sixteenth gives 9829800 seconds, and later ones leave it there.
  CHECK(backoffs[15] == 600 * ((1 << 14) - 1));
  CHECK(backoffs[19] == backoffs[15]);
  // 9829800 seconds are 9829800000 ms, more than a signed 32-bit value holds, so the delay stops
  // at 2147483647.
  CHECK(throttle.BackOffMillis() == std::numeric_limits<int32_t>::max());
  AdvanceAndPump(std::numeric_limits<int32_t>::max() - 1);
  CHECK(target.fired == 0);
  AdvanceAndPump(1);
  CHECK(target.fired == 1);
}

TEST_CASE("an eleventh request drops the oldest, whose answer never arrives") {
  ServerFixture f;
  struct Replies : NuvroReplyListener {
    void OnReply(const GString& query, const GVector<SuggestionData*>&) override { queries.push_back(Utf8(query)); }
    void OnFailure(int32_t) override { queries.push_back("failure"); }
    Strings queries;
  } replies;
  for (int i = 0; i < 11; ++i) f.nuvro.Request(G("q" + std::to_string(i)), &replies);
  CHECK(f.nuvro.outstanding() == 10);
  REQUIRE(f.Posts() == 11);
  // The oldest POST is still open at the HTTP layer though q0 was dropped; its answer must reach
  // no listener, and the second answer is q1's.
  f.Answer(200, Strings{"x"});
  f.Answer(200, Strings{"y"});
  CHECK(replies.queries == Strings{"q1"});
}

TEST_CASE("suspending cancels the outstanding requests") {
  ServerFixture f;
  f.Type("wea", 250);
  REQUIRE(f.nuvro.outstanding() == 1);
  f.service.SuspendProviders();
  CHECK(f.nuvro.outstanding() == 0);
  // The POST can still be answered after the cancel; a late answer must not fill the cache.
  f.Answer(200, Strings{"weather"});
  CHECK(f.cache.count() == 0);
}

TEST_CASE("the position and local pins go with location use only") {
  struct Case {
    bool enabled;
    bool has_position;
    bool position_sent;
    Strings shown;
  };
  // With location use off, a known position is held back and the pin is hidden; with it on but no
  // position, none is sent and the pin still shows.
  const Case cases[] = {
      {false, true, false, {"weather"}},
      {true, false, false, {"weather", "wea cafe"}},
      {true, true, true, {"weather", "wea cafe"}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.enabled);
    CAPTURE(c.has_position);
    ServerFixture f;
    f.location.enabled = c.enabled;
    f.location.has_position = c.has_position;
    f.Type("wea", 250);
    std::string body = f.LastBody();
    // Field 1 with its two doubles: 0A 12 09 ... 11 ...
    CHECK((body.find("\x0A\x12\x09") != std::string::npos) == c.position_sent);
    // 0x38 is field 7 as a varint (7 << 3 | 0); the flag is written even when it is false.
    CHECK(body.find(std::string("\x38") + (c.enabled ? '\x01' : '\x00')) != std::string::npos);
    std::unique_ptr<NuvroSuggestResponseProto> reply(QueryReply({"weather"}));
    NuvroResultItemProto* pin = reply->results.Add();
    pin->kind.Set(kNuvroResultPin);
    pin->pin.Mutable()->query.Set(G("wea cafe"));
    f.Answer(200, *reply);
    CHECK(Texts(f.listener.last) == c.shown);
  }
}

TEST_CASE("reply items become data of their kinds, unexpected ones left out") {
  ServerFixture f;
  f.location.enabled = true;
  f.Type("w", 250);
  NuvroSuggestResponseProto reply;
  // No kind is set here, yet a local ad is expected: an unset kind reads as kNuvroResultAd.
  reply.results.Add()->ad.Mutable()->text.Set(G("ad"));
  NuvroResultItemProto* listing = reply.results.Add();
  listing->kind.Set(kNuvroResultListing);
  listing->listing.Mutable()->text.Set(G("listing"));
  NuvroResultItemProto* nav = reply.results.Add();
  nav->kind.Set(kNuvroResultSuggestion);
  // The suggestion's own kind is left unset as well and reads as navigation.
  nav->suggestion.Mutable()->text.Set(G("http://w.example"));
  nav->suggestion.Mutable()->title.Set(G("W site"));
  reply.results.Add()->kind.Set(4);
  reply.results.Add()->kind.Set(kNuvroResultSuggestion);
  reply.results.Add()->kind.Set(9);
  f.Answer(200, reply);
  GVector<const SuggestionData*> data;
  bool flag = false;
  REQUIRE(f.cache.Lookup(G("w"), kDefaultSuggestLimit, f.clock.Now(), &data, &flag) == kSuggestCacheFresh);
  // Six items went in; kinds 4 and 9 give no data and leave no gap in the order.
  REQUIRE(data.count() == 4);
  CHECK(data[0]->kind() == kSuggestionLocalAd);
  CHECK(data[1]->kind() == kSuggestionBrnq);
  CHECK(data[2]->kind() == kSuggestionNav);
  CHECK(Utf8(data[2]->GetKey()) == "W site");
  // A suggestion without its payload: a navigation with empty address.
  CHECK(data[3]->kind() == kSuggestionNav);
  CHECK(data[3]->IsEmpty());
}
