// The cost of one keystroke through the suggest service over a history of
// 1000 entries: with the history and easter-egg providers alone, then with
// the cached and server providers in place and the server answered by the
// loopback stand-in.
//
// The loopback set-up is the tests' own; here its checks are evaluated but
// report nothing, and the benchmark checks what it measured itself.
#define DOCTEST_CONFIG_DISABLE
#define DOCTEST_CONFIG_EVALUATE_ASSERTS_EVEN_WHEN_DISABLED
#define DOCTEST_CONFIG_ASSERTS_RETURN_VALUES

#include <string>
#include <vector>

#include "bench/bench.h"
#include "common/base/winm/public/winmgtime.h"
#include "common/keft/internal/loopback_mux_test_support.h"
#include "common/persistence/public/winmfile.h"
#include "testing/test_device.h"
#include "vusk/common/inc/eastereggsuggestprovider.h"
#include "vusk/common/inc/historyserviceimpl.h"
#include "vusk/common/inc/historysuggestprovider.h"
#include "vusk/common/inc/searchpluginsettings.h"
#include "vusk/common/inc/suggestserviceimpl.h"
#include "vusk/common/inc/winmprefstorage.h"
#include "vusk/common/src/server_suggest_test_support.h"

namespace {

class CountingListener : public SuggestServiceListener {
 public:
  void OnCleared(const GString&) override {}
  void OnResults(const SuggestionVector& results) override { seen += results.count(); }
  long seen = 0;
};

GString G(const std::string& text) { return GString::FromUtf8(text.c_str()); }

void FillHistory(HistoryServiceImpl* history) {
  for (int i = 0; i < 1000; ++i) {
    std::string text = (i % 2 == 0 ? "weather " : "news ") + std::to_string(i);
    history->Add(TextSuggestionData(kSuggestionQuery, G(text)));
  }
}

// Typing "weather 12" and deleting it again, one key at a time; the last
// texts match few entries, so the history is walked through.
std::vector<GString> Keystrokes() {
  std::vector<GString> keystrokes;
  std::string word = "weather 12";
  for (size_t n = 0; n <= word.size(); ++n) keystrokes.push_back(G(word.substr(0, n)));
  for (size_t n = word.size(); n-- > 1;) keystrokes.push_back(G(word.substr(0, n)));
  return keystrokes;
}

long RunLocalProviders() {
  TestDevice device;
  WinmFileFactory files(G("Ombrix Mobile"));
  WinmClock clock;
  HistoryServiceImpl history(&clock, &files);
  FillHistory(&history);
  SuggestServiceImpl service(&clock);
  HistorySuggestProvider history_provider(&history, &service, kDefaultSuggestLimit);
  EasterEggSuggestProvider eggs(&service, kDefaultSuggestLimit);
  service.AddProvider(&history_provider);
  service.AddProvider(&eggs);
  CountingListener listener;
  service.AddListener(&listener);

  std::vector<GString> keystrokes = Keystrokes();
  bench::Run("suggest keystroke, 1000 history entries",
             [&](long i) { service.QueryChanged(keystrokes[static_cast<size_t>(i) % keystrokes.size()]); });
  bench::Run("suggest keystroke, matching nothing",
             [&](long i) { service.QueryChanged(G(i % 2 == 0 ? "zz" : "zzz")); });
  return listener.seen;
}

// Every provider as the services container sets them up, the server's answers
// coming over the multiplexer and HTTP from the loopback stand-in.
long RunWithServer() {
  LoopbackMuxDevice d;
  d.net.suggest.SetDefaultAnswer(ombrix::server::SuggestResults(
      {ombrix::server::QueryResult("weather 12"), ombrix::server::QueryResult("weather 120"),
       ombrix::server::QueryResult("weather 123"), ombrix::server::QueryResult("weather news"),
       ombrix::server::NavResult("http://weather.example/", "Weather")}));
  WinmFileFactory files(G("Ombrix Mobile"));
  WinmPrefStorage prefs(GetSearchPluginKey());
  CountingListener listener;
  SuggestSet set(&d.clock, &d.timers, &files, &prefs, &listener);
  FillHistory(&set.history);
  SuggestServiceImpl& service = set.service;

  // Each text of the keystrokes answered by the server once, so that typing
  // them again finds fresh cache entries.
  std::vector<GString> keystrokes = Keystrokes();
  for (const GString& text : keystrokes) {
    service.QueryChanged(text);
    AdvanceAndPump(SuggestThrottle::kPauseMillis);
    d.PumpUntilAnsweredInHostTime();
  }
  bench::Run("suggest keystroke, cached and server providers, answers cached",
             [&](long i) { service.QueryChanged(keystrokes[static_cast<size_t>(i) % keystrokes.size()]); });
  // A new text each time: the pause, the request over the loopback, the
  // answer stored and shown.
  bench::Run("suggest keystroke to shown server answer, loopback", [&](long i) {
    service.QueryChanged(G("weather " + std::to_string(1000 + i)));
    AdvanceAndPump(SuggestThrottle::kPauseMillis);
    d.PumpUntilAnsweredInHostTime();
  });
  return d.net.suggest.Requests().size() > keystrokes.size() ? listener.seen : 0;
}

}  // namespace

int main() {
  long local = RunLocalProviders();
  long with_server = RunWithServer();
  return local > 0 && with_server > 0 ? 0 : 1;
}
