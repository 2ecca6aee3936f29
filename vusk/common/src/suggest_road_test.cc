// The road of one query end to end: keys typed into the suggest service, the
// throttle's pause on the device clock, the suggestion request through the
// real multiplexer and HTTP stack to the loopback server, the answer stored in
// the suggest cache and merged with history and easter eggs, and the cache,
// back-off and pref 33 rules seen from the typing side.
#include <doctest/doctest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/base/winm/public/winmgtime.h"
#include "common/keft/internal/loopback_mux_test_support.h"
#include "common/persistence/public/winmfile.h"
#include "vusk/common/inc/searchpluginsettings.h"
#include "vusk/common/inc/winmprefstorage.h"
#include "vusk/common/src/server_suggest_test_support.h"
#include "vusk/common/src/suggest_test_support.h"

using ombrix::server::NavResult;
using ombrix::server::QueryResult;
using ombrix::server::SuggestAnswer;
using ombrix::server::SuggestResults;
using ombrix::server::SuggestStatus;

namespace {

typedef std::vector<std::string> Strings;

constexpr int64_t kStartMillis = 1262304000000;
constexpr int64_t kDayMillis = 24 * 3600 * 1000LL;

// The suggest set over the loopback device and server.
struct Road {
  explicit Road(const Strings& history_texts = Strings(), const std::string& profile = "") : d(profile) {
    FreezeClockAt(kStartMillis);
    Restart();
    for (const std::string& text : history_texts) set->history.Add(TextSuggestionData(kSuggestionQuery, G(text)));
  }

  // The services anew over the same device, as after the program restarted.
  void Restart() {
    set.reset();
    set.reset(new SuggestSet(&d.clock, &d.timers, &files, &prefs, &listener));
  }
  // Types text, then lets ms of device time pass with the UI thread's
  // messages handled, and waits for the answers of what went out.
  void Type(const std::string& text, int64_t then_ms = 0) {
    set->service.QueryChanged(G(text));
    Wait(then_ms);
  }
  void Wait(int64_t ms) {
    if (ms > 0) AdvanceAndPump(ms);
    REQUIRE(d.PumpUntilAnsweredInHostTime());
  }
  Strings Queries() const { return d.net.suggest.Queries(); }
  Strings Shown() const { return Texts(listener.last); }
  // What the cache holds for query now: its texts, and whether fresh.
  Strings Cached(const std::string& query, SuggestCacheState* state) {
    GVector<const SuggestionData*> data;
    bool flag = false;
    *state = set->cache.Lookup(G(query), kDefaultSuggestLimit, d.clock.Now(), &data, &flag);
    Strings texts;
    for (const SuggestionData* item : data) texts.push_back(Utf8(item->GetText()));
    return texts;
  }

  LoopbackMuxDevice d;
  WinmFileFactory files{G("Ombrix Mobile")};
  WinmPrefStorage prefs{GetSearchPluginKey()};
  RecordingListener listener;
  std::unique_ptr<SuggestSet> set;
};

}  // namespace

TEST_CASE("suggest road keys within 250 ms send one request, whose answer is merged, shown and cached") {
  struct Case {
    Strings keys;
    Strings history;
    std::vector<ombrix::server::SuggestResult> answer;
    Strings shown;
  };
  const Case cases[] = {
      {{"p", "pi", "piz"},
       {"pizza hut", "pasta"},
       {QueryResult("pizza"), QueryResult("pizza hut"), NavResult("http://pizza.example/", "Pizza")},
       {"pizza hut", "pizza", "http://pizza.example//Pizza"}},
      {{"c", "co", "cogito"},
       {"cogito ergo sum"},
       {QueryResult("cogito ergo sum"), QueryResult("cogito")},
       {"cogito ergo sum", "ergo Ombrix"}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.keys.back());
    Road r(c.history);
    const std::string& last = c.keys.back();
    r.d.net.suggest.SetAnswer(last, SuggestResults(c.answer));
    for (size_t i = 0; i + 1 < c.keys.size(); ++i) r.Type(c.keys[i], 100);
    r.Type(last, 249);
    CHECK(r.Queries().empty());
    r.Wait(1);
    CHECK(r.Queries() == Strings{last});
    CHECK(r.Shown() == c.shown);
    SuggestCacheState state = kSuggestCacheMiss;
    Strings answer_texts;
    for (const auto& result : c.answer) answer_texts.push_back(result.text);
    CHECK(r.Cached(last, &state) == answer_texts);
    CHECK(state == kSuggestCacheFresh);
    // Nothing more goes out, however long the device runs.
    r.Wait(10000);
    CHECK(r.Queries().size() == 1);
  }
}

