// The suggest cache over its file on a fresh device: the record bytes, ages
// under the device clock, least-recently-used eviction, a full store, and
// files with a repeated query or unreadable records.
#include "vusk/common/inc/ombrixsuggestcache.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/base/winm/public/winmgtime.h"
#include "common/persistence/public/winmfile.h"
#include "testing/fault_sweep.h"
#include "testing/test_device.h"
#include "vusk/common/src/suggest_test_support.h"

namespace {

typedef std::vector<std::string> Strings;
typedef StoreBytes Bytes;

constexpr int64_t kStartMillis = 1262304000000;  // 2010-01-01, 0x4B3D3B00 seconds
constexpr int64_t kDayMillis = 86400000;

// Owns the data objects of one answer.
struct Answer {
  // The items stay owned here after a Store, so one Answer can be stored under several queries and
  // is freed once. Pass it by reference: a copy would hold the same pointers and delete them
  // again.
  ~Answer() {
    for (SuggestionData* item : data) delete item;
  }
  // Returns the answer itself, so a temporary can be built and stored in one expression; it lives
  // until that Store call has returned.
  Answer& Query(const std::string& text) {
    data.Append(new TextSuggestionData(kSuggestionQuery, G(text)));
    return *this;
  }
  GVector<SuggestionData*> data;
};

// One device with its files, frozen clock and open cache. Members are built in declaration order,
// so the device exists before the file factory, and the cache goes first on destruction, while its
// files are still there.
struct CacheFixture {
  CacheFixture() : files(G("Ombrix Mobile")) {
    FreezeClockAt(kStartMillis);
    Open();
  }

  void Open() {
    // The old cache is destroyed before the new one is built. With the second reset alone, the new
    // cache would open the file while the old one still had it open.
    cache.reset();
    cache.reset(new OmbrixSuggestCache(&files));
  }
  GTime Now() { return clock.Now(); }
  // The entry is stamped with the device clock, which stands still until a test advances it. Two
  // stores without an advance between them therefore get equal times.
  void Store(const std::string& query, const Answer& answer, int limit = 10) {
    cache->StoreAnswer(G(query), limit, answer.data, Now());
  }
  // The texts of the entry's answer, and its state.
  SuggestCacheState Find(const std::string& query, Strings* texts = nullptr, int limit = 10) {
    GVector<const SuggestionData*> data;
    // Starts as true so that a hit has to write the stored flag, false, over it. A miss is exempt
    // from the check.
    bool flag = true;
    SuggestCacheState state = cache->Lookup(G(query), limit, Now(), &data, &flag);
    if (state != kSuggestCacheMiss) CHECK_FALSE(flag);
    for (const SuggestionData* item : data) {
      if (texts != nullptr) texts->push_back(Utf8(item->GetText()));
    }
    return state;
  }
  // The queries of the least-recently-used order, most recent first.
  Strings ByUse() {
    Strings queries;
    for (const SuggestCacheEntry* entry : cache->by_use()) queries.push_back(Utf8(entry->key));
    return queries;
  }
  // The records of the file, read with the cache closed.
  std::vector<Bytes> Records() {
    // Leaves the cache null, so a test calls this last or calls Open() before it uses the cache
    // again.
    cache.reset();
    return ReadStoreRecords(&files, kSuggestCacheFile);
  }
  // A file made of these records, record 0 included.
  void WriteFile(const std::vector<Bytes>& records) {
    cache.reset();
    // Removes what an earlier run left, so the file holds exactly the given records even when one
    // fixture is used many times.
    files.Delete(G(kSuggestCacheFile));
    WriteStoreRecords(&files, kSuggestCacheFile, records);
  }

  TestDevice device;
  WinmFileFactory files;
  WinmClock clock;
  std::unique_ptr<OmbrixSuggestCache> cache;
};

// Record 0 of the file. Entries start at record 1, so a file with n entries has n + 1 records.
const Bytes kSignature = {'2', '0', '0', '9', '0', '4', '1', '5'};

// The record of an entry answering query with one query suggestion (none
// for an empty text), stored seconds after the start.
Bytes EntryRecord(const std::string& query, const std::string& text, int seconds = 0) {
  SuggestCacheEntry entry;
  entry.key = G(query);
  entry.requested_count = 10;
  entry.created.SetSecondsSinceEpoch(static_cast<int32_t>(kStartMillis / 1000) + seconds);
  entry.last_used = entry.created;
  if (!text.empty()) entry.data.Append(new TextSuggestionData(kSuggestionQuery, G(text)));
  // Uses the cache's own encoder, so comparisons against these records show which records are in
  // the file, not that the byte layout is right. The literal bytes in the first test pin the
  // layout.
  return ToStoreBytes(EncodeSuggestCacheEntry(entry));
}

}  // namespace

