// OmbrixSuggestCache: the server's suggestion answers per query, kept in
// "suggest_cache.dat" so that a query typed again is answered at once.
#pragma once

#include <cstdint>

#include "common/base/public/ghashmap.h"
#include "common/base/public/gstring.h"
#include "common/base/public/gtime.h"
#include "common/base/public/gvector.h"
#include "common/base/public/scopedptr.h"
#include "common/persistence/public/file.h"
#include "common/persistence/public/recordstore.h"
#include "vusk/common/inc/suggestservice.h"

extern const char kSuggestCacheFile[];  // "suggest_cache.dat"
// Record 0: these 8 bytes, no length.
extern const char kSuggestCacheSignature[];

// An answer is shown until it is this old, and spares the server the
// question while it is younger than kSuggestCacheFreshDays.
constexpr int32_t kSuggestCacheExpiryDays = 14;
constexpr int32_t kSuggestCacheFreshDays = 7;

// What Lookup found.
enum SuggestCacheState { kSuggestCacheMiss = 0, kSuggestCacheStale = 1, kSuggestCacheFresh = 2 };

struct SuggestCacheEntry {
  ~SuggestCacheEntry();

  GString key;  // the normalised query it answers
  int32_t requested_count = 0;
  GVector<SuggestionData*> data;  // owned, in the server's order
  GTime created;
  GTime last_used;
  bool flag = false;
};

class OmbrixSuggestCache {
 public:
  // Opens or creates the file and loads it; a file that cannot be loaded is
  // emptied. Without a file the cache stays empty. files is not owned.
  explicit OmbrixSuggestCache(FileFactory* files);
  ~OmbrixSuggestCache();
  OmbrixSuggestCache(const OmbrixSuggestCache&) = delete;
  OmbrixSuggestCache& operator=(const OmbrixSuggestCache&) = delete;

  // The entry's data is appended to out (valid until the cache changes).
  // An entry answering fewer than requested_count is a miss; an expired one
  // is removed. A hit becomes the most recently used entry.
  SuggestCacheState Lookup(const GString& query, int requested_count, const GTime& now,
                           GVector<const SuggestionData*>* out, bool* flag);
  // Deletes the entry's record, then the entry; true also when there is no
  // entry.
  bool Remove(const GString& query);
  // Removes up to 5 expired entries, least recently used first.
  void EvictExpired(const GTime& now);
  // A new last record, made room for by the least recently used entry when
  // the store is full; -1 on failure.
  int CreateRecord();
  // Writes bytes into record number (the last one); the least recently used
  // entries give way while the store is too full. On failure the record is
  // deleted.
  bool WriteRecord(int number, const GVector<uint8_t>& bytes, const GString& query);
  // Takes the entry whose record is the last one. An entry of the same query
  // goes first, its record with it; false (entry not taken) when it cannot.
  bool AddEntry(SuggestCacheEntry* entry);
  void ClearAll();
  // Replaces the entry of query by the answer (the data is copied); false
  // when the answer could not be kept (the file refused it).
  bool StoreAnswer(const GString& query, int requested_count, const GVector<SuggestionData*>& data, const GTime& now);

  int count() const { return records_.count(); }
  // Least recently used last.
  const GVector<SuggestCacheEntry*>& by_use() const { return by_use_; }

 private:
  // A record that was read whole and does not parse is deleted, so that
  // entry i stays record i + 1; false when the signature is missing or
  // wrong.
  bool Load();
  // A record that could not be read or deleted ends the load: the file stays
  // as it is for the next start, and this run goes on without it. True.
  bool LoadWithoutFile();
  // Makes room in a full store by removing the least recently used entry;
  // false when the store is not full or nothing was removed.
  bool MakeRoom();
  // Out of both lists and the map, and deleted.
  void Forget(SuggestCacheEntry* entry);
  void DeleteEntries();

  GVector<SuggestCacheEntry*> records_;  // entry i is record i + 1
  GVector<SuggestCacheEntry*> by_use_;   // most recently used first
  OwningHashMap<SuggestCacheEntry, GStringKeys<SuggestCacheEntry>> map_;
  ScopedPtr<RecordStore> store_;
};

// The bytes of an entry's record.
GVector<uint8_t> EncodeSuggestCacheEntry(const SuggestCacheEntry& entry);
