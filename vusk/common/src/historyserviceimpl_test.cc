// The query history over real files of a fresh device: the record bytes,
// scoring and decay by the device clock, trimming, the orders, removal, bad
// records and signatures, full stores, and the migration from older files.
#include "vusk/common/inc/historyserviceimpl.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "common/base/public/datastream.h"
#include "common/base/winm/public/winmgtime.h"
#include "common/persistence/public/winmfile.h"
#include "testing/fault_sweep.h"
#include "testing/test_device.h"
#include "vusk/common/src/suggest_test_support.h"
#include "wince_device.h"

namespace {

typedef std::vector<uint8_t> Bytes;
typedef std::vector<std::string> Strings;

// 2010-01-01 00:00:00 UTC.
constexpr int64_t kStartMillis = 1262304000000;
// The same instant as kStartMillis, in the seconds that records hold. The two must change
// together, or the expected record bytes no longer match the frozen clock.
constexpr uint32_t kStartSeconds = 1262304000;
constexpr int64_t kDayMillis = 86400000;

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// High byte first, the order the store's records use: 0x01328DD0 becomes 01 32 8D D0.
Bytes U32(uint32_t value) {
  return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value)};
}

// A two-byte length, high byte first, then the bytes themselves: "abc" becomes 00 03 61 62 63. The
// length counts bytes, not characters, and must stay below 65536 to fit.
Bytes Utf(const std::string& text) {
  // Sized once: growing a two-byte vector trips a false -Warray-bounds in
  // the optimised build.
  Bytes out(2 + text.size());
  out[0] = static_cast<uint8_t>(text.size() >> 8);
  out[1] = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), out.begin() + 2);
  return out;
}

// Spelled out rather than taken from kHistorySignature, so a change of that constant shows up as a
// failing test. The record has no terminating zero.
const Bytes kSignature = {'2', '0', '0', '9', '0', '3', '2', '0'};

// An entry of the v1 and v2 layouts: score (whole units), seconds, text.
Bytes OldEntry(uint32_t whole_score, uint32_t seconds, const std::string& text) {
  // The score is 32.32 fixed point: the first word is the whole part and the zero word the
  // fraction, so only whole scores can be built here.
  return Concat({U32(whole_score), U32(0), U32(seconds), Utf(text)});
}

// A v3 query entry.
Bytes QueryEntry(uint32_t whole_score, uint32_t seconds, const std::string& text) {
  // The first twelve bytes are those of OldEntry. The word 2 is the kind of a query, and the data
  // signature stands between it and the text.
  return Concat({U32(whole_score), U32(0), U32(seconds), U32(2), U32(kTextDataSignature), Utf(text)});
}

// The order of the members matters: they are destroyed from the last up, so the history goes while
// the clock it points to still exists. The history stays null until Open, which lets a test lay
// down files before they are loaded.
struct HistoryFixture {
  // With the clock frozen, time passes only where a test moves it, so uses without an advance
  // between them share one time and do not decay.
  HistoryFixture() : files(G("Ombrix Mobile")) { FreezeClockAt(kStartMillis); }

  void Open() { history.reset(new HistoryServiceImpl(&clock, &files)); }
  void Close() { history.reset(); }
  // Close has to come first: reset in Open builds the new history before it deletes the old one,
  // and both would then have the same file open.
  void Reopen() {
    Close();
    Open();
  }

  // The records of a store file (the history must not hold it open).
  std::vector<Bytes> Records(const char* name) { return ReadStoreRecords(&files, name); }

  // Call this before Open. The records are stored as given, so a v2 or v3 list has to bring its
  // own signature as the first one, while a v1 list has none.
  void WriteStore(const char* name, const std::vector<Bytes>& records) { WriteStoreRecords(&files, name, records); }

  bool Exists(const char* name) { return files.Exists(G(name)); }

  void AddQuery(const std::string& text) { history->Add(TextSuggestionData(kSuggestionQuery, G(text))); }