TEST_CASE("a stored answer is a record of query, count, times, flag and items") {
  CacheFixture f;
  Answer answer;
  answer.Query("weather");
  answer.data.Append(new NavSuggestionData(G("http://w.example"), G("W")));
  f.Store("wea", answer, 10);
  std::vector<Bytes> records = f.Records();
  REQUIRE(records.size() == 2);
  CHECK(records[0] == kSignature);
  const Bytes expected = {
      0x00, 0x03, 'w',  'e',  'a',                                   // query
      0x00, 0x00, 0x00, 0x0A,                                        // requested count
      0x4B, 0x3D, 0x3B, 0x00, 0x4B, 0x3D, 0x3B, 0x00,                // created, last used
      0x00,                                                          // flag
      0x00, 0x00, 0x00, 0x02,                                        // items
      0x00, 0x00, 0x00, 0x02, 0x01, 0x32, 0x8D, 0xD0, 0x00, 0x07,    // query item
      'w',  'e',  'a',  't',  'h',  'e',  'r',                       //
      0x00, 0x00, 0x00, 0x04, 0x01, 0x32, 0x8D, 0xD0, 0x00, 0x10,    // navigation item
      'h',  't',  't',  'p',  ':',  '/',  '/',  'w',  '.',  'e',  'x', 'a', 'm', 'p', 'l', 'e',
      0x00, 0x01, 'W'};
  CHECK(records[1] == expected);
}

TEST_CASE("answers of every kind are read back after a restart, in order") {
  CacheFixture f;
  Answer answer;
  answer.Query("weather");
  answer.data.Append(new LocalAdSuggestionData(G("umbrellas")));
  answer.data.Append(new BrnqSuggestionData(G("weather cafe")));
  answer.data.Append(new ZorapSuggestionData(G("weather station")));
  answer.data.Append(new NavSuggestionData(G("http://w.example"), G("W")));
  answer.Query("weather radar");
  f.Store("wea", answer);
  // Reopening forces the answer through its record, so the texts below come from decoding and not
  // from the objects in memory. Query items stand first and last to show that items are not
  // regrouped by kind.
  f.Open();
  Strings texts;
  CHECK(f.Find("wea", &texts) == kSuggestCacheFresh);
  CHECK(texts == Strings{"weather", "umbrellas", "weather cafe", "weather station", "http://w.example",
                         "weather radar"});
}

TEST_CASE("an answer is fresh for 7 days, stale until 14 and then removed") {
  struct Case {
    int64_t age_ms;
    SuggestCacheState state;
    int entries_after;
  };
  // Both limits are inclusive: exactly 7 days is still fresh and exactly 14 still stale. The
  // record keeps whole seconds, so 1000 ms is the smallest step past a limit that it can show.
  const Case cases[] = {
      {3 * kDayMillis, kSuggestCacheFresh, 1},
      {7 * kDayMillis, kSuggestCacheFresh, 1},
      {7 * kDayMillis + 1000, kSuggestCacheStale, 1},
      {14 * kDayMillis, kSuggestCacheStale, 1},
      {15 * kDayMillis, kSuggestCacheMiss, 0},
  };
  for (const Case& c : cases) {
    CAPTURE(c.age_ms);
    CacheFixture f;
    Answer answer;
    f.Store("wea", answer.Query("weather"));
    WinceClockAdvance(c.age_ms);
    CHECK(f.Find("wea") == c.state);
    CHECK(f.cache->count() == c.entries_after);
    // The extra one is the signature. In the 15-day case the lookup itself has deleted the record,
    // as nothing else touches the cache after the store.
    CHECK(f.Records().size() == static_cast<size_t>(1 + c.entries_after));
  }
}

