// The suggest cache: entries in record order, by last use and by query, the
// record file with its signature, ages, and making room in a full store.
#include "vusk/common/inc/ombrixsuggestcache.h"

#include <cstring>

#include "common/base/public/datastream.h"
#include "common/base/public/logging.h"
#include "vusk/common/inc/entrylists.h"

const char kSuggestCacheFile[] = "suggest_cache.dat";
const char kSuggestCacheSignature[] = "20090415";

namespace {

constexpr int kSignatureLength = 8;
// Removals per store of an answer, and write retries in a full store.
constexpr int kMaxEvictions = 5;
constexpr int kMaxWriteRetries = 5;

int CompareWords(uint32_t a, uint32_t b) { return a == b ? 0 : (a < b ? -1 : 1); }

int CompareTimes(const GTime& a, const GTime& b) {
  int by_date = CompareWords(a.word0(), b.word0());
  return by_date != 0 ? by_date : CompareWords(a.word1(), b.word1());
}

// Older than days at now: created + days is before now.
bool IsOlderThan(const SuggestCacheEntry& entry, int32_t days, const GTime& now) {
  return CompareTimes(entry.created.Add(days, kTimeUnitDays), now) < 0;
}

// Last-use order: more recent first, equal times by the query.
int CompareByUse(const SuggestCacheEntry& a, const SuggestCacheEntry& b) {
  int by_time = CompareTimes(b.last_used, a.last_used);
  return by_time != 0 ? by_time : a.key.CompareIgnoreCaseLocale(b.key);
}

GTime FromSeconds(uint32_t seconds) {
  GTime time;
  time.SetSecondsSinceEpoch(static_cast<int32_t>(seconds));
  return time;
}

// The entry of a record, or null when the record is unreadable: short,
// longer than its items, or holding an item that cannot be read back.
SuggestCacheEntry* DecodeEntry(const GVector<uint8_t>& bytes) {
  DataReader reader(&bytes);
  SuggestCacheEntry* entry = new SuggestCacheEntry;
  entry->key = reader.ReadUtf();
  entry->requested_count = static_cast<int32_t>(reader.ReadUint32());
  entry->created = FromSeconds(reader.ReadUint32());
  entry->last_used = FromSeconds(reader.ReadUint32());
  entry->flag = reader.ReadByte() != 0;
  uint32_t items = reader.ReadUint32();
  bool readable = true;
  for (uint32_t i = 0; i < items && readable && !reader.failed(); ++i) {
    SuggestionData* data = ReadSuggestionData(&reader);
    // Nothing after an unknown kind was read: the items after it are lost.
    readable = data != nullptr;
    if (readable) entry->data.Append(data);
  }
  if (!readable || reader.failed() || reader.position() != reader.size()) {
    delete entry;
    return nullptr;
  }
  return entry;
}

}  // namespace

SuggestCacheEntry::~SuggestCacheEntry() {
  for (SuggestionData* item : data) delete item;
}

GVector<uint8_t> EncodeSuggestCacheEntry(const SuggestCacheEntry& entry) {
  OwningDataWriter writer;
  writer.WriteUtf(entry.key);
  writer.WriteUint32(static_cast<uint32_t>(entry.requested_count));
  writer.WriteUint32(static_cast<uint32_t>(entry.created.ToSecondsSinceEpoch()));
  writer.WriteUint32(static_cast<uint32_t>(entry.last_used.ToSecondsSinceEpoch()));
  uint8_t flag = entry.flag ? 1 : 0;
  writer.buffer()->Append(flag);
  writer.WriteUint32(static_cast<uint32_t>(entry.data.count()));
  for (const SuggestionData* item : entry.data) WriteSuggestionItem(*item, &writer);
  return writer.bytes_written();
}

OmbrixSuggestCache::OmbrixSuggestCache(FileFactory* files) {
  File* file = files->Open(GString::FromUtf8(kSuggestCacheFile), true);
  if (file != nullptr) store_.Reset(CreateRecordStore(file));
  if (!Load()) ClearAll();
}

OmbrixSuggestCache::~OmbrixSuggestCache() { DeleteEntries(); }

bool OmbrixSuggestCache::Load() {
  if (store_.IsEmpty()) return true;
  if (store_->stopped()) return LoadWithoutFile();
  if (store_->GetCount() < 1) return false;
  GVector<uint8_t> signature;
  bool read = store_->ReadRecord(0, &signature);
  if (!read || signature.count() != kSignatureLength ||
      std::memcmp(signature.data(), kSuggestCacheSignature, kSignatureLength) != 0) {
    LogWarningIfEnabled("Ombrix Suggest cache: read signature record failed!");
    return read ? false : LoadWithoutFile();
  }
  // Every record before records_.count() + 1 belongs to an entry.
  for (int record = 1; record < store_->GetCount(); record = records_.count() + 1) {
    GVector<uint8_t> bytes;
    if (!store_->ReadRecord(record, &bytes)) {
      LogWarningIfEnabled("Ombrix Suggest cache: read record %d failed!", record);
      return LoadWithoutFile();
    }
    SuggestCacheEntry* entry = DecodeEntry(bytes);
    if (entry != nullptr) {
      if (AddEntry(entry)) continue;
      // An older record of the same query that could not go.
      delete entry;
      return LoadWithoutFile();
    }
    LogWarningIfEnabled("Ombrix Suggest cache: read record %d failed!", record);
    if (!store_->DeleteRecord(record)) return LoadWithoutFile();
  }
  return true;
}