TEST_CASE("suggest road a query typed again is answered from the cache while fresh and asked again once old") {
  Road r;
  r.d.net.suggest.SetAnswer("piz", SuggestResults({QueryResult("pizza"), QueryResult("pizzeria")}));
  r.Type("piz", 250);
  REQUIRE(r.Queries().size() == 1);
  r.Type("pi", 100);
  r.Type("piz", 1000);
  CHECK(r.Queries().size() == 1);
  CHECK(r.Shown() == Strings{"pizza", "pizzeria"});
  // The answer was written to the file: after a restart it still spares the
  // server.
  r.Restart();
  r.Type("piz", 1000);
  CHECK(r.Queries().size() == 1);
  CHECK(r.Shown() == Strings{"pizza", "pizzeria"});

  // Eight days on the entry is old: shown, and the server asked again.
  r.d.net.suggest.SetAnswer("piz", SuggestResults({QueryResult("pizza party")}));
  r.Wait(8 * kDayMillis);
  r.Type("pi", 100);
  r.Type("piz");
  CHECK(r.Shown() == Strings{"pizza", "pizzeria"});
  r.Wait(250);
  CHECK(r.Queries() == Strings{"piz", "piz"});
  CHECK(r.Shown() == Strings{"pizza party"});
}

TEST_CASE("suggest road an answer that comes after one more key shows what extends the longer text") {
  Road r;
  SuggestAnswer slow = SuggestResults({QueryResult("pizza"), QueryResult("pizzeria"), QueryResult("pizza hut")});
  slow.delay_ms = 300;
  r.d.net.suggest.SetAnswer("piz", slow);
  r.Type("piz");
  AdvanceAndPump(250);
  REQUIRE(r.set->nuvro.outstanding() == 1);
  r.Type("pizz");
  r.Wait(0);
  CHECK(r.Queries() == Strings{"piz"});
  CHECK(r.Shown() == Strings{"pizza", "pizzeria", "pizza hut"});
  r.Type("pizza");
  CHECK(r.Shown() == Strings{"pizza hut"});
  r.Wait(250);
  CHECK(r.Queries() == Strings{"piz", "pizza"});
}

TEST_CASE("suggest road with every write of the cache failing the server's answer is shown as a cached one would be") {
  struct Case {
    const char* what;
    bool writes_fail;
  };
  const Case cases[] = {{"the cache keeps the answer", false}, {"the disk is full", true}};
  for (const Case& c : cases) {
    CAPTURE(c.what);
    Road r({"pizza hut"});
    r.d.net.suggest.SetAnswer(
        "piz", SuggestResults({QueryResult("pizza"), QueryResult("pizza hut"), QueryResult("pizzeria")}));
    if (c.writes_fail) WinceFaultArm("WriteFile", 1, ERROR_DISK_FULL, true);
    r.Type("pi", 100);
    r.Type("piz", 250);
    CHECK(r.Queries() == Strings{"piz"});
    CHECK(r.Shown() == Strings{"pizza hut", "pizza", "pizzeria"});
    CHECK(r.set->cache.count() == (c.writes_fail ? 0 : 1));
    // Typing on shows what of the answer extends the longer text, as long
    // as that answer is the one offered.
    r.Type("pizz");
    CHECK(r.Shown() == (c.writes_fail ? Strings{"pizza hut"} : Strings{"pizza hut", "pizza", "pizzeria"}));
  }
}