  // The texts in rank order (with the kind when it is not a query).
  Strings Ranked() {
    Strings texts;
    for (int i = 0; i < history->Count(); ++i) {
      // The time passed in changes only the score of the copy; the order is the one fixed when
      // entries were inserted.
      HistoryEntry entry = history->GetEntryByRank(i, clock.Now());
      std::string text = Utf8(entry.data->GetText());
      if (entry.data->kind() != kSuggestionQuery) text += "#" + std::to_string(entry.data->kind());
      texts.push_back(text);
    }
    return texts;
  }

  Strings Recent() {
    Strings texts;
    for (int i = 0; i < history->Count(); ++i) texts.push_back(Utf8(history->GetEntryByRecency(i).data->GetText()));
    return texts;
  }

  // The score decayed to the device clock, or -1 when no entry has the text, so a negative result
  // means absent. Where two kinds share a text, the higher-ranked entry answers.
  double Score(const std::string& text) {
    for (int i = 0; i < history->Count(); ++i) {
      HistoryEntry entry = history->GetEntryByRank(i, clock.Now());
      if (Utf8(entry.data->GetText()) == text) return entry.score;
    }
    return -1;
  }

  TestDevice device;
  WinmFileFactory files;
  WinmClock clock;
  std::unique_ptr<HistoryServiceImpl> history;
};

}  // namespace

// Covers the whole path from Add to the bytes. The second "abc" replaces its first record instead
// of adding one, so two entries and the signature make three records.
TEST_CASE("the history file holds the signature and entries with fixed-point scores and seconds") {
  HistoryFixture f;
  f.Open();
  f.AddQuery("abc");
  WinceClockAdvance(7 * kDayMillis);
  f.AddQuery("abc");
  NavSuggestionData nav(G("http://n.com"), G("N"));
  f.history->Add(nav);
  f.Close();
  uint32_t week_later = kStartSeconds + 7 * 86400;
  std::vector<Bytes> records = f.Records(kHistoryFileV3);
  REQUIRE(records.size() == 3);
  CHECK(records[0] == kSignature);
  // After seven days half of the first use is left, and the new use adds 1. The sum 1.5 is the
  // whole word 1 and the fraction 0x80000000.
  CHECK(records[1] == Concat({U32(1), U32(0x80000000), U32(week_later), U32(2), U32(0x01328DD0), Utf("abc")}));
  CHECK(records[2] ==
        Concat({U32(1), U32(0), U32(week_later), U32(4), U32(0x01328DD0), Utf("http://n.com"), Utf("N")}));
}

// Encodes directly, without a store or clock. The cast to an integer drops the .6; rounding to
// nearest would give 429496730 instead.
TEST_CASE("fixed-point scores are truncated toward zero") {
  GTime time;
  time.SetSecondsSinceEpoch(5);
  TextSuggestionData data(kSuggestionQuery, G("q"));
  Bytes bytes = ToStoreBytes(EncodeHistoryEntry(data, 0.1, time));
  // 0.1 * 2^32 = 429496729.6
  CHECK(Bytes(bytes.begin(), bytes.begin() + 12) == Concat({U32(0), U32(429496729), U32(5)}));
}

TEST_CASE("a use a week later scores 1.5, two uses in a row about 2") {
  HistoryFixture f;
  f.Open();
  f.AddQuery("weekly");
  f.AddQuery("twice");
  f.AddQuery("twice");
  CHECK(f.Score("twice") == doctest::Approx(2.0));
  WinceClockAdvance(7 * kDayMillis);
  CHECK(f.Score("weekly") == doctest::Approx(0.5));
  f.AddQuery("weekly");
  CHECK(f.Score("weekly") == doctest::Approx(1.5));
  CHECK(f.Score("twice") == doctest::Approx(1.0));
  WinceClockAdvance(kDayMillis);
  CHECK(f.Score("weekly") == doctest::Approx(1.5 / kHistoryDailyDecay));
  // All scores shrink by the same factor over the same time, so the order settled at insertion,
  // 1.5 against 1.0, holds a day later without sorting again.
  CHECK(f.Ranked() == Strings{"weekly", "twice"});
}

