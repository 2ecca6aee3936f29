// The suggest service over fake providers: normalisation, the order of
// notifications and provider calls, merging with its tie order, the cap and
// the limit, and changes of the limit; the cached provider over the suggest
// cache, with the server faked.
#include "vusk/common/inc/suggestserviceimpl.h"

#include <doctest/doctest.h>

#include "common/base/internal/fatal_test_helper.h"
#include "common/base/winm/public/winmgtime.h"
#include "common/persistence/public/winmfile.h"
#include "testing/test_device.h"
#include "vusk/common/inc/searchpluginsettings.h"
#include "vusk/common/inc/winmprefstorage.h"
#include "vusk/common/src/suggest_test_support.h"

namespace {

typedef std::vector<std::string> Strings;

struct ServiceFixture {
  // Members are built in the order they are declared, so clock and service exist before what
  // points to them. Adding first before second fixes the order in which they are asked and their
  // entries are merged.
  ServiceFixture() : service(&clock), first(&service), second(&service) {
    service.AddProvider(&first);
    service.AddProvider(&second);
    service.AddListener(&listener);
  }

  TestDevice device;
  WinmClock clock;
  SuggestServiceImpl service;
  FakeProvider first;
  FakeProvider second;
  RecordingListener listener;
};

}  // namespace

TEST_CASE("a query tells the listeners, asks each provider in turn, then tells the results") {
  ServiceFixture f;
  f.first.Add(kSuggestionQuery, "weather", 1.0);
  // With the second provider silent, just two result rounds remain: the first provider's answer
  // and the closing one.
  f.second.silent = true;
  f.service.QueryChanged(G("  Wea"));
  CHECK(f.first.calls == Strings{"query wea", "limit 10"});
  CHECK(f.second.calls == Strings{"query wea", "limit 10"});
  // The first "results" comes from the answer inside the first provider's
  // Query, the last one closes the query.
  CHECK(f.listener.events == Strings{"cleared ", "results 1", "results 1"});
  CHECK(Utf8(f.service.query()) == "wea");

  f.service.QueryChanged(G("weat"));
  // Events 0 to 2 belong to the first query. The second opens with the query it replaces, not with
  // the new text.
  CHECK(f.listener.events[3] == "cleared wea");
}

TEST_CASE("a text equal to the stored query after normalising is not queried again") {
  ServiceFixture f;
  f.service.QueryChanged(G("wea"));
  // Blanks, a tab and capitals all normalise to the stored "wea", so the count of provider queries
  // stays at 1.
  for (const char* same : {"wea", "  wea", "WEA", "\t Wea"}) {
    CAPTURE(same);
    f.service.QueryChanged(G(same));
    CHECK(f.first.queries.size() == 1);
  }
  // Trailing blanks are kept, so this is a different query.
  f.service.QueryChanged(G("wea "));
  CHECK(f.first.queries.back() == "wea ");
}

TEST_CASE("an empty text is queried every time") {
  ServiceFixture f;
  f.service.QueryChanged(G(""));
  // Three blanks normalise to the empty text, which is never taken for a repeat.
  f.service.QueryChanged(G("   "));
  f.service.QueryChanged(G(""));
  CHECK(f.first.queries == Strings{"", "", ""});
}

TEST_CASE("Normalize drops leading control and blank bytes only and lower-cases") {
  CHECK(Utf8(SuggestServiceImpl::Normalize(G(" \t\r\nAb C "))) == "ab c ");
  // The control byte 0x01 is trimmed like a blank, and nothing is left.
  CHECK(Utf8(SuggestServiceImpl::Normalize(G(" \x01 "))).empty());
  // The text starts with byte 0xC3, above the trimmed range; lower-casing reaches letters outside
  // ASCII.
  CHECK(Utf8(SuggestServiceImpl::Normalize(G("\xC3\x89t\xC3\xA9"))) == "\xC3\xA9t\xC3\xA9");
}

