// HistoryServiceImpl: the query history kept in "query_history_v3.dat", one
// record per entry after the signature record, migrated once from the two
// older files.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/base/public/clock.h"
#include "common/base/public/gvector.h"
#include "common/base/public/scopedptr.h"
#include "common/persistence/public/file.h"
#include "common/persistence/public/recordstore.h"
#include "vusk/common/inc/historyservice.h"

extern const char kHistoryFileV1[];  // "query_history.dat"
extern const char kHistoryFileV2[];  // "query_history_v2.dat"
extern const char kHistoryFileV3[];  // "query_history_v3.dat"
// Record 0 of the v2 and v3 files: these 8 bytes, no length.
extern const char kHistorySignature[];

// The seventh root of 2: scores halve in 7 days.
constexpr double kHistoryDailyDecay = 1.1040895136738123;

// score, last used at used, as seen at now (both taken in whole seconds).
double DecayedHistoryScore(double score, const GTime& used, const GTime& now);

class HistoryServiceImpl : public HistoryService {
 public:
  // Migrates the older files, then opens and loads the history. clock and
  // files are not owned and must outlive the service.
  HistoryServiceImpl(Clock* clock, FileFactory* files);
  ~HistoryServiceImpl() override;
  HistoryServiceImpl(const HistoryServiceImpl&) = delete;
  HistoryServiceImpl& operator=(const HistoryServiceImpl&) = delete;

  void Add(const SuggestionData& data) override;
  int Count() override;
  HistoryEntry GetEntryByRank(int index, const GTime& now) override;
  HistoryEntry GetEntryByRecency(int index) override;
  // Finds the query's range in the index of lower-case texts by bisection,
  // and the range's lowest ranks in a tree of the lowest rank per node.
  void GetMatchesByRank(const GString& query, int limit, const GTime& now, std::vector<HistoryEntry>* out) override;
  void Remove(int index) override;
  void RemoveAll() override;
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  bool IsEnabled() override { return enabled_; }

 private:
  // An entry record that was read whole and does not parse is deleted, so
  // that entry i stays record i + 1; false when the signature is missing or
  // wrong.
  bool Load();
  // A record that could not be read or deleted ends the load: the file stays
  // as it is for the next start, and this run goes on without it. True.
  bool LoadWithoutFile();
  // Adds the entry to the three lists (the caller has written its record).
  void Insert(HistoryEntry* entry);
  // Takes the entry out of the three lists and deletes it.
  void Forget(HistoryEntry* entry);
  void DeleteEntries();
  // Deletes the entry's record and then the entry; false (nothing changed)
  // when the record could not be deleted.
  bool RemoveEntry(HistoryEntry* entry);
  // Makes room in a full store by removing the lowest-ranked entry; false
  // when the store is not full or nothing was removed.
  bool MakeRoom();

  // A text entry's lower-case text and its place in the rank order.
  struct IndexedText {
    std::u16string lower;
    int rank;
  };
  // Rebuilds the index after the entries changed.
  void UpdateIndex();
  // Appends the up to limit lowest ranks of by_text_[begin, end), lowest
  // first.
  void LowestRanks(int begin, int end, int limit, std::vector<int>* ranks);
  // The decayed copy that GetEntryByRank gives.
  static HistoryEntry RankedCopy(const HistoryEntry& entry, const GTime& now);

  Clock* clock_;
  ScopedPtr<RecordStore> store_;
  GVector<HistoryEntry*> records_;  // owned; entry i is record i + 1
  GVector<HistoryEntry*> ranked_;   // higher decayed score first
  GVector<HistoryEntry*> recent_;   // newer first
  bool enabled_ = true;
  // Of the text kinds, by lower-case text then rank, with the tree of their
  // ranks (node 1 the root, node n's children 2n and 2n + 1, the leaves from
  // leaves_ on); the ranks of the other kinds.
  bool index_current_ = false;
  std::vector<IndexedText> by_text_;
  int leaves_ = 1;
  std::vector<int> min_rank_;
  std::vector<int> other_ranks_;
  // Scratch of LowestRanks: (lowest rank, node).
  std::vector<std::pair<int, int>> heap_;
};

// Writes the signature into an empty store; false (and the store unchanged
// or holding an empty record 0) when that fails.
bool WriteHistorySignature(RecordStore* store);
// The bytes of an entry record: fixed-point score, seconds since 1970, item.
GVector<uint8_t> EncodeHistoryEntry(const SuggestionData& data, double score, const GTime& time);