TEST_CASE("decay counts whole seconds, half a second or more as the next") {
  GTime used;
  used.SetSecondsSinceEpoch(1000);
  GTime now = GTime::FromMillisSinceEpoch(1000000 + 86400000 - 500);
  CHECK(DecayedHistoryScore(1.0, used, now) == doctest::Approx(1.0 / kHistoryDailyDecay));
}

// All three spellings meet in one entry because Add trims before it looks for an old entry and
// compares without case. The entry takes the text of the latest use, hence "news", and three uses
// at one time add up to 3. The blank query is empty once trimmed and is ignored.
TEST_CASE("queries are kept trimmed, and a query with blanks around it finds its entry") {
  HistoryFixture f;
  f.Open();
  f.AddQuery("  News ");
  f.AddQuery("News ");
  f.AddQuery("news");
  f.AddQuery("   ");
  CHECK(f.Ranked() == Strings{"news"});
  CHECK(f.Score("news") == doctest::Approx(3.0));
  f.Close();
  std::vector<Bytes> records = f.Records(kHistoryFileV3);
  REQUIRE(records.size() == 2);
  CHECK(records[1] == QueryEntry(3, kStartSeconds, "news"));
}

TEST_CASE("entries of different kinds with the same text are separate") {
  HistoryFixture f;
  f.Open();
  f.AddQuery("pizza");
  f.history->Add(ZorapSuggestionData(G("pizza")));
  // An empty query is turned away before any record is made, so the count stays at two.
  f.history->Add(TextSuggestionData(kSuggestionQuery, G("")));
  CHECK(f.history->Count() == 2);
  // Equal scores: the larger kind ranks first.
  CHECK(f.Ranked() == Strings{"pizza#64", "pizza"});
}

// The walk of the rank order that every history answers with.
class RankWalk : public HistoryService {
 public:
  // GetMatchesByRank is not overridden, so a call runs the base class's plain walk over Count and
  // GetEntryByRank. That gives a reference for the indexed search of HistoryServiceImpl.
  explicit RankWalk(HistoryService* history) : history_(history) {}
  void Add(const SuggestionData&) override {}
  int Count() override { return history_->Count(); }
  HistoryEntry GetEntryByRank(int index, const GTime& now) override { return history_->GetEntryByRank(index, now); }
  HistoryEntry GetEntryByRecency(int index) override { return history_->GetEntryByRecency(index); }
  void Remove(int) override {}
  void RemoveAll() override {}
  void SetEnabled(bool) override {}
  bool IsEnabled() override { return history_->IsEnabled(); }

 private:
  // Not owned, and read afresh on each call, so changes to the history after construction show in
  // the walk too.
  HistoryService* history_;
};

// Kind and score are part of each string, so comparing two results checks the order, the entries
// and their decayed scores together.
Strings MatchTexts(HistoryService* history, const std::string& query, int limit, const GTime& now) {
  std::vector<HistoryEntry> found;
  history->GetMatchesByRank(G(query), limit, now, &found);
  Strings texts;
  for (const HistoryEntry& entry : found) {
    texts.push_back(Utf8(entry.data->GetText()) + "#" + std::to_string(entry.data->kind()) + "@" +
                    std::to_string(entry.score));
  }
  return texts;
}