TEST_CASE("merging orders by score, then kind, then text, an equal entry after the earlier one") {
  ServiceFixture f;
  f.first.Add(kSuggestionFixedText, "b egg", 1.0);
  f.first.Add(kSuggestionQuery, "c low", 0.1);
  f.first.Add(kSuggestionQuery, "b", 1.0);
  f.second.Add(kSuggestionQuery, "a", 1.0);
  f.second.Add(kSuggestionQuery, "B", 1.0);
  f.second.Add(kSuggestionQuery, "top", 2.0);
  f.service.QueryChanged(G("x"));
  const SuggestionVector& merged = f.service.merged();
  // At score 1.0 the queries come before the fixed text, though it was added first. "b" and "B"
  // compare equal, so the order of arrival decides, as the two provider checks below confirm.
  CHECK(Texts(merged) == Strings{"top", "a", "b", "B", "b egg", "c low"});
  CHECK(merged[2].provider() == &f.first);
  CHECK(merged[3].provider() == &f.second);
  // "B" is missing here: "b" was taken before it.
  CHECK(Texts(f.listener.last) == Strings{"top", "a", "b", "b egg", "c low"});
}

TEST_CASE("the same text from two providers is offered once, with the higher score") {
  ServiceFixture f;
  f.first.Add(kSuggestionQuery, "weather", 0.125);
  f.second.Add(kSuggestionQuery, "Weather", 1.0);
  f.service.QueryChanged(G("w"));
  REQUIRE(f.listener.last.count() == 1);
  CHECK(f.listener.last[0].score() == 1.0);
  // The second provider answered later, but its score of 1.0 puts it ahead of 0.125, and
  // de-duplication keeps whichever comes first in the merged list.
  CHECK(f.listener.last[0].provider() == &f.second);
  // Duplicates stay in the merged list; they are removed only from what listeners get.
  CHECK(f.service.merged().count() == 2);
}

TEST_CASE("same text of different kinds and navigation suggestions stay apart") {
  ServiceFixture f;
  f.first.Add(kSuggestionQuery, "news", 1.0);
  f.first.Add(kSuggestionFixedText, "news", 1.0);
  NavSuggestionData a(G("http://news.com"), G("News"));
  NavSuggestionData b(G("http://news.org"), G("News"));
  // Equals the first address and title apart from case, so it is the one navigation entry that
  // must disappear.
  NavSuggestionData a_again(G("HTTP://NEWS.COM"), G("news"));
  for (const NavSuggestionData* nav : {&a, &b, &a_again}) {
    Suggestion s;
    s.Set(0.5, G("0"), &f.second, 0, G(""), 0, nav);
    f.second.answer.Append(s);
  }
  f.service.QueryChanged(G("n"));
  // The .com and .org entries share score and title, so the address both keeps them apart and
  // orders them. The two "news" texts differ in kind.
  CHECK(Texts(f.listener.last) ==
        Strings{"news", "news", "http://news.com/News", "http://news.org/News"});
}

TEST_CASE("with limit 10 the merged list keeps 15 entries and listeners get 10") {
  ServiceFixture f;
  // Scores fall from 1.00 to 0.81, so "q100" to "q114" fill the fifteen places and the last five
  // are refused.
  for (int i = 0; i < 20; ++i) f.first.Add(kSuggestionQuery, "q" + std::to_string(100 + i), 1.0 - i * 0.01);
  // Its place would be 15, which is not below the cap, so it never enters the list.
  f.second.Add(kSuggestionQuery, "late", 0.001);
  f.second.Add(kSuggestionQuery, "early", 5.0);
  f.service.QueryChanged(G("q"));
  CHECK(f.service.cap() == 15);
  CHECK(f.service.merged().count() == 15);
  CHECK(Texts(f.service.merged())[0] == "early");
  // "early" takes the front and pushes out "q114": one entry plus "q100" to "q113" makes 15. In
  // the same way the tenth entry given to listeners is "q108".
  CHECK(Texts(f.service.merged())[14] == "q113");
  CHECK(f.listener.last.count() == 10);
  CHECK(Texts(f.listener.last)[9] == "q108");
}

