// Helpers of the suggestion tests: text conversions, a provider that answers
// what it is told to, and a listener that records what it hears.
#pragma once

#include <string>
#include <vector>

#include "common/base/public/gstring.h"
#include "vusk/common/inc/suggestservice.h"

inline GString G(const std::string& text) { return GString::FromUtf8(text.c_str()); }

inline std::string Utf8(const GString& text) {
  GVector<uint8_t> bytes;
  text.ToUtf8(&bytes);
  return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.count()));
}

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