TEST_CASE("the matches of a query are the first entries of the rank order it does not exclude") {
  HistoryFixture f;
  f.Open();
  for (int i = 0; i < 60; ++i) {
    // For 0, 21 and 42 the next line adds the same text in another case, which raises the score of
    // this entry instead of making a second one.
    f.AddQuery((i % 3 == 0 ? "Weather " : "news ") + std::to_string(i));
    if (i % 7 == 0) f.AddQuery("weather " + std::to_string(i));
    // This kind and the next are not in the sorted text index: they are tested one by one with
    // ExcludedBy and merged by rank. The fixed texts below share the index with the queries.
    if (i % 10 == 0) f.history->Add(NavSuggestionData(G("http://www.weather.example/" + std::to_string(i)), G("Forecast")));
    if (i % 15 == 0) f.history->Add(ZorapSuggestionData(G("weather shop")));
    if (i % 20 == 0) f.history->Add(TextSuggestionData(kSuggestionFixedText, G("weather " + std::to_string(i))));
    WinceClockAdvance(1000);
  }
  RankWalk walk(f.history.get());
  // Includes whole texts such as "weather 21", which the index must step past because a query
  // excludes its equal, as well as longer texts, an upper-case query and one without matches.
  for (const char* query : {"w", "we", "weather", "weather ", "weather 1", "weather 12", "weather 21", "weather 0",
                            "n", "news 5", "f", "forecast", "weather.example", "zz", "W", "weather 21 x"}) {
    // The loop above makes 82 adds, so a limit of 100 cannot be reached and the search has to end
    // by running out of matches.
    for (int limit : {1, 3, 5, 100}) {
      INFO(query << " limit " << limit);
      CHECK(MatchTexts(f.history.get(), query, limit, f.clock.Now()) == MatchTexts(&walk, query, limit, f.clock.Now()));
    }
  }
  // Both changes shift ranks. The index must be rebuilt before the next search, or its stored
  // ranks would point at other entries.
  f.history->Remove(0);
  f.AddQuery("weather 210");
  CHECK(MatchTexts(f.history.get(), "weather 2", 5, f.clock.Now()) == MatchTexts(&walk, "weather 2", 5, f.clock.Now()));
  f.history->SetEnabled(false);
  CHECK(MatchTexts(f.history.get(), "w", 5, f.clock.Now()).empty());
}

TEST_CASE("matches of entries used at the same time follow the rank order of their texts") {
  HistoryFixture f;
  f.Open();
  // All entries have score 1 at one time, so only the comparison of their data orders them. The
  // 300 texts need a tree of 512 leaves, of which 212 are padding that must not come out as
  // matches.
  for (int i = 0; i < 300; ++i) f.AddQuery((i % 2 == 0 ? "weather " : "news ") + std::to_string(i));
  // This second use brings one entry to score 2 and the front of the ranks, away from its
  // neighbours in text order.
  f.AddQuery("weather 12");
  RankWalk walk(f.history.get());
  for (const char* query : {"w", "weather", "weather 1", "weather 12", "n", "news 29", "x"}) {
    INFO(query);
    CHECK(MatchTexts(f.history.get(), query, 10, f.clock.Now()) == MatchTexts(&walk, query, 10, f.clock.Now()));
  }
}

TEST_CASE("rank and recency orders, and both survive a restart") {
  HistoryFixture f;
  f.Open();
  f.AddQuery("old often");
  f.AddQuery("old often");
  f.AddQuery("old often");
  WinceClockAdvance(kDayMillis);
  f.AddQuery("b");
  f.AddQuery("a");
  // A whole second, because the file keeps no finer time: "newest" must still be later than "a"
  // and "b" after the restart.
  WinceClockAdvance(1000);
  f.AddQuery("newest");
  // Three uses a day ago are still worth about 2.7. "newest" has 1, and "a" and "b" slightly less
  // after one second; these two tie and follow their texts.
  CHECK(f.Ranked() == Strings{"old often", "newest", "a", "b"});
  CHECK(f.Recent() == Strings{"newest", "a", "b", "old often"});
  // A recency entry carries its place as score, count minus index, so four entries run from 4 down
  // to 1, and its time is a default one.
  CHECK(f.history->GetEntryByRecency(0).score == 4.0);
  CHECK(f.history->GetEntryByRecency(3).score == 1.0);
  CHECK(f.history->GetEntryByRecency(0).time.word0() == 0);
  f.Reopen();
  CHECK(f.Ranked() == Strings{"old often", "newest", "a", "b"});
  CHECK(f.Recent() == Strings{"newest", "a", "b", "old often"});
}

