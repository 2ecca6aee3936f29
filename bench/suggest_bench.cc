// The cost of one keystroke through the suggest service over a history of
// 1000 entries: with the history and easter-egg providers alone, then with
// the cached and server providers in place and the server answered by the
// loopback stand-in; and, counted by callgrind, one keystroke over 250, 1000
// and 1500 history entries with 500 cache entries beside the goals.
//
// The loopback set-up is the tests' own; here its checks are evaluated but
// report nothing, and the benchmark checks what it measured itself.
#define DOCTEST_CONFIG_DISABLE
#define DOCTEST_CONFIG_EVALUATE_ASSERTS_EVEN_WHEN_DISABLED
#define DOCTEST_CONFIG_ASSERTS_RETURN_VALUES

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/callgrind.h"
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

void FillHistory(HistoryServiceImpl* history, int entries = 1000) {
  for (int i = 0; i < entries; ++i) {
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

constexpr int kCacheEntries = 500;

std::string KeystrokeName(int history_entries) {
  return "keystroke, " + std::to_string(history_entries) + " history entries, " + std::to_string(kCacheEntries) +
         " cache entries";
}

// True in a measuring run of another body, which this set-up can skip.
bool MeasuringOther(const std::string& name) {
  const char* measure = std::getenv(bench::kMeasureVariable);
  return measure != nullptr && std::string(measure).rfind(name + "\t", 0) != 0;
}

// The whole suggest set over history_entries entries and kCacheEntries
// cache entries, the typed texts' answers cached: the keystrokes of
// Keystrokes() in turn, the server not asked again.
void MeasureKeystroke(int history_entries) {
  std::string name = KeystrokeName(history_entries);
  if (MeasuringOther(name)) return;
  LoopbackMuxDevice d;
  d.net.suggest.SetDefaultAnswer(ombrix::server::SuggestResults(
      {ombrix::server::QueryResult("weather 12"), ombrix::server::QueryResult("weather news")}));
  WinmFileFactory files(G("Ombrix Mobile"));
  WinmPrefStorage prefs(GetSearchPluginKey());
  CountingListener listener;
  SuggestSet set(&d.clock, &d.timers, &files, &prefs, &listener);
  FillHistory(&set.history, history_entries);
  std::vector<GString> keystrokes = Keystrokes();
  for (const GString& text : keystrokes) {
    set.service.QueryChanged(text);
    AdvanceAndPump(SuggestThrottle::kPauseMillis);
    d.PumpUntilAnsweredInHostTime();
  }
  TextSuggestionData answer(kSuggestionQuery, G("cached answer"));
  GVector<SuggestionData*> answers;
  answers.Append(&answer);
  for (int i = 0; set.cache.count() < kCacheEntries; ++i) {
    set.cache.StoreAnswer(G("cached " + std::to_string(i)), kDefaultSuggestLimit, answers, d.clock.Now());
  }
  size_t requests = d.net.suggest.Requests().size();
  auto keystroke = [&](long i) { set.service.QueryChanged(keystrokes[static_cast<size_t>(i) % keystrokes.size()]); };
  if (bench::MeasuringRun(name, keystroke)) return;
  bench::Run(name, keystroke);
  if (d.net.suggest.Requests().size() != requests || listener.seen == 0) {
    std::printf("%s: the server was asked again, or nothing was shown\n", name.c_str());
    std::exit(1);
  }
}

void PrintKeystrokeFigures() {
  double per_size[3] = {};
  const int sizes[3] = {250, 1000, 1500};
  for (int i = 0; i < 3; ++i) per_size[i] = bench::InstructionsPerOp(KeystrokeName(sizes[i]), 100);
  if (per_size[1] < 0) {
    std::printf("keystroke: instructions not counted (valgrind missing)\n");
    return;
  }
  std::printf("%s: %.0f instructions/op (goal: under 100000)\n", KeystrokeName(1000).c_str(), per_size[1]);
  std::printf("keystroke, 1500 against 250 history entries: %.0f / %.0f instructions/op, %.2fx (goal: within 1.3x)\n",
              per_size[2], per_size[0], per_size[2] / per_size[0]);
}

}  // namespace

int main() {
  for (int entries : {250, 1000, 1500}) MeasureKeystroke(entries);
  if (std::getenv(bench::kMeasureVariable) != nullptr) return 1;
  long local = RunLocalProviders();
  long with_server = RunWithServer();
  PrintKeystrokeFigures();
  return local > 0 && with_server > 0 ? 0 : 1;
}
