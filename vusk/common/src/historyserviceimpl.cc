// The query history: scoring by use and age, the three orders of entries,
// the record file with its signature, and the migration from the two older
// layouts.
#include "vusk/common/inc/historyserviceimpl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "common/base/public/datastream.h"
#include "common/base/public/logging.h"
#include "vusk/common/inc/entrylists.h"

const char kHistoryFileV1[] = "query_history.dat";
const char kHistoryFileV2[] = "query_history_v2.dat";
const char kHistoryFileV3[] = "query_history_v3.dat";
const char kHistorySignature[] = "20090320";

namespace {

constexpr int kSignatureLength = 8;
constexpr double kFixedPointOne = 4294967296.0;  // 2^32: 32 fraction bits
constexpr double kSecondsPerDay = 86400.0;

GString G(const char* text) { return GString::FromUtf8(text); }

void WriteScoreAndTime(double score, const GTime& time, DataWriter* writer) {
  // A score past what 32.32 fixed point holds (a clock set back makes the
  // decay grow without bound) is stored as the nearest value it can hold.
  constexpr double kLargest = 2147483647.0;
  if (!(score > -kLargest)) score = score < 0 ? -kLargest : 0.0;  // NaN too
  if (score > kLargest) score = kLargest;
  uint64_t fixed = static_cast<uint64_t>(static_cast<int64_t>(score * kFixedPointOne));
  writer->WriteUint32(static_cast<uint32_t>(fixed >> 32));
  writer->WriteUint32(static_cast<uint32_t>(fixed));
  writer->WriteUint32(static_cast<uint32_t>(time.ToSecondsSinceEpoch()));
}

void ReadScoreAndTime(DataReader* reader, double* score, GTime* time) {
  uint64_t high = reader->ReadUint32();
  uint64_t fixed = (high << 32) | reader->ReadUint32();
  *score = static_cast<double>(static_cast<int64_t>(fixed)) / kFixedPointOne;
  time->SetSecondsSinceEpoch(static_cast<int32_t>(reader->ReadUint32()));
}

// The entry of a v3 record, or null when the record is unreadable.
HistoryEntry* DecodeEntry(const GVector<uint8_t>& bytes) {
  DataReader reader(&bytes);
  double score = 0.0;
  GTime time;
  ReadScoreAndTime(&reader, &score, &time);
  SuggestionData* data = reader.failed() ? nullptr : ReadSuggestionData(&reader);
  // A foreign data signature leaves the data empty; no empty data is stored.
  if (data == nullptr || reader.failed() || data->IsEmpty()) {
    delete data;
    return nullptr;
  }
  HistoryEntry* entry = new HistoryEntry;
  entry->data = RefPtr<SuggestionData>(data);
  entry->score = score;
  entry->time = time;
  return entry;
}

// A v1 record is already the v2 form.
bool CopyV1Record(const GVector<uint8_t>& in, GVector<uint8_t>* out) {
  *out = in;
  return true;
}

// A v2 record {score, seconds, text} as a v3 query entry.
bool ConvertV2Record(const GVector<uint8_t>& in, GVector<uint8_t>* out) {
  DataReader reader(&in);
  double score = 0.0;
  GTime time;
  ReadScoreAndTime(&reader, &score, &time);
  GString text = reader.ReadUtf();
  if (reader.failed()) return false;
  *out = EncodeHistoryEntry(TextSuggestionData(kSuggestionQuery, text), score, time);
  return true;
}

struct Migration {
  const char* from;
  const char* to;
  int first_record;  // the first entry record of the old file
  bool (*convert)(const GVector<uint8_t>& in, GVector<uint8_t>* out);
  const char* read_failed;
  const char* create_failed;
  const char* write_failed;
};

const Migration kV1ToV2 = {kHistoryFileV1,
                           kHistoryFileV2,
                           0,
                           CopyV1Record,
                           "History: read v1 record %d failed!",
                           "History: create v2 record failed after %d records!",
                           "History: write v2 record %d failed!"};
const Migration kV2ToV3 = {kHistoryFileV2,
                           kHistoryFileV3,
                           1,
                           ConvertV2Record,
                           "History: read v2 record %d failed!",
                           "History: create v3 record failed after %d records!",
                           "History: write v3 record %d failed!"};

// Null when the file cannot be opened: the history then lives without a file.
RecordStore* OpenStore(FileFactory* files, const char* name) {
  File* file = files->Open(G(name), true);
  return file == nullptr ? nullptr : CreateRecordStore(file);
}

// Copies the old store's entries into the new one; false when the copy
// could not be completed (records that were read whole and do not convert
// are skipped, not failures).
bool CopyEntries(RecordStore* old_store, RecordStore* new_store, const Migration& m) {
  if (!WriteHistorySignature(new_store)) return false;
  int copied = 0;
  for (int record = m.first_record; record < old_store->GetCount(); ++record) {
    GVector<uint8_t> in;
    GVector<uint8_t> out;
    if (!old_store->ReadRecord(record, &in)) {
      LogWarningIfEnabled(m.read_failed, record);
      return false;
    }
    if (!m.convert(in, &out)) {
      LogWarningIfEnabled(m.read_failed, record);
      continue;
    }
    int id = 0;
    if (!new_store->AddRecord(&id)) {
      LogWarningIfEnabled(m.create_failed, copied);
      return false;
    }
    if (!new_store->SetRecord(id, out)) {
      new_store->DeleteRecord(id);
      LogWarningIfEnabled(m.write_failed, id);
      return false;
    }
    ++copied;
  }
  return true;
}

// Copies the old file's entries into a new file; false when that could not
// be completed. A new file that is full keeps what fits; one that an error
// of the files cut short goes, so that the next start tries again.
bool Migrate(FileFactory* files, const Migration& m) {
  // The new file is made only once the old one is readable: an empty new file
  // would make the next start drop the old one unconverted.
  ScopedPtr<RecordStore> old_store(OpenStore(files, m.from));
  if (old_store.IsEmpty() || old_store->stopped()) return false;
  ScopedPtr<RecordStore> new_store(OpenStore(files, m.to));
  if (new_store.IsEmpty()) return false;
  if (CopyEntries(old_store.Get(), new_store.Get(), m)) return true;
  if (new_store->full()) return false;
  new_store.Reset(nullptr);
  files->Delete(G(m.to));
  return false;
}

// Migrates an older file unless the newer one exists already; the older
// file goes once its entries are safe. False while the older file waits
// without a newer one: a newer file made now would make the next start drop
// the older one unconverted.
bool MigrateOnce(FileFactory* files, const Migration& m) {
  if (!files->Exists(G(m.from))) return true;
  if (files->Exists(G(m.to)) || Migrate(files, m)) {
    files->Delete(G(m.from));
    return true;
  }
  return files->Exists(G(m.to));
}

// Rank order: higher score at time at first, then the larger kind, then the
// data's order.
int CompareByRank(const HistoryEntry& a, const HistoryEntry& b, const GTime& at) {
  double score_a = DecayedHistoryScore(a.score, a.time, at);
  double score_b = DecayedHistoryScore(b.score, b.time, at);
  if (score_a != score_b) return score_a > score_b ? -1 : 1;
  if (a.data->kind() != b.data->kind()) return a.data->kind() > b.data->kind() ? -1 : 1;
  return a.data->Compare(*b.data);
}

int CompareWords(uint32_t a, uint32_t b) { return a == b ? 0 : (a > b ? -1 : 1); }

// Recency order: newer first, then the larger kind, then the data's order.
int CompareByRecency(const HistoryEntry& a, const HistoryEntry& b) {
  int by_time = CompareWords(a.time.word0(), b.time.word0());
  if (by_time == 0) by_time = CompareWords(a.time.word1(), b.time.word1());
  if (by_time != 0) return by_time;
  if (a.data->kind() != b.data->kind()) return a.data->kind() > b.data->kind() ? -1 : 1;
  return a.data->Compare(*b.data);
}

}  // namespace

