// EasterEggSuggestProvider: answers a few fixed phrases, typed exactly, with
// a fixed reply.
#pragma once

#include <cstdint>

#include "common/base/public/ghashmap.h"
#include "common/base/public/gstring.h"
#include "vusk/common/inc/suggestservice.h"

class EasterEggSuggestProvider : public SuggestProvider {
 public:
  // listener is not owned and must outlive the provider.
  EasterEggSuggestProvider(SuggestProviderListener* listener, int limit);
  ~EasterEggSuggestProvider() override;
  EasterEggSuggestProvider(const EasterEggSuggestProvider&) = delete;
  EasterEggSuggestProvider& operator=(const EasterEggSuggestProvider&) = delete;

  // Answers at once, also with an empty list.
  void Query(const GString& query, const GTime& now) override;
  void ClearData() override {}
  void Suspend() override {}
  void SetLimit(int count) override { limit_ = count; }

  // The phrase that lists every pair, and its 32-bit string hash.
  static const char kListingTrigger[];
  static constexpr uint32_t kListingTriggerHash = 0xBDFD51E0;

 private:
  struct Phrase {
    GString key;
    GString reply;
  };
  typedef GHashMap<Phrase, GStringKeys<Phrase>> PhraseMap;

  void BuildPhrases();
  bool IsListingTrigger(const GString& query) const;
  void AddReply(const GString& text);

  int32_t limit_;
  SuggestProviderListener* listener_;
  OwningHashMap<Phrase, GStringKeys<Phrase>>* phrases_ = nullptr;
  SuggestionVector results_;
};