TEST_CASE("a provider's later answer replaces its earlier one, a silent provider keeps its entries") {
  ServiceFixture f;
  f.first.Add(kSuggestionQuery, "old", 1.0);
  f.second.Add(kSuggestionQuery, "kept", 0.5);
  f.service.QueryChanged(G("a"));
  f.first.answer.Clear();
  f.first.Add(kSuggestionQuery, "new", 1.0);
  // Answers without a new query, as a provider does when a reply comes in later.
  f.first.Answer();
  CHECK(Texts(f.service.merged()) == Strings{"new", "kept"});
  f.second.silent = true;
  f.service.QueryChanged(G("b"));
  // "kept" was found for query "a" and is still offered for "b": a new query does not clear the
  // merged list, a provider's next answer does.
  CHECK(Texts(f.listener.last) == Strings{"new", "kept"});
}

TEST_CASE("an entry without a provider goes with the next answer") {
  ServiceFixture f;
  SuggestionVector orphan;
  orphan.Append(Suggestion(kSuggestionQuery, G("orphan"), 1.0, G(""), nullptr));
  // A null provider is accepted here, and its entry stays until some provider answers.
  f.service.OnProviderResults(G(""), orphan, nullptr);
  CHECK(f.service.merged().count() == 1);
  f.first.Add(kSuggestionQuery, "mine", 0.5);
  f.first.Answer();
  CHECK(Texts(f.service.merged()) == Strings{"mine"});
}

TEST_CASE("the limit starts at 10, so the first query needs no limit and setting 10 asks nothing") {
  ServiceFixture f;
  CHECK(f.service.limit() == 10);
  f.service.SetLimit(10);
  // The limit is passed on even when it is unchanged. Only a higher limit clears the list and
  // queries again.
  CHECK(f.first.calls == Strings{"limit 10"});
  CHECK(f.first.queries.empty());
  CHECK(f.listener.events.empty());
}

TEST_CASE("raising the limit with an empty stored query clears the list and queries again") {
  ServiceFixture f;
  f.first.Add(kSuggestionQuery, "a", 1.0);
  f.service.QueryChanged(G(""));
  // Forgets the calls of the first query, so that the check below sees those of SetLimit alone.
  f.first.calls.clear();
  f.service.SetLimit(12);
  CHECK(f.service.cap() == 18);
  // The first "limit 12" comes from SetLimit itself, the second from the query that it starts.
  CHECK(f.first.calls == Strings{"limit 12", "query ", "limit 12"});
  CHECK(f.service.merged().count() == 1);
}

TEST_CASE("raising the limit with a stored query only empties the list, lowering it changes nothing") {
  ServiceFixture f;
  f.first.Add(kSuggestionQuery, "abc", 1.0);
  f.service.QueryChanged(G("a"));
  f.service.SetLimit(5);
  CHECK(f.service.merged().count() == 1);
  // 5 * 3 / 2 is 7 in whole numbers.
  CHECK(f.service.cap() == 7);
  size_t events = f.listener.events.size();
  // The list is cleared, but the stored "a" equals itself in QueryChanged, which returns before it
  // tells listeners or providers.
  f.service.SetLimit(20);
  CHECK(f.service.merged().count() == 0);
  CHECK(f.first.queries == Strings{"a"});
  CHECK(f.listener.events.size() == events);
}

TEST_CASE("listeners, provider data and suspension") {
  ServiceFixture f;
  RecordingListener other;
  f.service.AddListener(&other);
  // Now registered twice; the removal that follows takes away one registration, so each event
  // arrives once.
  f.service.AddListener(&f.listener);
  f.service.RemoveListener(&f.listener);
  f.first.Add(kSuggestionQuery, "ab", 1.0);
  f.service.QueryChanged(G("a"));
  // One "cleared", a result round for each of the two providers and the closing round. The second
  // provider answers too, with nothing to offer.
  CHECK(f.listener.events.size() == 4);
  CHECK(other.events.size() == 4);
  f.service.ClearProviderData();
  f.service.SuspendProviders();
  CHECK(f.second.calls == Strings{"query a", "limit 10", "clear", "suspend"});
  f.service.ClearResults();
  CHECK(f.service.merged().count() == 0);
}

TEST_CASE("adding a null provider ends the process") {
  ExpectFatal([] {
    WinmClock clock;
    SuggestServiceImpl service(&clock);
    service.AddProvider(nullptr);
  });
}