HistoryService::~HistoryService() {}

void HistoryService::GetMatchesByRank(const GString& query, int limit, const GTime& now, std::vector<HistoryEntry>* out) {
  int count = Count();
  for (int i = 0, found = 0; i < count && found < limit; ++i) {
    HistoryEntry entry = GetEntryByRank(i, now);
    if (entry.data->ExcludedBy(query)) continue;
    out->push_back(entry);
    ++found;
  }
}

double DecayedHistoryScore(double score, const GTime& used, const GTime& now) {
  double elapsed = static_cast<double>(static_cast<int64_t>(now.ToSecondsSinceEpoch()) - used.ToSecondsSinceEpoch());
  return score / std::pow(kHistoryDailyDecay, elapsed / kSecondsPerDay);
}

GVector<uint8_t> EncodeHistoryEntry(const SuggestionData& data, double score, const GTime& time) {
  OwningDataWriter writer;
  WriteScoreAndTime(score, time, &writer);
  WriteSuggestionItem(data, &writer);
  return writer.bytes_written();
}

bool WriteHistorySignature(RecordStore* store) {
  KDASSERT(store->GetCount() == 0);
  int id = -1;
  if (!store->AddRecord(&id)) {
    LogWarningIfEnabled("History: create signature record failed!");
    return false;
  }
  KDASSERT(id == 0);
  GVector<uint8_t> signature(kSignatureLength, reinterpret_cast<const uint8_t*>(kHistorySignature));
  if (!store->SetRecord(id, signature)) {
    LogWarningIfEnabled("History: write signature record failed!");
    return false;
  }
  return true;
}

