// The query history's interface: entries scored by how often and how
// recently they were used.
#pragma once

#include "common/base/public/gtime.h"
#include <vector>

#include "common/base/public/gvector.h"
#include "common/base/public/refptr.h"
#include "vusk/common/inc/suggestservice.h"

struct HistoryEntry {
  RefPtr<SuggestionData> data;
  double score = 0.0;
  GTime time;  // of the last use
};

class HistoryService {
 public:
  virtual ~HistoryService();
  // Records one use of data (nothing while disabled or for empty data).
  virtual void Add(const SuggestionData& data) = 0;
  // 0 while disabled.
  virtual int Count() = 0;
  // The entry at index of the rank order, its score decayed to now and its
  // time set to now.
  virtual HistoryEntry GetEntryByRank(int index, const GTime& now) = 0;
  // The entry at index of the recency order, scored Count() - index, time 0.
  virtual HistoryEntry GetEntryByRecency(int index) = 0;
  // Appends to out, in rank order as GetEntryByRank gives them, the first
  // limit entries that the non-empty lower-case query does not exclude.
  virtual void GetMatchesByRank(const GString& query, int limit, const GTime& now, std::vector<HistoryEntry>* out);
  // index in the rank order.
  virtual void Remove(int index) = 0;
  virtual void RemoveAll() = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool IsEnabled() = 0;
};