TEST_CASE("Remove and RemoveAll change the file at once") {
  HistoryFixture f;
  f.Open();
  for (const char* q : {"one", "two", "three"}) f.AddQuery(q);
  Strings ranked = f.Ranked();
  // The index is a rank, not a record number; the history looks up the record that belongs to the
  // entry.
  f.history->Remove(1);
  ranked.erase(ranked.begin() + 1);
  f.Reopen();
  CHECK(f.Ranked() == ranked);
  f.history->RemoveAll();
  CHECK(f.history->Count() == 0);
  f.Close();
  // The signature is written again after everything is deleted; without it the next load would
  // treat the file as foreign.
  CHECK(f.Records(kHistoryFileV3) == std::vector<Bytes>{kSignature});
}

TEST_CASE("a bad record between good ones is dropped and later changes touch the right records") {
  HistoryFixture f;
  // The three bytes are too short for a score and time. Load deletes that record and reads the
  // same number again, as "gamma" has moved down into it.
  f.WriteStore(kHistoryFileV3, {kSignature, QueryEntry(3, kStartSeconds, "alpha"), Bytes{0x00, 0x01, 0x02},
                                QueryEntry(2, kStartSeconds, "gamma"), QueryEntry(1, kStartSeconds, "delta")});
  f.Open();
  CHECK(f.Ranked() == Strings{"alpha", "gamma", "delta"});
  // Rank 1 is "gamma", now record 2. Had the numbering kept the bad record, this would delete the
  // wrong one.
  f.history->Remove(1);
  // "delta" has moved down to record 2. It is deleted there and added at the end with score 1 + 1
  // = 2.
  f.AddQuery("delta");
  f.Close();
  CHECK(f.Records(kHistoryFileV3) ==
        std::vector<Bytes>{kSignature, QueryEntry(3, kStartSeconds, "alpha"), QueryEntry(2, kStartSeconds, "delta")});
}

TEST_CASE("records of foreign data are bad records too") {
  HistoryFixture f;
  Bytes foreign_signature = Concat({U32(1), U32(0), U32(kStartSeconds), U32(2), U32(kServerDataSignature), Utf("x")});
  Bytes unknown_kind = Concat({U32(1), U32(0), U32(kStartSeconds), U32(1), U32(kTextDataSignature), Utf("x")});
  // One bad record comes first and one last, so the load is tested both for reading the moved
  // record next and for stopping when the count shrinks.
  f.WriteStore(kHistoryFileV3, {kSignature, foreign_signature, QueryEntry(1, kStartSeconds, "kept"), unknown_kind});
  f.Open();
  CHECK(f.Ranked() == Strings{"kept"});
  f.Close();
  CHECK(f.Records(kHistoryFileV3) == std::vector<Bytes>{kSignature, QueryEntry(1, kStartSeconds, "kept")});
}

// The three files fail in different ways: no record at all, eight wrong bytes, and a 26-byte entry
// where the signature belongs. Each load fails, and the file starts again with only a signature.
TEST_CASE("a missing or wrong signature empties the history") {
  std::vector<std::vector<Bytes>> files = {
      {},
      {Bytes{'2', '0', '0', '9', '0', '4', '1', '5'}, QueryEntry(1, kStartSeconds, "lost")},
      {QueryEntry(1, kStartSeconds, "lost")},
  };
  for (const std::vector<Bytes>& records : files) {
    HistoryFixture f;
    f.WriteStore(kHistoryFileV3, records);
    f.Open();
    CHECK(f.history->Count() == 0);
    f.Close();
    CHECK(f.Records(kHistoryFileV3) == std::vector<Bytes>{kSignature});
  }
}