HistoryServiceImpl::HistoryServiceImpl(Clock* clock, FileFactory* files) : clock_(clock) {
  bool migrated = MigrateOnce(files, kV1ToV2);
  migrated = MigrateOnce(files, kV2ToV3) && migrated;
  // Until the older files are converted, the history runs without a file.
  if (migrated) store_.Reset(OpenStore(files, kHistoryFileV3));
  if (!Load()) RemoveAll();
}

HistoryServiceImpl::~HistoryServiceImpl() { DeleteEntries(); }

bool HistoryServiceImpl::Load() {
  if (store_.IsEmpty()) return true;
  if (store_->stopped()) return LoadWithoutFile();
  if (store_->GetCount() < 1) {
    LogWarningIfEnabled("History: no signature found!");
    return false;
  }
  GVector<uint8_t> signature;
  if (!store_->ReadRecord(0, &signature)) {
    LogWarningIfEnabled("History: read signature record failed!");
    return LoadWithoutFile();
  }
  if (signature.count() != kSignatureLength ||
      std::memcmp(signature.data(), kHistorySignature, kSignatureLength) != 0) {
    LogWarningIfEnabled("History: read signature record failed!");
    return false;
  }
  for (int record = 1; record < store_->GetCount();) {
    GVector<uint8_t> bytes;
    if (!store_->ReadRecord(record, &bytes)) {
      LogWarningIfEnabled("History: read record %d failed!", record);
      return LoadWithoutFile();
    }
    HistoryEntry* entry = DecodeEntry(bytes);
    if (entry == nullptr) {
      LogWarningIfEnabled("History: read record %d failed!", record);
      if (!store_->DeleteRecord(record)) return LoadWithoutFile();
      continue;
    }
    Insert(entry);
    ++record;
  }
  return true;
}

bool HistoryServiceImpl::LoadWithoutFile() {
  DeleteEntries();
  store_.Reset(nullptr);
  return true;
}