bool OmbrixSuggestCache::LoadWithoutFile() {
  DeleteEntries();
  store_.Reset(nullptr);
  return true;
}

SuggestCacheState OmbrixSuggestCache::Lookup(const GString& query, int requested_count, const GTime& now,
                                             GVector<const SuggestionData*>* out, bool* flag) {
  SuggestCacheEntry* entry = map_.map().Find(query);
  if (entry == nullptr || entry->requested_count < requested_count) return kSuggestCacheMiss;
  if (IsOlderThan(*entry, kSuggestCacheExpiryDays, now)) {
    Remove(query);
    return kSuggestCacheMiss;
  }
  // Only in memory: the file keeps the stored time.
  entry->last_used = now;
  EraseFrom(&by_use_, entry);
  by_use_.Insert(by_use_.begin(), 1, &entry);
  for (const SuggestionData* item : entry->data) out->Append(item);
  *flag = entry->flag;
  return IsOlderThan(*entry, kSuggestCacheFreshDays, now) ? kSuggestCacheStale : kSuggestCacheFresh;
}

bool OmbrixSuggestCache::Remove(const GString& query) {
  SuggestCacheEntry* entry = map_.map().Find(query);
  if (entry == nullptr) return true;
  int record = IndexOf(records_, entry) + 1;
  if (store_.IsEmpty() || !store_->DeleteRecord(record)) {
    LogWarningIfEnabled("Ombrix Suggest cache: remove record %d '%S' failed!", record, &entry->key);
    return false;
  }
  Forget(entry);
  return true;
}

bool OmbrixSuggestCache::MakeRoom() {
  // Only a store without a free record or block: a write that failed for
  // another reason is no cause to give up an entry.
  return store_->full() && !by_use_.IsEmpty() && Remove(by_use_[by_use_.count() - 1]->key);
}

void OmbrixSuggestCache::EvictExpired(const GTime& now) {
  for (int i = 0; i < kMaxEvictions && !by_use_.IsEmpty(); ++i) {
    const SuggestCacheEntry* oldest = by_use_[by_use_.count() - 1];
    if (!IsOlderThan(*oldest, kSuggestCacheExpiryDays, now) || !Remove(oldest->key)) return;
  }
}

int OmbrixSuggestCache::CreateRecord() {
  if (store_.IsEmpty()) return -1;
  int number = -1;
  if (store_->AddRecord(&number)) return number;
  if (MakeRoom() && store_->AddRecord(&number)) return number;
  LogWarningIfEnabled("Ombrix Suggest cache: create record %d failed!", store_->GetCount());
  return -1;
}

bool OmbrixSuggestCache::WriteRecord(int number, const GVector<uint8_t>& bytes, const GString& query) {
  bool written = store_->SetRecord(number, bytes);
  // Each entry that gives way moves the new record one number down.
  for (int retry = 0; !written && retry < kMaxWriteRetries && MakeRoom(); ++retry) {
    --number;
    written = store_->SetRecord(number, bytes);
  }
  if (!written) {
    LogWarningIfEnabled("Ombrix Suggest cache: write record %d '%S' failed!", number, &query);
    // A record left behind would shift every later entry off its record:
    // the run goes on without the file rather than write past that.
    if (!store_->DeleteRecord(number)) store_.Reset(nullptr);
  }
  return written;
}

bool OmbrixSuggestCache::AddEntry(SuggestCacheEntry* entry) {
  // An entry still listed is never freed: the old one goes from the lists
  // and the file before the new one takes its place.
  if (!Remove(entry->key)) return false;
  InsertSorted(&by_use_, entry, CompareByUse);
  records_.Append(entry);
  map_.map().Insert(entry);
  return true;
}

void OmbrixSuggestCache::ClearAll() {
  DeleteEntries();
  if (store_.IsEmpty()) return;
  if (!store_->DeleteAll()) {
    LogWarningIfEnabled("Ombrix Suggest cache: remove all failed!");
    return;
  }
  int id = -1;
  if (!store_->AddRecord(&id)) {
    LogWarningIfEnabled("Ombrix Suggest cache: create signature record failed!");
    return;
  }
  GVector<uint8_t> signature(kSignatureLength, reinterpret_cast<const uint8_t*>(kSuggestCacheSignature));
  if (!store_->SetRecord(id, signature)) LogWarningIfEnabled("Ombrix Suggest cache: write signature record failed!");
}

bool OmbrixSuggestCache::StoreAnswer(const GString& query, int requested_count, const GVector<SuggestionData*>& data,
                                     const GTime& now) {
  if (!Remove(query)) return false;
  EvictExpired(now);
  int number = CreateRecord();
  if (number < 0) return false;
  SuggestCacheEntry* entry = new SuggestCacheEntry;
  entry->key = query;
  entry->requested_count = requested_count;
  for (const SuggestionData* item : data) entry->data.Append(item->Clone());
  entry->created = now;
  entry->last_used = now;
  if (WriteRecord(number, EncodeSuggestCacheEntry(*entry), query) && AddEntry(entry)) return true;
  delete entry;
  return false;
}

void OmbrixSuggestCache::Forget(SuggestCacheEntry* entry) {
  EraseFrom(&records_, entry);
  EraseFrom(&by_use_, entry);
  delete map_.map().Erase(entry->key);
}

void OmbrixSuggestCache::DeleteEntries() {
  map_.map().DeleteAll();
  records_.Resize(0);
  by_use_.Resize(0);
}
