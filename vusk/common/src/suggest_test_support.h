// Helpers of the suggestion tests: text conversions, record files read and
// written whole, a provider that answers what it is told to, and a listener
// that records what it hears.
#pragma once

#include <doctest/doctest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/base/public/gstring.h"
// Utf8 (text to std::string) is shared with the multiplexer's tests.
#include "common/keft/internal/mux_test_support.h"
#include "common/persistence/public/recordstore.h"
#include "vusk/common/inc/suggestservice.h"
#include "wince_device.h"

// Freezes the device clock at utc_ms with its tick counter on a whole
// second, so that the platform clock, which takes its milliseconds from the
// ticks, reads whole seconds.
inline void FreezeClockAt(int64_t utc_ms) {
  WinceClockFreeze(true);
  int64_t ms = WinceClockTickMicros() / 1000 % 1000;
  if (ms != 0) WinceClockAdvance(1000 - ms);
  WinceClockSetUtc(utc_ms);
}

inline GString G(const std::string& text) { return GString::FromUtf8(text.c_str()); }

typedef std::vector<uint8_t> StoreBytes;

inline StoreBytes ToStoreBytes(const GVector<uint8_t>& bytes) { return StoreBytes(bytes.begin(), bytes.end()); }

// Every record of a store file (which no one else must hold open).
inline std::vector<StoreBytes> ReadStoreRecords(FileFactory* files, const char* name) {
  std::unique_ptr<RecordStore> store(CreateRecordStore(files->Open(GString::FromUtf8(name), true)));
  std::vector<StoreBytes> records;
  for (int i = 0; i < store->GetCount(); ++i) {
    GVector<uint8_t> bytes;
    REQUIRE(store->ReadRecord(i, &bytes));
    records.push_back(ToStoreBytes(bytes));
  }
  return records;
}

// Appends the records to a store file.
inline void WriteStoreRecords(FileFactory* files, const char* name, const std::vector<StoreBytes>& records) {
  std::unique_ptr<RecordStore> store(CreateRecordStore(files->Open(GString::FromUtf8(name), true)));
  for (const StoreBytes& record : records) {
    int id = 0;
    REQUIRE(store->AddRecord(&id));
    REQUIRE(store->SetRecord(id, GVector<uint8_t>(static_cast<int>(record.size()), record.data())));
  }
}

// Stored entries by their key, each with what it holds, as text.
typedef std::map<std::string, std::string> StoredEntries;

inline std::string Describe(const StoredEntries& entries) {
  std::string text;
  for (const auto& e : entries) text += e.first + "=" + e.second + " ";
  return text;
}

// What a reopen found after a change under a fault: every entry of kept is
// there as it was, but those changing, which are there as they were, as
// changed_to says, or gone; nothing else is there but what changed_to says.
inline void CheckOnlyChangedEntries(const StoredEntries& kept, const StoredEntries& found,
                                    const StoredEntries& changed_to, const std::vector<std::string>& changing) {
  INFO("found " << Describe(found));
  for (const auto& e : kept) {
    bool is_changing = std::find(changing.begin(), changing.end(), e.first) != changing.end();
    auto it = found.find(e.first);
    if (!is_changing) {
      CHECK((it != found.end() && it->second == e.second));
    } else if (it != found.end()) {
      auto to = changed_to.find(e.first);
      CHECK((it->second == e.second || (to != changed_to.end() && it->second == to->second)));
    }
  }
  for (const auto& e : found) {
    if (kept.count(e.first) != 0) continue;
    auto to = changed_to.find(e.first);
    CHECK((to != changed_to.end() && to->second == e.second));
  }
}

// One scenario of a store's fault sweep: the file it starts from, the change
// it makes, and what the changed entries may become.
template <typename Fixture>
struct StoreSweepCase {
  const char* name;
  const char* file;
  std::vector<StoreBytes> records;
  std::function<void(Fixture*)> change;
  StoredEntries changed_to;           // what the changed entries become
  std::vector<std::string> changing;  // entries that may also be gone
};

// Each text of a list, with "/" and the title for navigation suggestions.
inline std::vector<std::string> Texts(const SuggestionVector& list) {
  std::vector<std::string> texts;
  for (int i = 0; i < list.count(); ++i) {
    const SuggestionData* data = list[i].data();
    std::string text = Utf8(data->GetText());
    if (data->kind() == kSuggestionNav) text += "/" + Utf8(data->GetKey());
    texts.push_back(text);
  }
  return texts;
}

// Answers every query at once with the suggestions it holds (none when
// silent), and records the calls it gets.
class FakeProvider : public SuggestProvider {
 public:
  explicit FakeProvider(SuggestProviderListener* listener) : listener_(listener) {}

  void Query(const GString& query, const GTime&) override {
    queries.push_back(Utf8(query));
    calls.push_back("query " + Utf8(query));
    if (!silent) Answer();
  }
  void ClearData() override { calls.push_back("clear"); }
  void Suspend() override { calls.push_back("suspend"); }
  void SetLimit(int count) override {
    limit = count;
    calls.push_back("limit " + std::to_string(count));
  }

  void Add(int32_t kind, const std::string& text, double score) {
    answer.Append(Suggestion(kind, G(text), score, G("t"), this));
  }
  void Answer() { listener_->OnProviderResults(G(""), answer, this); }

  SuggestionVector answer;
  bool silent = false;
  int limit = -1;
  std::vector<std::string> queries;
  std::vector<std::string> calls;

 private:
  SuggestProviderListener* listener_;
};

class RecordingListener : public SuggestServiceListener {
 public:
  void OnCleared(const GString& previous_query) override { events.push_back("cleared " + Utf8(previous_query)); }
  void OnResults(const SuggestionVector& results) override {
    events.push_back("results " + std::to_string(results.count()));
    last = results;
  }

  std::vector<std::string> events;
  SuggestionVector last;
};

namespace doctest {
template <>
struct StringMaker<std::vector<std::string>> {
  static String convert(const std::vector<std::string>& texts) {
    std::string out = "{";
    for (const std::string& text : texts) out += "\"" + text + "\" ";
    return (out + "}").c_str();
  }
};
template <>
struct StringMaker<std::vector<uint8_t>> {
  static String convert(const std::vector<uint8_t>& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : bytes) {
      out += kDigits[b >> 4];
      out += kDigits[b & 15];
      out += ' ';
    }
    return out.c_str();
  }
};
}  // namespace doctest