TEST_CASE("raising the limit before any query asks the providers with the empty query") {
  ServiceFixture f;
  f.service.SetLimit(20);
  // No query is stored yet, and an empty one is not a repeat, so the higher limit leads to a real
  // query with the empty text.
  CHECK(f.first.queries == Strings{""});
  CHECK(f.listener.events.front() == "cleared ");
}

namespace {

constexpr int64_t kStartMillis = 1262304000000;
constexpr int64_t kDayMillis = 86400000;

// Records what the cached provider asks of the server.
class FakeServer : public ServerSuggestSource {
 public:
  // Records the call and never answers, so whatever listeners get in these tests comes from the
  // cache.
  void Query(const GString& query, const GTime&) override { calls.push_back("query " + Utf8(query)); }
  void SetLimit(int count) override { calls.push_back("limit " + std::to_string(count)); }
  void Defer() override { calls.push_back("defer"); }
  void Suspend() override { calls.push_back("suspend"); }

  std::vector<std::string> calls;
};

// The cached provider inside the service, over the cache file of a fresh
// device, with the server's answers stored by hand.
struct CachedFixture {
  // The fake server is not a provider of the service; calls reach it only through the cached
  // provider, which reports its results to the service.
  CachedFixture()
      : files(G("Ombrix Mobile")),
        prefs(GetSearchPluginKey()),
        cache(&files),
        service(&clock, &cache),
        cached(&cache, &server, &service, &prefs, kDefaultSuggestLimit) {
    // Time stands still from here, so an entry ages only by what a test advances.
    FreezeClockAt(kStartMillis);
    service.AddProvider(&cached);
    service.AddListener(&listener);
  }
  ~CachedFixture() {
    // The vector holds plain pointers, and the fixture owns the items behind them.
    for (SuggestionData* item : answer) delete item;
  }

  void Answer(const std::string& query, const Strings& texts) {
    for (SuggestionData* item : answer) delete item;
    // Drops the pointers just deleted, so that neither the next round nor the destructor deletes
    // them again.
    answer.Resize(0);
    for (const std::string& text : texts) answer.Append(new TextSuggestionData(kSuggestionQuery, G(text)));
    // The answer is stored for the default limit of 10 and dated with the frozen time.
    cache.StoreAnswer(G(query), kDefaultSuggestLimit, answer, clock.Now());
  }
  // The server calls of one query.
  Strings Type(const std::string& text) {
    server.calls.clear();
    service.QueryChanged(G(text));
    Strings queries;
    for (const std::string& call : server.calls) {
      // Each query that goes through also passes the limit on, and that is left out here. A text
      // equal to the stored query gives an empty list, as the service does not pass it on.
      if (call.rfind("limit", 0) != 0) queries.push_back(call);
    }
    return queries;
  }

  TestDevice device;
  WinmFileFactory files;
  WinmClock clock;
  WinmPrefStorage prefs;
  OmbrixSuggestCache cache;
  SuggestServiceImpl service;
  FakeServer server;
  CachedSuggestProvider cached;
  RecordingListener listener;
  GVector<SuggestionData*> answer;
};

}  // namespace

TEST_CASE("a cached answer is shown, and the server asked only when it is old") {
  struct Case {
    int64_t age_ms;
    Strings shown;
    Strings server;
  };
  // At 3 days the entry answers alone, at 8 days it is shown while the server is asked, and at 15
  // days it is not shown.
  const Case cases[] = {
      {3 * kDayMillis, {"weather", "wealth"}, {"defer"}},
      {8 * kDayMillis, {"weather", "wealth"}, {"query wea"}},
      {15 * kDayMillis, {}, {"query wea"}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.age_ms);
    CachedFixture f;
    f.Answer("wea", {"weather", "wealth"});
    WinceClockAdvance(c.age_ms);
    // Typed with a capital, yet found under "wea", because the service lower-cases the query
    // first.
    CHECK(f.Type("Wea") == c.server);
    CHECK(Texts(f.listener.last) == c.shown);
    // Looking up the expired entry also removed it from the cache.
    CHECK(f.cache.count() == (c.shown.empty() ? 0 : 1));
  }
}

