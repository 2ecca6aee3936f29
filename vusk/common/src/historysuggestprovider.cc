// The history provider: the best-ranked entries that extend the query, or
// the most recent ones when the query is empty.
#include "vusk/common/inc/historysuggestprovider.h"

HistorySuggestProvider::HistorySuggestProvider(HistoryService* history, SuggestProviderListener* listener,
                                               int limit)
    : limit_(limit), history_(history), listener_(listener) {}

HistorySuggestProvider::~HistorySuggestProvider() {}

void HistorySuggestProvider::Query(const GString& query, const GTime& now) {
  GString tag = GString::FromUtf8("h");
  std::vector<HistoryEntry> entries;
  entries.reserve(static_cast<size_t>(limit_ > 0 ? limit_ : 0));
  if (query.IsEmpty()) {
    int count = history_->Count();
    for (int i = 0; i < count && static_cast<int>(entries.size()) < limit_; ++i) {
      HistoryEntry entry = history_->GetEntryByRecency(i);
      if (!entry.data->ExcludedBy(query)) entries.push_back(entry);
    }
  } else {
    history_->GetMatchesByRank(query, limit_, now, &entries);
  }
  // The suggestions of the last answer are set anew rather than made again.
  int kept = 0;
  for (const HistoryEntry& entry : entries) {
    if (kept < results_.count()) {
      results_[kept].Set(entry.score, tag, this, 0, GString(), 0, entry.data.Get());
    } else {
      Suggestion suggestion;
      suggestion.Set(entry.score, tag, this, 0, GString(), 0, entry.data.Get());
      results_.Append(suggestion);
    }
    ++kept;
  }
  while (results_.count() > kept) results_.Erase(results_.count() - 1);
  listener_->OnProviderResults(query, results_, this);
}
