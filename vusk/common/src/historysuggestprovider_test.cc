// The history provider alone and together with the easter eggs inside the
// suggest service, over a history file of a fresh device.
#include "vusk/common/inc/historysuggestprovider.h"

#include <doctest/doctest.h>

#include <memory>

#include "common/base/winm/public/winmgtime.h"
#include "common/persistence/public/winmfile.h"
#include "testing/test_device.h"
#include "vusk/common/inc/eastereggsuggestprovider.h"
#include "vusk/common/inc/historyserviceimpl.h"
#include "vusk/common/inc/suggestserviceimpl.h"
#include "vusk/common/src/suggest_test_support.h"

namespace {

// Feeds typed text to a suggest service that merges a history provider and an easter-egg provider,
// then reads the last merged answer from a recording listener. History is filled directly, without
// going through the service, and the clock is frozen and moved by hand, so scores and recency
// order come out the same on every run.
typedef std::vector<std::string> Strings;

constexpr int64_t kHourMillis = 3600000;

// The container's set: history and easter eggs in one service.
struct SuggestFixture {
  SuggestFixture() : files(G("Ombrix Mobile")), service(&clock) {
    // The clock stands still from here, so uses added without an advance in between have the same
    // age.
    FreezeClockAt(1262304000000);
    history.reset(new HistoryServiceImpl(&clock, &files));
    history_provider.reset(new HistorySuggestProvider(history.get(), &service, kDefaultSuggestLimit));
    eggs.reset(new EasterEggSuggestProvider(&service, kDefaultSuggestLimit));
    service.AddProvider(history_provider.get());
    service.AddProvider(eggs.get());
    service.AddListener(&listener);
  }

  // Adding the same text again counts as a further use of one entry and does not make a second
  // one.
  void Search(const std::string& text) { history->Add(TextSuggestionData(kSuggestionQuery, G(text))); }

  TestDevice device;
  WinmFileFactory files;
  WinmClock clock;
  SuggestServiceImpl service;
  // Declared before the provider that holds a plain pointer to it, so the provider is destroyed
  // first.
  std::unique_ptr<HistoryServiceImpl> history;
  std::unique_ptr<HistorySuggestProvider> history_provider;
  std::unique_ptr<EasterEggSuggestProvider> eggs;
  RecordingListener listener;
};

}  // namespace

TEST_CASE("typing gives history and easter-egg suggestions merged in order") {
  SuggestFixture f;
  f.Search("my hovercraft rental");
  f.Search("my hovercraft");
  f.Search("my hovercraft parts");
  f.Search("my hovercraft parts");
  WinceClockAdvance(kHourMillis);
  f.Search("my hovercraft for sale");
  NavSuggestionData nav(G("http://hover.example"), G("My Hovercraft Club"));
  f.history->Add(nav);
  // Leading spaces and capitals do not stop the lower-case entries from matching.
  f.service.QueryChanged(G("  My Hovercraft"));
  // The exact repeat "my hovercraft" is not offered; at equal scores a query
  // goes before a navigation suggestion before a fixed text; an older use
  // ranks below them.
  CHECK(Texts(f.listener.last) == Strings{"my hovercraft parts", "my hovercraft for sale",
                                          "http://hover.example/My Hovercraft Club", "is full of eels",
                                          "my hovercraft rental"});
  const SuggestionVector& last = f.listener.last;
  CHECK(Utf8(last[0].tag()) == "h");
  CHECK(Utf8(last[3].tag()) == "f");
  CHECK(last[3].GetType() == kSuggestionFixedText);
  // The single use of this entry is an hour old, so its score has decayed below 1.0.
  CHECK(last[4].score() < 1.0);

  f.service.QueryChanged(G("my hovercraft r"));
  CHECK(Texts(f.listener.last) == Strings{"my hovercraft rental"});
}

TEST_CASE("an empty query offers the 10 most recent entries, newest first") {
  SuggestFixture f;
  // The second between searches gives the entries distinct times, and so a definite order.
  for (int i = 0; i < 12; ++i) {
    f.Search("query " + std::to_string(10 + i));
    WinceClockAdvance(1000);
  }
  // Using the oldest entry again moves it to the front. With 12 entries the order is 10, 21, 20
  // and so on down to 13, and 11 and 12 fall past the limit.
  f.Search("query 10");
  f.service.QueryChanged(G(""));
  Strings texts = Texts(f.listener.last);
  REQUIRE(texts.size() == 10);
  CHECK(texts[0] == "query 10");
  CHECK(texts[1] == "query 21");
  CHECK(texts[9] == "query 13");
  // The score here follows recency, 12.0 for the newest of 12 entries, and not its two uses.
  CHECK(f.listener.last[0].score() == 12.0);
}

TEST_CASE("a typed query offers the best-ranked entries that extend it, up to the limit") {
  SuggestFixture f;
  for (int i = 0; i < 14; ++i) {
    // Entry w100 gets one use and w113 gets 14. No time passes, so the top score is the plain use
    // count.
    for (int use = 0; use <= i; ++use) f.Search("w" + std::to_string(100 + i));
  }
  f.Search("other");
  HistorySuggestProvider& provider = *f.history_provider;
  provider.SetLimit(3);
  f.service.QueryChanged(G("w"));
  CHECK(Texts(f.listener.last) == Strings{"w113", "w112", "w111"});
  CHECK(f.listener.last[0].score() == doctest::Approx(14.0));
}

TEST_CASE("a disabled history offers nothing, though its file keeps the entries") {
  SuggestFixture f;
  f.Search("kept query");
  f.history->SetEnabled(false);
  f.service.QueryChanged(G("kept"));
  CHECK(f.listener.last.count() == 0);
  // The first service goes before the file is opened again. No query may follow, as the provider
  // still points to the deleted history.
  f.history.reset();
  HistoryServiceImpl reopened(&f.clock, &f.files);
  CHECK(reopened.Count() == 1);
}