TEST_CASE("suggest road with room on the disk again the next answer is cached") {
  Road r;
  r.d.net.suggest.SetAnswer("piz", SuggestResults({QueryResult("pizza"), QueryResult("pizzeria")}));
  // A full disk refuses what would grow a file; what is already there can
  // still be rewritten, so the store stays in line with itself.
  const std::string hosts = LoopbackHostProfile(r.d.net.port());
  r.d.ui.device().WriteProfile(hosts + "disk.free_bytes = 0\n");
  r.Type("piz", 250);
  CHECK(r.Shown() == Strings{"pizza", "pizzeria"});
  SuggestCacheState state = kSuggestCacheFresh;
  CHECK(r.Cached("piz", &state).empty());
  CHECK(state == kSuggestCacheMiss);
  r.d.ui.device().WriteProfile(hosts);
  r.Type("pi", 100);
  r.Type("piz", 250);
  CHECK(r.Queries() == Strings{"piz", "piz"});
  CHECK(r.Shown() == Strings{"pizza", "pizzeria"});
  CHECK(r.Cached("piz", &state) == Strings{"pizza", "pizzeria"});
  CHECK(state == kSuggestCacheFresh);
  // Cached now: the server is spared the next time.
  r.Type("pi", 100);
  r.Type("piz", 1000);
  CHECK(r.Queries().size() == 2);
}

TEST_CASE("suggest road the third 503 in a row retries 600 s later, and typing meanwhile does not shorten it") {
  Road r;
  r.d.net.suggest.SetDefaultAnswer(SuggestStatus(503));
  r.Type("p", 250);
  r.Type("pi", 250);
  r.Type("piz", 250);
  CHECK(r.Queries() == Strings{"p", "pi", "piz"});
  CHECK(r.set->throttle.backoff_seconds() == 600);

  r.d.net.suggest.SetDefaultAnswer(SuggestResults({QueryResult("pizza")}));
  r.Type("pizz", 599999);
  CHECK(r.Queries().size() == 3);
  r.Wait(1);
  CHECK(r.Queries() == Strings{"p", "pi", "piz", "pizz"});
  CHECK(r.Shown() == Strings{"pizza"});
  CHECK(r.set->throttle.failures() == 0);
}

TEST_CASE("suggest road pref 33 off empties the cache at start and the cached path sends nothing") {
  Road r;
  r.d.net.suggest.SetDefaultAnswer(SuggestResults({QueryResult("pizza")}));
  r.Type("piz", 250);
  REQUIRE(r.set->cache.count() == 1);

  PrefStore(&r.prefs).SetBool(kPrefServerSuggestions, false);
  r.Restart();
  CHECK(r.set->cache.count() == 0);
  r.Type("pi", 250);
  r.Type("piz", 10000);
  CHECK(r.Queries() == Strings{"piz"});
  CHECK(r.Shown().empty());

  // Switched on again, the emptied file has nothing to show: the server is asked.
  PrefStore(&r.prefs).SetBool(kPrefServerSuggestions, true);
  r.Restart();
  CHECK(r.set->cache.count() == 0);
  r.Type("piz", 250);
  CHECK(r.Queries() == Strings{"piz", "piz"});
  CHECK(r.Shown() == Strings{"pizza"});
}

TEST_CASE("suggest road without a data connection the request fails, counts a use, and history still answers") {
  Road r({"pizza hut"}, "connmgr.connected = 0\n");
  r.Type("piz");
  AdvanceAndPump(250);
  // The HTTP factory tries five set-ups, 2000 ms of device time apart: the
  // clock is moved over each pause as it begins.
  REQUIRE(r.d.ui.PumpUntilInHostTime([&] {
    WinceClockAdvanceToNextWait();
    return r.d.mux->in_flight_count() == 0;
  }));
  CHECK(r.Queries().empty());
  CHECK(r.set->nuvro.outstanding() == 0);
  CHECK(r.set->network.uses == 1);
  CHECK(r.set->throttle.failures() == 0);
  CHECK(r.Shown() == Strings{"pizza hut"});
  CHECK(r.set->cache.count() == 0);
}