void HistoryServiceImpl::Add(const SuggestionData& data) {
  if (!enabled_ || store_.IsEmpty()) return;
  // Queries are kept trimmed, and looked up as kept.
  RefPtr<SuggestionData> kept(data.kind() == kSuggestionQuery
                                  ? new TextSuggestionData(kSuggestionQuery, data.GetText().Trim())
                                  : data.Clone());
  if (kept->IsEmpty()) return;
  GTime now = clock_->Now();
  double score = 1.0;
  for (int i = 0; i < records_.count(); ++i) {
    HistoryEntry* old = records_[i];
    if (old->data->kind() != kept->kind() || old->data->CompareIgnoreCase(*kept) != 0) continue;
    if (!store_->DeleteRecord(i + 1)) {
      LogWarningIfEnabled("History: remove record %d '%S' failed!", i + 1, &old->data->GetText());
      return;
    }
    score += DecayedHistoryScore(old->score, old->time, now);
    Forget(old);
    break;
  }
  int id = 0;
  if (!store_->AddRecord(&id) && !(MakeRoom() && store_->AddRecord(&id))) {
    LogWarningIfEnabled("History: create record %d failed!", store_->GetCount());
    return;
  }
  HistoryEntry* entry = new HistoryEntry;
  entry->data = kept;
  entry->score = score;
  entry->time = now;
  GVector<uint8_t> bytes = EncodeHistoryEntry(*kept, score, now);
  // The new record is the last one, and moves down as entries before it go.
  bool written = store_->SetRecord(records_.count() + 1, bytes);
  for (int retry = 0; !written && retry < 3 && MakeRoom(); ++retry) {
    written = store_->SetRecord(records_.count() + 1, bytes);
  }
  if (!written) {
    LogWarningIfEnabled("History: write record %d '%S' failed!", records_.count() + 1, &kept->GetText());
    store_->DeleteRecord(records_.count() + 1);
    delete entry;
    return;
  }
  Insert(entry);
}

int HistoryServiceImpl::Count() { return enabled_ ? records_.count() : 0; }

HistoryEntry HistoryServiceImpl::RankedCopy(const HistoryEntry& entry, const GTime& now) {
  HistoryEntry copy = entry;
  copy.score = DecayedHistoryScore(entry.score, entry.time, now);
  copy.time = now;
  return copy;
}

HistoryEntry HistoryServiceImpl::GetEntryByRank(int index, const GTime& now) { return RankedCopy(*ranked_[index], now); }

void HistoryServiceImpl::UpdateIndex() {
  if (index_current_) return;
  by_text_.clear();
  other_ranks_.clear();
  for (int rank = 0; rank < ranked_.count(); ++rank) {
    const SuggestionData& data = *ranked_[rank]->data;
    // Only these kinds are excluded by their lower-case text alone.
    if (data.kind() != kSuggestionQuery && data.kind() != kSuggestionFixedText) {
      other_ranks_.push_back(rank);
      continue;
    }
    GString lower = data.GetText().ToLower();
    std::u16string text(lower.GetWideString(), static_cast<size_t>(lower.Length()));
    by_text_.push_back(IndexedText{std::move(text), rank});
  }
  std::sort(by_text_.begin(), by_text_.end(), [](const IndexedText& a, const IndexedText& b) {
    return a.lower != b.lower ? a.lower < b.lower : a.rank < b.rank;
  });
  // A tree of the lowest rank below each node over the texts' order; the
  // leaves past the texts never fall in a range.
  leaves_ = 1;
  while (leaves_ < static_cast<int>(by_text_.size())) leaves_ *= 2;
  min_rank_.assign(static_cast<size_t>(2 * leaves_), std::numeric_limits<int>::max());
  for (size_t i = 0; i < by_text_.size(); ++i) min_rank_[static_cast<size_t>(leaves_) + i] = by_text_[i].rank;
  for (int node = leaves_ - 1; node >= 1; --node) {
    min_rank_[static_cast<size_t>(node)] =
        std::min(min_rank_[static_cast<size_t>(2 * node)], min_rank_[static_cast<size_t>(2 * node + 1)]);
  }
  index_current_ = true;
}