TEST_CASE("cached suggestions score 0.125 times 0.87 per rank and carry their rank as tag") {
  CachedFixture f;
  f.Answer("wea", {"weather", "wealth", "weak"});
  f.Type("wea");
  const SuggestionVector& shown = f.listener.last;
  REQUIRE(shown.count() == 3);
  // Compared exactly: 0.87 to the power 0 is 1, and 0.125 has an exact binary form. The products
  // below do not, hence Approx.
  CHECK(shown[0].score() == 0.125);
  CHECK(shown[1].score() == doctest::Approx(0.10875));
  CHECK(shown[2].score() == doctest::Approx(0.125 * 0.87 * 0.87));
  CHECK(Utf8(shown[0].tag()) == "0");
  CHECK(Utf8(shown[2].tag()) == "2");
  CHECK(shown[0].provider() == &f.cached);
  CHECK(shown[0].cache_flag() == 0);
}

TEST_CASE("a query not cached is answered from its longest cached prefix, and the server asked") {
  CachedFixture f;
  f.Answer("we", {"web", "weather", "weatherman"});
  f.Answer("wea", {"weather", "weak", "wealth"});
  // The rank of each item counts before the filtering.
  CHECK(f.Type("weat") == Strings{"query weat"});
  // "wea" is tried before "we". "weak" and "wealth" do not start with "weat" and are filtered out.
  CHECK(Texts(f.listener.last) == Strings{"weather"});
  CHECK(Utf8(f.listener.last[0].tag()) == "0");
  CHECK(f.Type("weathe") == Strings{"query weathe"});
  // "weath" and "weat" miss, then "wea" answers. "weatherman", stored under "we", would fit as
  // well, so its absence shows that the longest prefix wins.
  CHECK(Texts(f.listener.last) == Strings{"weather"});
  // One letter has no shorter prefix to try; the provider answers with an empty list, which takes
  // the earlier entries away.
  CHECK(f.Type("x") == Strings{"query x"});
  CHECK(f.listener.last.IsEmpty());
}

TEST_CASE("the prefix fallback passes over expired prefixes") {
  CachedFixture f;
  f.Answer("w", {"web"});
  WinceClockAdvance(10 * kDayMillis);
  f.Answer("wea", {"weather"});
  WinceClockAdvance(5 * kDayMillis);
  // "w" is 15 days old and goes; "wea" is 5 days old and answers "weat".
  CHECK(f.Type("weat") == Strings{"query weat"});
  CHECK(Texts(f.listener.last) == Strings{"weather"});
  // Falls back to "w", which has expired and is dropped, so that just "wea" remains in the cache.
  CHECK(f.Type("wx") == Strings{"query wx"});
  CHECK(f.listener.last.IsEmpty());
  CHECK(f.cache.count() == 1);
}

TEST_CASE("with pref 33 off the cached path answers nothing and asks no server") {
  CachedFixture f;
  f.Answer("wea", {"weather"});
  PrefStore(&f.prefs).SetBool(kPrefServerSuggestions, false);
  CHECK(f.Type("wea").empty());
  CHECK(f.listener.last.IsEmpty());
  // With the pref off the provider reports nothing, not even an empty list; "results 0" is the
  // closing round of the service.
  CHECK(f.listener.events == Strings{"cleared ", "results 0"});
  // At start the cache is emptied.
  ClearSuggestCacheIfOff(&f.prefs, &f.cache);
  CHECK(f.cache.count() == 0);
  PrefStore(&f.prefs).SetBool(kPrefServerSuggestions, true);
  // Another text than before is needed, since a repeated "wea" would stop in the service. The
  // cache was emptied, so the server is asked.
  CHECK(f.Type("we") == Strings{"query we"});
}