TEST_CASE("a disabled history counts nothing and adds nothing but keeps its entries") {
  HistoryFixture f;
  f.Open();
  f.AddQuery("kept");
  f.history->SetEnabled(false);
  CHECK_FALSE(f.history->IsEnabled());
  CHECK(f.history->Count() == 0);
  f.AddQuery("ignored");
  f.history->SetEnabled(true);
  CHECK(f.Ranked() == Strings{"kept"});
}

TEST_CASE("a store full of records drops the lowest-ranked entry for a new one") {
  HistoryFixture f;
  std::vector<Bytes> records = {kSignature};
  for (int i = 0; i < kRecordStoreCapacity - 1; ++i) {
    // With the signature these entries take up all the records. "q5" is the only one with score 1,
    // so it ranks last.
    records.push_back(QueryEntry(i == 5 ? 1 : 2, kStartSeconds, "q" + std::to_string(i)));
  }
  f.WriteStore(kHistoryFileV3, records);
  f.Open();
  REQUIRE(f.history->Count() == kRecordStoreCapacity - 1);
  f.AddQuery("new");
  CHECK(f.history->Count() == kRecordStoreCapacity - 1);
  CHECK(f.Score("q5") < 0);
  // Room is made before the new entry is ranked, so it cannot be the one dropped although its
  // score is no higher than that of "q5".
  CHECK(f.Score("new") == 1.0);
  f.Close();
  std::vector<Bytes> after = f.Records(kHistoryFileV3);
  REQUIRE(after.size() == static_cast<size_t>(kRecordStoreCapacity));
  // "q5" was record 6. Records before it stay, and those after it move down by one.
  CHECK(after[5] == records[5]);
  CHECK(after[6] == records[7]);
  CHECK(after.back() == QueryEntry(1, kStartSeconds, "new"));
}

TEST_CASE("a store out of blocks drops low-ranked entries until the new one fits") {
  HistoryFixture f;
  f.Open();
  // 33 blocks each: 80 such entries do not fit in the 2631 blocks.
  std::string filler(1000, 'x');
  for (int i = 0; i < 87; ++i) {
    f.AddQuery(filler + std::to_string(1000 + i));
    // The second use gives the first 84 texts score 2. The last three stay at 1 and are the first
    // candidates to go when room is needed.
    if (i < 84) f.AddQuery(filler + std::to_string(1000 + i));
  }
  int count = f.history->Count();
  CHECK(count < 87);
  Strings ranked = f.Ranked();
  f.Reopen();
  CHECK(f.Ranked() == ranked);
  // Equal scores rank by text and entries are dropped from the end, so the lowest number outlasts
  // the others.
  CHECK(f.Score(filler + "1000") == 2.0);
}

TEST_CASE("a v2 file is converted once into v3 and deleted") {
  HistoryFixture f;
  // The one-byte record can be read but not converted. It is skipped without failing the migration
  // and leaves no gap in the new file.
  f.WriteStore(kHistoryFileV2, {kSignature, OldEntry(2, kStartSeconds - 100, "from v2"), Bytes{0x01},
                                OldEntry(1, kStartSeconds, "second")});
  f.Open();
  CHECK_FALSE(f.Exists(kHistoryFileV2));
  CHECK(f.Ranked().size() == 2);
  f.Close();
  CHECK(f.Records(kHistoryFileV3) == std::vector<Bytes>{kSignature, QueryEntry(2, kStartSeconds - 100, "from v2"),
                                                        QueryEntry(1, kStartSeconds, "second")});
}

TEST_CASE("an existing v3 file is kept and the older file deleted without conversion") {
  HistoryFixture f;
  std::vector<Bytes> v3 = {kSignature, QueryEntry(1, kStartSeconds, "current")};
  f.WriteStore(kHistoryFileV3, v3);
  f.WriteStore(kHistoryFileV2, {kSignature, OldEntry(1, kStartSeconds, "older")});
  f.Open();
  CHECK_FALSE(f.Exists(kHistoryFileV2));
  CHECK(f.Ranked() == Strings{"current"});
  f.Close();
  CHECK(f.Records(kHistoryFileV3) == v3);
}

