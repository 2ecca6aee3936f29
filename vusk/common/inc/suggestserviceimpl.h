// SuggestServiceImpl: turns the typed text into one ranked, de-duplicated
// list of suggestions from the providers asked in turn, and tells its
// listeners each time that list changes.
#pragma once

#include <cstdint>

#include "common/base/public/clock.h"
#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"
#include "vusk/common/inc/suggestservice.h"

// The limit the service starts with, and that the container hands to each
// provider it creates.
constexpr int kDefaultSuggestLimit = 10;

class SuggestServiceImpl : public SuggestService, public SuggestProviderListener {
 public:
  // clock is not owned and must outlive the service.
  explicit SuggestServiceImpl(Clock* clock);
  ~SuggestServiceImpl() override;
  SuggestServiceImpl(const SuggestServiceImpl&) = delete;
  SuggestServiceImpl& operator=(const SuggestServiceImpl&) = delete;

  void ClearResults() override;
  void QueryChanged(const GString& text) override;
  void AddProvider(SuggestProvider* provider) override;
  void AddListener(SuggestServiceListener* listener) override;
  void RemoveListener(SuggestServiceListener* listener) override;
  void ClearProviderData() override;
  void SuspendProviders() override;
  void SetLimit(int count) override;
  // The suggest cache is not attached to this service yet: nothing to empty.
  void ClearCache() override;

  void OnProviderResults(const GString& query, const SuggestionVector& results, SuggestProvider* provider) override;

  int limit() const { return limit_; }
  int cap() const { return cap_; }
  const GString& query() const { return query_; }
  // The merged list, sorted, before de-duplication.
  const SuggestionVector& merged() const { return merged_; }

  // Leading bytes of 0x20 and below dropped from the UTF-8 form, then lower
  // case.
  static GString Normalize(const GString& text);
  // The merged order: higher score first, then Suggestion::Compare.
  static int Order(const Suggestion& a, const Suggestion& b);

 private:
  // Where suggestion goes in the merged list: after every entry that does
  // not order after it.
  int PlaceOf(const Suggestion& suggestion) const;
  // The first limit entries of the merged list with no two comparing equal.
  void Deduplicate(SuggestionVector* out) const;
  void NotifyResults();

  int32_t limit_ = kDefaultSuggestLimit;
  int32_t cap_ = kDefaultSuggestLimit * 3 / 2;
  GVector<SuggestProvider*> providers_;
  GVector<SuggestServiceListener*> listeners_;
  // Empty before the first query; an empty query never suppresses asking.
  GString query_;
  SuggestionVector merged_;
  Clock* clock_;
};