void HistoryServiceImpl::GetMatchesByRank(const GString& query, int limit, const GTime& now,
                                          std::vector<HistoryEntry>* out) {
  if (Count() == 0 || limit <= 0) return;
  UpdateIndex();
  const std::u16string prefix(query.GetWideString(), static_cast<size_t>(query.Length()));
  // Texts equal to the query are excluded: the range starts past them.
  auto first = std::lower_bound(by_text_.begin(), by_text_.end(), prefix,
                                [](const IndexedText& a, const std::u16string& b) { return a.lower < b; });
  while (first != by_text_.end() && first->lower == prefix) ++first;
  auto last = std::partition_point(first, by_text_.end(), [&prefix](const IndexedText& entry) {
    return entry.lower.size() >= prefix.size() && entry.lower.compare(0, prefix.size(), prefix) == 0;
  });
  std::vector<int> ranks;
  ranks.reserve(static_cast<size_t>(limit) + other_ranks_.size());
  LowestRanks(static_cast<int>(first - by_text_.begin()), static_cast<int>(last - by_text_.begin()), limit, &ranks);
  for (int rank : other_ranks_) {
    if (!ranked_[rank]->data->ExcludedBy(query)) ranks.push_back(rank);
  }
  if (!other_ranks_.empty()) std::sort(ranks.begin(), ranks.end());
  for (size_t i = 0; i < ranks.size() && static_cast<int>(i) < limit; ++i) {
    out->push_back(RankedCopy(*ranked_[ranks[i]], now));
  }
}

void HistoryServiceImpl::LowestRanks(int begin, int end, int limit, std::vector<int>* ranks) {
  // The nodes that cover the range, then each node taken apart in the order
  // of the lowest rank below it, until limit leaves came out.
  auto later = [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first > b.first; };
  heap_.clear();
  auto push = [&](int node) {
    heap_.emplace_back(min_rank_[static_cast<size_t>(node)], node);
    std::push_heap(heap_.begin(), heap_.end(), later);
  };
  for (int low = begin + leaves_, high = end + leaves_; low < high; low >>= 1, high >>= 1) {
    if (low & 1) push(low++);
    if (high & 1) push(--high);
  }
  for (int found = 0; found < limit && !heap_.empty(); ) {
    std::pop_heap(heap_.begin(), heap_.end(), later);
    std::pair<int, int> lowest = heap_.back();
    heap_.pop_back();
    if (lowest.second >= leaves_) {
      ranks->push_back(lowest.first);
      ++found;
      continue;
    }
    push(2 * lowest.second);
    push(2 * lowest.second + 1);
  }
}

HistoryEntry HistoryServiceImpl::GetEntryByRecency(int index) {
  HistoryEntry entry = *recent_[index];
  entry.score = Count() - index;
  entry.time = GTime();
  return entry;
}

void HistoryServiceImpl::Remove(int index) { RemoveEntry(ranked_[index]); }

bool HistoryServiceImpl::RemoveEntry(HistoryEntry* entry) {
  int record = IndexOf(records_, entry) + 1;
  if (!store_->DeleteRecord(record)) {
    LogWarningIfEnabled("History: remove record %d failed!", record);
    return false;
  }
  Forget(entry);
  return true;
}

bool HistoryServiceImpl::MakeRoom() {
  // Only a store without a free record or block: a write that failed for
  // another reason is no cause to give up an entry.
  if (!store_->full() || ranked_.IsEmpty()) return false;
  return RemoveEntry(ranked_[ranked_.count() - 1]);
}

void HistoryServiceImpl::RemoveAll() {
  DeleteEntries();
  if (store_.IsEmpty()) return;
  if (!store_->DeleteAll()) {
    LogWarningIfEnabled("History: remove all failed!");
    return;
  }
  WriteHistorySignature(store_.Get());
}

void HistoryServiceImpl::Insert(HistoryEntry* entry) {
  index_current_ = false;
  records_.Append(entry);
  GTime at = entry->time;
  InsertSorted(&ranked_, entry, [at](const HistoryEntry& a, const HistoryEntry& b) { return CompareByRank(a, b, at); });
  InsertSorted(&recent_, entry, CompareByRecency);
}

void HistoryServiceImpl::Forget(HistoryEntry* entry) {
  index_current_ = false;
  EraseFrom(&records_, entry);
  EraseFrom(&ranked_, entry);
  EraseFrom(&recent_, entry);
  delete entry;
}

void HistoryServiceImpl::DeleteEntries() {
  index_current_ = false;
  for (HistoryEntry* entry : records_) delete entry;
  records_.Resize(0);
  ranked_.Resize(0);
  recent_.Resize(0);
}