TEST_CASE("an answer stored for a smaller limit does not answer a larger one") {
  CacheFixture f;
  Answer answer;
  f.Store("wea", answer.Query("weather"), 5);
  // The entry was requested with 5, so 10 is a miss while 5 and 3 are hits. The miss leaves the
  // entry in place, or the next two lookups would fail.
  CHECK(f.Find("wea", nullptr, 10) == kSuggestCacheMiss);
  CHECK(f.Find("wea", nullptr, 5) == kSuggestCacheFresh);
  CHECK(f.Find("wea", nullptr, 3) == kSuggestCacheFresh);
}

TEST_CASE("a lookup makes its entry the most recently used, in memory only") {
  CacheFixture f;
  Answer answer;
  answer.Query("x");
  f.Store("a", answer);
  // The steps of one second give the entries distinct times; with equal times the query would
  // decide the order.
  WinceClockAdvance(1000);
  f.Store("b", answer);
  WinceClockAdvance(1000);
  f.Store("c", answer);
  CHECK(f.ByUse() == Strings{"c", "b", "a"});
  WinceClockAdvance(1000);
  f.Find("a");
  CHECK(f.ByUse() == Strings{"a", "c", "b"});
  // The file keeps the stored times: after a restart "a" is the oldest again.
  f.Open();
  CHECK(f.ByUse() == Strings{"c", "b", "a"});
}

TEST_CASE("equal last-use times are ordered by the query") {
  CacheFixture f;
  Answer answer;
  answer.Query("x");
  f.Store("b", answer);
  f.Store("C", answer);
  f.Store("a", answer);
  // All three share one time. Plain recency of storing would give a, C, b, and byte order would
  // put "C" first, so the tie is broken by the query without regard to case.
  CHECK(f.ByUse() == Strings{"a", "b", "C"});
}

TEST_CASE("storing an answer evicts at most 5 expired entries, least recently used first") {
  CacheFixture f;
  Answer answer;
  answer.Query("x");
  for (int i = 0; i < 7; ++i) {
    f.Store("old " + std::to_string(i), answer);
    WinceClockAdvance(1000);
  }
  // The youngest entry, "old 6", is now 15 days and 1 second old, so all seven are past the 14-day
  // limit.
  WinceClockAdvance(15 * kDayMillis);
  f.Store("new", answer);
  // Of the seven expired entries, 0 to 4 go and 5 and 6 stay, as the limit is 5 per store. The
  // reopen below shows that loading does not drop expired entries either.
  CHECK(f.ByUse() == Strings{"new", "old 6", "old 5"});
  f.Open();
  CHECK(f.ByUse() == Strings{"new", "old 6", "old 5"});
}

TEST_CASE("a full store makes room by dropping the least recently used entries") {
  CacheFixture f;
  // Answers of about 3 kB: the store's 84 kB of blocks hold some 25 of them.
  Answer big;
  for (int i = 0; i < 10; ++i) big.Query(std::string(300, static_cast<char>('a' + i)));
  int stored = 0;
  for (; stored < 100; ++stored) {
    f.Store("q" + std::to_string(stored), big);
    WinceClockAdvance(1000);
    // Store number n, counted from 0, should leave n + 1 entries. The first count that falls short
    // means an entry was evicted, for example 25 entries after storing q25.
    if (f.cache->count() != stored + 1) break;
  }
  // Makes sure the loop ended through an eviction and not by reaching its bound.
  REQUIRE(stored < 100);
  // The write that did not fit dropped q0, the least recently used entry.
  Strings by_use = f.ByUse();
  CHECK(by_use.front() == "q" + std::to_string(stored));
  CHECK(by_use.back() == "q1");
  CHECK(f.cache->count() == stored);
  // A lookup keeps q1: the next entry to go is q2.
  f.Find("q1");
  f.Store("last", big);
  CHECK(f.ByUse().front() == "last");
  CHECK(f.ByUse().back() == "q3");
  // The lookup of q1 and the store of "last" happened at the same clock time, so the query orders
  // them: "last" sorts before "q1".
  CHECK(f.ByUse()[1] == "q1");
  // The file and the lists agree.
  int count = f.cache->count();
  f.Open();
  CHECK(f.cache->count() == count);
  Strings texts;
  CHECK(f.Find("last", &texts) == kSuggestCacheFresh);
  CHECK(texts.size() == 10u);
}

