// HistorySuggestProvider: offers the history's entries that extend the typed
// query (the most recent ones for an empty query).
#pragma once

#include <cstdint>

#include "vusk/common/inc/historyservice.h"
#include "vusk/common/inc/suggestservice.h"

class HistorySuggestProvider : public SuggestProvider {
 public:
  // history and listener are not owned and must outlive the provider.
  HistorySuggestProvider(HistoryService* history, SuggestProviderListener* listener, int limit);
  ~HistorySuggestProvider() override;

  // Answers at once.
  void Query(const GString& query, const GTime& now) override;
  void ClearData() override {}
  void Suspend() override {}
  void SetLimit(int count) override { limit_ = count; }

 private:
  int32_t limit_;
  HistoryService* history_;
  SuggestionVector results_;
  SuggestProviderListener* listener_;
};
