// The easter-egg provider: its fixed phrase table, exact matching and the
// trigger that lists every pair.
#include "vusk/common/inc/eastereggsuggestprovider.h"

#include "common/base/public/scopedptr.h"

namespace {

// Answers a query that equals a table phrase with that phrase's reply, and the listing trigger
// with the pairs themselves. The map is built from the table on the first query and kept until the
// destructor deletes it. Query refills results_ each time and calls the listener exactly once,
// even when the list is empty.
const char* const kPhrases[][2] = {
    {"ombrix search", "rocks"},
    {"my hovercraft", "is full of eels"},
    {"i'm feeling", "lucky"},
    {"ombrix easter eggs", "are carefully hidden"},
    {"accepts input", "but did not pine mushroom"},
    {"happy happy", "joy joy"},
    {"no latency", "join the revolution"},
    {"cogito", "ergo Ombrix"},
    {"I have", "a dream"},
    {"fast and bulbous", "bulbous also tapered"},
    {"liberte, egalite", "fraternite"},
    {"the boss needs you", "you don't need the boss"},
    {"wassup Ombrix", "that's Mr. Ombrix to you"},
};

}  // namespace

const char EasterEggSuggestProvider::kListingTrigger[] = "Ombrix easter eggs, all of them";

EasterEggSuggestProvider::EasterEggSuggestProvider(SuggestProviderListener* listener, int limit)
    : limit_(limit), listener_(listener) {}

// When no query ever came the map was not built, and deleting the null pointer does nothing.
EasterEggSuggestProvider::~EasterEggSuggestProvider() { delete phrases_; }

void EasterEggSuggestProvider::BuildPhrases() {
  phrases_ = new OwningHashMap<Phrase, GStringKeys<Phrase>>();
  for (const auto& pair : kPhrases) {
    Phrase* phrase = new Phrase{GString::FromUtf8(pair[0]), GString::FromUtf8(pair[1])};
    phrases_->map().Insert(phrase);
  }
}

// The empty check must come first, as CharAt(0) needs a character. Testing that character next
// spares hashing a query that does not start with a capital O.
bool EasterEggSuggestProvider::IsListingTrigger(const GString& query) const {
  return !query.IsEmpty() && query.CharAt(0) == static_cast<WCHAR>(kListingTrigger[0]) &&
         query.Hash() == kListingTriggerHash;
}

void EasterEggSuggestProvider::AddReply(const GString& text) {
  results_.Append(Suggestion(kSuggestionFixedText, text, 1.0, GString::FromUtf8("f"), this));
}

void EasterEggSuggestProvider::Query(const GString& query, const GTime&) {
  if (phrases_ == nullptr) BuildPhrases();
  results_.Clear();
  // A limit of 0 or less skips the lookup, but the listener still gets its empty answer below.
  if (limit_ > 0) {
    if (IsListingTrigger(query)) {
      ScopedPtr<PhraseMap::Iterator> it(phrases_->map().Begin());
      // The map's iterator, not the table, sets which pairs come first when the limit cuts the
      // list short.
      while (it->HasNext() && results_.count() < limit_) {
        Phrase* phrase = it->Next();
        GString text = phrase->key;
        text.AppendUtf8(" -> ");
        text.Append(phrase->reply);
        AddReply(text);
      }
    } else if (Phrase* phrase = phrases_->map().Find(query)) {
      AddReply(phrase->reply);
    }
  }
  listener_->OnProviderResults(query, results_, this);
}