TEST_CASE("a store full of records drops the least recently used entry for a new one") {
  CacheFixture f;
  std::vector<Bytes> records = {kSignature};
  for (int i = 0; i < kRecordStoreCapacity - 1; ++i) {
    // Without items the records stay small, so the number of records runs out and not the space.
    // Only q5 has the earlier time, which makes it the one least recently used entry.
    records.push_back(EntryRecord("q" + std::to_string(i), "", i == 5 ? 0 : 1));
  }
  f.WriteFile(records);
  f.Open();
  REQUIRE(f.cache->count() == kRecordStoreCapacity - 1);
  WinceClockAdvance(2000);
  Answer answer;
  // An answer with no items is an entry like the others: the lookup below finds it fresh.
  f.Store("new", answer);
  CHECK(f.cache->count() == kRecordStoreCapacity - 1);
  CHECK(f.Find("q5") == kSuggestCacheMiss);
  CHECK(f.Find("new") == kSuggestCacheFresh);
  std::vector<Bytes> after = f.Records();
  REQUIRE(after.size() == static_cast<size_t>(kRecordStoreCapacity));
  // Entry qN starts at record N + 1. Deleting q5, record 6, leaves q4 at record 5, moves q6 from
  // record 7 to 6 and lets the new entry go to the end.
  CHECK(after[5] == records[5]);
  CHECK(after[6] == records[7]);
  CHECK(after.back() == EntryRecord("new", "", 2));
}

TEST_CASE("replacing an answer keeps one entry and one record per query") {
  CacheFixture f;
  Answer first;
  Answer second;
  f.Store("wea", first.Query("weather"));
  f.Store("wea", second.Query("weather radar"));
  Strings texts;
  CHECK(f.Find("wea", &texts) == kSuggestCacheFresh);
  CHECK(texts == Strings{"weather radar"});
  CHECK(f.Records().size() == 2u);
}

TEST_CASE("a query stored twice in the file loads as its later record, the earlier one deleted") {
  CacheFixture f;
  // Both records of "a" carry the same times, so their position in the file decides which one
  // wins.
  f.WriteFile({kSignature, EntryRecord("a", "first"), EntryRecord("b", "bee"), EntryRecord("a", "second")});
  f.Open();
  CHECK(f.cache->count() == 2);
  Strings texts;
  CHECK(f.Find("a", &texts) != kSuggestCacheMiss);
  CHECK(texts == Strings{"second"});
  // Entry and record still match: removing b deletes b's record.
  CHECK(f.cache->Remove(G("b")));
  // Deleting the first "a" moved "b" from record 2 to 1 and the second "a" from 3 to 2. An entry
  // that kept its old record number would have deleted the wrong record here.
  CHECK(f.Records() == std::vector<Bytes>{kSignature, EntryRecord("a", "second")});
}

TEST_CASE("an unreadable record between good ones is deleted, and the good ones keep their records") {
  Bytes unknown_kind = EntryRecord("b", "bee");
  // Counted from the end: 3 bytes of text, 2 of length and 4 before those, so the tenth byte is
  // the last one of the kind.
  unknown_kind[unknown_kind.size() - 10] = 0x09;  // the item's kind code: 2 becomes 9
  // A record must be used up exactly; one byte left over makes it unreadable.
  Bytes trailing = EntryRecord("b", "bee");
  trailing.push_back(0);
  Bytes truncated = EntryRecord("b", "bee");
  truncated.pop_back();
  // The bytes 1, 2 read as a query length of 258 with a single byte following.
  const Bytes cases[] = {{1, 2, 3}, unknown_kind, trailing, truncated};
  for (const Bytes& bad : cases) {
    CacheFixture f;
    f.WriteFile({kSignature, EntryRecord("a", "ay"), bad, EntryRecord("c", "see")});
    f.Open();
    CHECK(f.cache->count() == 2);
    CHECK(f.Find("b") == kSuggestCacheMiss);
    CHECK(f.cache->Remove(G("c")));
    // With the bad record gone, "c" moved from record 3 to 2, and removing it must leave "a"
    // untouched.
    CHECK(f.Records() == std::vector<Bytes>{kSignature, EntryRecord("a", "ay")});
  }
}