// Both steps run in one start. The v1 file is read from record 0, having no signature, and the v2
// file made from it gets one, which the second step skips.
TEST_CASE("a v1 file goes through v2 into v3") {
  HistoryFixture f;
  f.WriteStore(kHistoryFileV1, {OldEntry(1, kStartSeconds, "first"), OldEntry(3, kStartSeconds, "oldest")});
  f.Open();
  CHECK_FALSE(f.Exists(kHistoryFileV1));
  CHECK_FALSE(f.Exists(kHistoryFileV2));
  CHECK(f.Ranked() == Strings{"oldest", "first"});
}

TEST_CASE("a v1 file beside a v2 file is deleted without conversion") {
  HistoryFixture f;
  f.WriteStore(kHistoryFileV1, {OldEntry(1, kStartSeconds, "v1")});
  f.WriteStore(kHistoryFileV2, {kSignature, OldEntry(1, kStartSeconds, "v2")});
  f.Open();
  // The v1 file goes because a v2 file exists; that one is then converted as usual.
  CHECK_FALSE(f.Exists(kHistoryFileV1));
  CHECK(f.Ranked() == Strings{"v2"});
}

TEST_CASE("a migration that cannot complete keeps the old file") {
  HistoryFixture f;
  // Each entry takes 30 blocks in v2 and 31 in v3, so not all fit in v3.
  std::string text(32 * 30 - 14, 'y');
  std::vector<Bytes> v2 = {kSignature};
  // Cutting 3 characters makes room for the number, so each text has 946 bytes and each v2 record
  // 960, exactly 30 blocks of 32. The 8 bytes added in v3 need one more block: 87 * 31 = 2697,
  // more than the 2631 there are.
  for (int i = 0; i < 87; ++i) v2.push_back(OldEntry(1, kStartSeconds, text.substr(3) + std::to_string(100 + i)));
  f.WriteStore(kHistoryFileV2, v2);
  f.Open();
  CHECK(f.Exists(kHistoryFileV2));
  // A full v3 file keeps what fitted and is opened, so part of the history is there while the v2
  // file remains.
  CHECK(f.history->Count() > 0);
  CHECK(f.history->Count() < 87);
  f.Close();
  CHECK(f.Records(kHistoryFileV2) == v2);
}

TEST_CASE("a history file that cannot be opened leaves an empty history, not a crash") {
  HistoryFixture f;
  WinceFaultArm("CreateFileW", 1, ERROR_SHARING_VIOLATION, true);
  f.Open();
  // Without a store, Add returns before it touches anything, and RemoveAll below clears only the
  // memory.
  f.AddQuery("abc");
  CHECK(f.history->Count() == 0);
  f.history->RemoveAll();
  WinceFaultClearAll();
  f.Close();
}

TEST_CASE("a clock set back years stores the nearest score the file can hold") {
  HistoryFixture f;
  f.Open();
  f.AddQuery("abc");
  // The elapsed time is now minus 3650 days, so decay turns into growth: the old score of 1
  // becomes about 2 to the power of 521.
  WinceClockSetUtc(WinceClockUtcMicros() / 1000 - 10LL * 365 * kDayMillis);
  f.AddQuery("abc");
  f.Close();
  std::vector<Bytes> records = f.Records(kHistoryFileV3);
  REQUIRE(records.size() == 2);
  // 2^31 - 1 in 32.32 fixed point: the integer word, then a fraction of 0.
  CHECK(Bytes(records[1].begin(), records[1].begin() + 8) == Concat({U32(0x7FFFFFFF), U32(0)}));
  f.Open();
  // Read back from the file, the capped score must still be positive, not wrapped into a negative
  // number.
  CHECK(f.Score("abc") > 0);
}

