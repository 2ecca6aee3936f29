// The easter-egg provider: exact phrases, the listing trigger, the limit,
// and its answers through the suggest service.
#include "vusk/common/inc/eastereggsuggestprovider.h"

#include <doctest/doctest.h>

#include <algorithm>

#include "common/base/winm/public/winmgtime.h"
#include "testing/test_device.h"
#include "vusk/common/inc/suggestserviceimpl.h"
#include "vusk/common/src/suggest_test_support.h"

namespace {

// Checks what the provider hands its listener, first directly and then through SuggestServiceImpl.
// In the direct cases AnswerLog is the listener, and Query calls it before returning, so its last
// list can be checked at once. In the service case the service is the provider's listener, and a
// RecordingListener sees what it passes on.
typedef std::vector<std::string> Strings;

// Records the provider's answers.
class AnswerLog : public SuggestProviderListener {
 public:
  void OnProviderResults(const GString&, const SuggestionVector& results, SuggestProvider* provider) override {
    last = results;
    from = provider;
    ++answers;
  }
  SuggestionVector last;
  SuggestProvider* from = nullptr;
  // The list in last starts out empty, so this count is what tells an empty answer from no answer
  // at all.
  int answers = 0;
};

}  // namespace

TEST_CASE("an exact phrase yields its reply as one fixed-text suggestion") {
  AnswerLog log;
  EasterEggSuggestProvider eggs(&log, 10);
  eggs.Query(G("my hovercraft"), GTime());
  REQUIRE(log.last.count() == 1);
  const Suggestion& reply = log.last[0];
  CHECK(Utf8(reply.GetText()) == "is full of eels");
  CHECK(reply.GetType() == kSuggestionFixedText);
  CHECK(reply.score() == 1.0);
  CHECK(Utf8(reply.tag()) == "f");
  CHECK(reply.provider() == &eggs);
}

TEST_CASE("no match answers with an empty list") {
  // Near misses: a letter short, a trailing space, a capital M, nothing at all, and a small i
  // where the table has a capital.
  for (const char* query : {"my hovercraf", "my hovercraft ", "My hovercraft", "", "i have"}) {
    CAPTURE(query);
    AnswerLog log;
    EasterEggSuggestProvider eggs(&log, 10);
    eggs.Query(G(query), GTime());
    CHECK(log.answers == 1);
    CHECK(log.last.count() == 0);
  }
  // The same phrase with the table's capital is found, so the miss above came from the case alone.
  AnswerLog log;
  EasterEggSuggestProvider eggs(&log, 10);
  eggs.Query(G("I have"), GTime());
  CHECK(Texts(log.last) == Strings{"a dream"});
}

TEST_CASE("the listing trigger lists the pairs up to the limit") {
  AnswerLog log;
  // A limit of 20 is above the 13 pairs, so nothing is cut off.
  EasterEggSuggestProvider eggs(&log, 20);
  GString trigger = G(EasterEggSuggestProvider::kListingTrigger);
  // The provider knows the trigger by its hash, so changing the text without the constant would
  // silently end the listing.
  CHECK(trigger.Hash() == EasterEggSuggestProvider::kListingTriggerHash);
  eggs.Query(trigger, GTime());
  Strings texts = Texts(log.last);
  REQUIRE(texts.size() == 13);
  CHECK(std::count(texts.begin(), texts.end(), "cogito -> ergo Ombrix") == 1);
  CHECK(std::count(texts.begin(), texts.end(), "wassup Ombrix -> that's Mr. Ombrix to you") == 1);
  eggs.SetLimit(4);
  eggs.Query(trigger, GTime());
  CHECK(log.last.count() == 4);
  eggs.SetLimit(0);
  eggs.Query(G("cogito"), GTime());
  CHECK(log.last.count() == 0);
}

TEST_CASE("through the service the listing trigger never matches, being lower-cased") {
  TestDevice device;
  WinmClock clock;
  SuggestServiceImpl service(&clock);
  EasterEggSuggestProvider eggs(&service, 10);
  RecordingListener listener;
  service.AddProvider(&eggs);
  service.AddListener(&listener);
  // The provider wants a capital O first. Lower-cased, the trigger goes to the phrase lookup
  // instead and finds nothing.
  service.QueryChanged(G(EasterEggSuggestProvider::kListingTrigger));
  CHECK(listener.last.count() == 0);
  // The leading spaces have to go as well as the capitals, since the lookup is exact.
  service.QueryChanged(G("  Happy Happy"));
  CHECK(Texts(listener.last) == Strings{"joy joy"});
}