TEST_CASE("a missing or foreign signature empties the file") {
  // No records at all, a different signature of the same length, and a mere prefix of the right
  // one. The "a" record is readable in itself but goes with the signature.
  const std::vector<Bytes> cases[] = {
      {},
      {Bytes{'2', '0', '0', '9', '0', '3', '2', '0'}, EntryRecord("a", "ay")},
      {Bytes{'2', '0', '0', '9'}, EntryRecord("a", "ay")},
  };
  for (const std::vector<Bytes>& records : cases) {
    CacheFixture f;
    f.WriteFile(records);
    f.Open();
    CHECK(f.cache->count() == 0);
    CHECK(f.Records() == std::vector<Bytes>{kSignature});
  }
}

TEST_CASE("ClearAll leaves the signature alone in the file") {
  CacheFixture f;
  Answer answer;
  f.Store("a", answer.Query("ay"));
  f.Store("b", answer);
  f.cache->ClearAll();
  CHECK(f.cache->count() == 0);
  // The cache stays usable after clearing: the lookup is an ordinary miss.
  CHECK(f.Find("a") == kSuggestCacheMiss);
  CHECK(f.Records() == std::vector<Bytes>{kSignature});
}

namespace {

typedef StoredEntries Entries;  // query -> its answer's texts

// Flattens the cache into a map that compares in one step; the ";" after each text keeps item
// boundaries visible.
Entries EntriesOf(const OmbrixSuggestCache& cache) {
  Entries entries;
  for (const SuggestCacheEntry* entry : cache.by_use()) {
    std::string texts;
    for (const SuggestionData* item : entry->data) texts += Utf8(item->GetText()) + ";";
    entries[Utf8(entry->key)] = texts;
  }
  return entries;
}

typedef StoreSweepCase<CacheFixture> CacheSweepCase;

}  // namespace

TEST_CASE("every single file fault leaves every cache entry but the changed one intact") {
  const std::vector<Bytes> file = {kSignature, EntryRecord("a", "apple"), EntryRecord("b", "bee", 1),
                                   EntryRecord("c", "cat", 2)};
  // The damaged record announces a 9-byte query but has one byte left. It sits between good
  // records, so loading has to delete it and still keep the three entries of the other file.
  const std::vector<Bytes> damaged_file = {kSignature, EntryRecord("a", "apple"), {0, 9, 'x'},
                                           EntryRecord("b", "bee", 1), EntryRecord("c", "cat", 2)};
  const Entries kept = {{"a", "apple;"}, {"b", "bee;"}, {"c", "cat;"}};
  // The last two fields are the texts the changed entries should end up with and the queries that
  // may differ at all. The load cases leave both empty, so no entry may change; clearing may touch
  // all three.
  const CacheSweepCase cases[] = {
      {"load", kSuggestCacheFile, file, [](CacheFixture*) {}, {}, {}},
      {"load past a damaged record", kSuggestCacheFile, damaged_file, [](CacheFixture*) {}, {}, {}},
      {"store",
       kSuggestCacheFile,
       file,
       [](CacheFixture* f) { f->Store("new", Answer().Query("newt")); },
       {{"new", "newt;"}},
       {"new"}},
      {"store again",
       kSuggestCacheFile,
       file,
       [](CacheFixture* f) { f->Store("b", Answer().Query("bear")); },
       {{"b", "bear;"}},
       {"b"}},
      {"clear", kSuggestCacheFile, file, [](CacheFixture* f) { f->cache->ClearAll(); }, {}, {"a", "b", "c"}},
  };
  CacheFixture f;
  for (const CacheSweepCase& c : cases) {
    INFO("scenario: " << std::string(c.name));
    FaultSweep sweep;
    sweep.prepare = [&] { f.WriteFile(c.records); };
    sweep.scenario = [&] {
      // Opening and closing belong to the scenario, so faults while loading or closing the file
      // are swept as well as those in the change itself.
      f.Open();
      c.change(&f);
      f.cache.reset();
    };
    sweep.check = [&] {
      f.Open();
      Entries found = EntriesOf(*f.cache);
      // Closes the file before the next prepare step deletes and rewrites it.
      f.cache.reset();
      CheckOnlyChangedEntries(kept, found, c.changed_to, c.changing);
    };
    CHECK(RunFaultSweep(sweep) > 0);
  }
}