namespace {

typedef StoredEntries Entries;  // text -> score

// Scores become text with six decimals, so entries compare by equality without regard to tiny
// differences.
Entries EntriesOf(HistoryFixture* f) {
  Entries entries;
  for (int i = 0; i < f->history->Count(); ++i) {
    HistoryEntry entry = f->history->GetEntryByRank(i, f->clock.Now());
    entries[Utf8(entry.data->GetText())] = std::to_string(entry.score);
  }
  return entries;
}

typedef StoreSweepCase<HistoryFixture> HistorySweepCase;

}  // namespace

// Each case names the file to start from, the change to make, and the entries that the change may
// touch. Those outside that set must come back with their old scores.
TEST_CASE("every single file fault leaves every history entry but the changed one intact") {
  const Bytes damaged = {1, 2, 3};
  const std::vector<Bytes> v3 = {kSignature, QueryEntry(1, kStartSeconds, "a"), QueryEntry(2, kStartSeconds, "b"),
                                 QueryEntry(3, kStartSeconds, "c")};
  const std::vector<Bytes> v3_damaged = {kSignature, QueryEntry(1, kStartSeconds, "a"), damaged,
                                         QueryEntry(2, kStartSeconds, "b"), QueryEntry(3, kStartSeconds, "c")};
  const std::vector<Bytes> v2 = {kSignature, OldEntry(1, kStartSeconds, "a"), OldEntry(2, kStartSeconds, "b"),
                                 OldEntry(3, kStartSeconds, "c")};
  const Entries kept = {{"a", std::to_string(1.0)}, {"b", std::to_string(2.0)}, {"c", std::to_string(3.0)}};
  const HistorySweepCase cases[] = {
      {"load", kHistoryFileV3, v3, [](HistoryFixture*) {}, {}, {}},
      {"load past a damaged record", kHistoryFileV3, v3_damaged, [](HistoryFixture*) {}, {}, {}},
      {"migrate", kHistoryFileV2, v2, [](HistoryFixture*) {}, {}, {}},
      {"add", kHistoryFileV3, v3, [](HistoryFixture* f) { f->AddQuery("new"); }, {{"new", std::to_string(1.0)}},
       {"new"}},
      {"add again", kHistoryFileV3, v3, [](HistoryFixture* f) { f->AddQuery("b"); }, {{"b", std::to_string(3.0)}},
       {"b"}},
      {"remove", kHistoryFileV3, v3,
       [](HistoryFixture* f) {
         // A fault while loading can leave the history empty, and Remove does not check its index.
         // With all three loaded the ranks are c, b, a, so index 1 is "b".
         if (f->history->Count() == 3) f->history->Remove(1);
       },
       {}, {"b"}},
      {"remove all", kHistoryFileV3, v3, [](HistoryFixture* f) { f->history->RemoveAll(); }, {}, {"a", "b", "c"}},
  };
  HistoryFixture f;
  for (const HistorySweepCase& c : cases) {
    INFO("scenario: " << std::string(c.name));
    FaultSweep sweep;
    sweep.prepare = [&] {
      // One fixture serves all runs, so files left by the previous run must go; a leftover v3 file
      // would make the migration case delete its v2 file unconverted.
      for (const char* name : {kHistoryFileV1, kHistoryFileV2, kHistoryFileV3}) f.files.Delete(G(name));
      f.WriteStore(c.file, c.records);
    };
    sweep.scenario = [&] {
      f.Open();
      c.change(&f);
      f.Close();
    };
    sweep.check = [&] {
      // Opening again judges what reached the file, not what the faulted history held in memory.
      f.Open();
      Entries found = EntriesOf(&f);
      f.Close();
      CheckOnlyChangedEntries(kept, found, c.changed_to, c.changing);
    };
    CHECK(RunFaultSweep(sweep) > 0);
  }
}
