// The cost of one keystroke through the suggest service with the history
// and easter-egg providers, over a history of 1000 entries.
#include <string>
#include <vector>

#include "bench/bench.h"
#include "common/base/winm/public/winmgtime.h"
#include "common/persistence/public/winmfile.h"
#include "testing/test_device.h"
#include "vusk/common/inc/eastereggsuggestprovider.h"
#include "vusk/common/inc/historyserviceimpl.h"
#include "vusk/common/inc/historysuggestprovider.h"
#include "vusk/common/inc/suggestserviceimpl.h"

namespace {

class CountingListener : public SuggestServiceListener {
 public:
  void OnCleared(const GString&) override {}
  void OnResults(const SuggestionVector& results) override { seen += results.count(); }
  long seen = 0;
};

GString G(const std::string& text) { return GString::FromUtf8(text.c_str()); }

}  // namespace

int main() {
  TestDevice device;
  WinmFileFactory files(G("Ombrix Mobile"));
  WinmClock clock;
  HistoryServiceImpl history(&clock, &files);
  for (int i = 0; i < 1000; ++i) {
    std::string text = (i % 2 == 0 ? "weather " : "news ") + std::to_string(i);
    history.Add(TextSuggestionData(kSuggestionQuery, G(text)));
  }
  SuggestServiceImpl service(&clock);
  HistorySuggestProvider history_provider(&history, &service, kDefaultSuggestLimit);
  EasterEggSuggestProvider eggs(&service, kDefaultSuggestLimit);
  service.AddProvider(&history_provider);
  service.AddProvider(&eggs);
  CountingListener listener;
  service.AddListener(&listener);

  // Typing "weather 12" and deleting it again, one key at a time; the last
  // texts match few entries, so the history is walked through.
  std::vector<GString> keystrokes;
  std::string word = "weather 12";
  for (size_t n = 0; n <= word.size(); ++n) keystrokes.push_back(G(word.substr(0, n)));
  for (size_t n = word.size(); n-- > 1;) keystrokes.push_back(G(word.substr(0, n)));
  bench::Run("suggest keystroke, 1000 history entries",
             [&](long i) { service.QueryChanged(keystrokes[static_cast<size_t>(i) % keystrokes.size()]); });
  bench::Run("suggest keystroke, matching nothing",
             [&](long i) { service.QueryChanged(G(i % 2 == 0 ? "zz" : "zzz")); });
  return listener.seen > 0 ? 0 : 1;
}