TEST_CASE("pref 33 switched off elsewhere in the process shows at once, outside it within a second") {
  CachedFixture f;
  f.Answer("wea", {"weather"});
  CHECK(f.Type("wea") == Strings{"defer"});
  // Another storage of the same key, as another part of the program has.
  WinmPrefStorage other(GetSearchPluginKey());
  // The clock has not moved, so the cached provider can notice this write only by the change
  // count.
  PrefStore(&other).SetBool(kPrefServerSuggestions, false);
  // The tests switch between "we" and "wea" because the service ignores a query equal to the
  // stored one.
  CHECK(f.Type("we").empty());
  PrefStore(&other).SetBool(kPrefServerSuggestions, true);
  CHECK(f.Type("wea") == Strings{"defer"});
  // Written straight into the registry, as another process would.
  RegistryLocation key = GetSearchPluginKey();
  const uint8_t off = 0;
  RegistryLocation::WriteRaw(key.root, key.path, GString::FromUtf8("pref33"), REG_BINARY,
                             GVector<uint8_t>(1, &off));
  // The raw write does not go through a pref storage. The frozen clock has to reach the next
  // second before the value is read again.
  WinceClockAdvance(1000);
  CHECK(f.Type("we").empty());
}

TEST_CASE("pref 33 defaults to on, stored on the first query, and then keeps the cache") {
  CachedFixture f;
  f.Answer("wea", {"weather"});
  bool on = false;
  // Plain GetBool fails while nothing is stored; it shows below that reading with a default has
  // written the value.
  CHECK_FALSE(PrefStore(&f.prefs).GetBool(kPrefServerSuggestions, &on));
  // This read stores the default before any query is made. As the default is on, the cached answer
  // survives.
  ClearSuggestCacheIfOff(&f.prefs, &f.cache);
  CHECK(f.cache.count() == 1);
  CHECK(PrefStore(&f.prefs).GetBool(kPrefServerSuggestions, &on));
  CHECK(on);
  CHECK(f.Type("wea") == Strings{"defer"});
}

TEST_CASE("clearing the cache through the service or the provider empties it") {
  CachedFixture f;
  f.Answer("wea", {"weather"});
  f.service.ClearCache();
  CHECK(f.cache.count() == 0);
  f.Answer("wea", {"weather"});
  // Reaches the same cache by the other way, through ClearData of the cached provider.
  f.service.ClearProviderData();
  CHECK(f.cache.count() == 0);
}

TEST_CASE("the cached provider hands limits and suspension to the server") {
  CachedFixture f;
  f.Answer("wea", {"weather"});
  f.service.SetLimit(5);
  f.service.SuspendProviders();
  // Lowering the limit starts no query, so the server sees just the limit and the suspension.
  CHECK(f.server.calls == Strings{"limit 5", "suspend"});
  // An answer stored for 10 answers a limit of 5, not one of 20.
  CHECK(f.Type("wea") == Strings{"defer"});
  f.service.SetLimit(20);
  // Moves the stored query away from "wea", which would otherwise count as a repeat and never
  // reach the provider.
  f.Type("w");
  CHECK(f.Type("wea") == Strings{"query wea"});
}

namespace {
// Takes itself, and the listener after it, off the service when told the results.
class LeavingListener : public SuggestServiceListener {
 public:
  LeavingListener(SuggestServiceImpl* service, SuggestServiceListener* other) : service_(service), other_(other) {}
  void OnCleared(const GString&) override {}
  void OnResults(const SuggestionVector&) override {
    ++results;
    // Both removals happen in the middle of a round: this listener is being called, and the other
    // has not had its turn.
    service_->RemoveListener(this);
    service_->RemoveListener(other_);
  }
  int results = 0;

 private:
  SuggestServiceImpl* service_;
  SuggestServiceListener* other_;
};
}  // namespace

TEST_CASE("a listener may take itself and others off the service while it is told") {
  ServiceFixture f;
  // Taken off and added again below, so that it comes last, behind the two that leave.
  f.service.RemoveListener(&f.listener);
  RecordingListener after;
  LeavingListener leaving(&f.service, &after);
  f.service.AddListener(&leaving);
  f.service.AddListener(&after);
  f.service.AddListener(&f.listener);
  f.first.Add(kSuggestionQuery, "weather", 1.0);
  f.service.QueryChanged(G("wea"));
  // The query causes several result rounds, one for each provider's answer and the closing one;
  // the listener hears the first and no more.
  CHECK(leaving.results == 1);
  // It was still registered for the "cleared" round, but was removed before its turn in the first
  // result round.
  CHECK(after.events == Strings{"cleared "});
  // The removals ahead of it do not make the round skip the last listener.
  CHECK(f.listener.events.back() == "results 1");
}
