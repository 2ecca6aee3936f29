// The UI's shared state: which changes are announced, with which code.
#include "vusk/winm/ombrixmobile/appstate.h"

#include <doctest/doctest.h>

#include <vector>

#include "common/base/internal/gstring_test_text.h"

namespace {

// Checks which calls on AppState reach its listeners, with which codes and in which order. A
// recording listener notes the codes while a test makes a run of calls, some of them repeats, and
// the whole list is compared, so a missing notice and a surplus one both fail. Further tests cover
// the kept copy of a suggestion, the order among several listeners and a change made from inside a
// notice.
GString G(const char* text) { return GString::FromUtf8(text); }

// Text and score are the only parts that vary, so two calls with the same arguments give
// suggestions that AppState takes as equal.
Suggestion Query(const char* text, double score) {
  return Suggestion(kSuggestionQuery, G(text), score, G("t"), nullptr);
}

// Every code heard, in order.
class RecordingListener : public AppStateListener {
 public:
  void OnAppStateChanged(int32_t code) override { codes.push_back(code); }
  std::vector<int32_t> codes;
};

}  // namespace

TEST_CASE("the same query twice is announced once, and again while a suggestion is selected") {
  AppState state;
  RecordingListener listener;
  state.AddListener(&listener);
  state.SetQuery(G("pizza"));
  state.SetQuery(G("pizza"));
  CHECK(listener.codes == std::vector<int32_t>{kAppStateQueryChanged});
  CHECK(Utf8Text(state.GetQuery()) == "pizza");

  state.SetSelectedSuggestion(Query("pizza hut", 0.5));
  listener.codes.clear();
  // The text is unchanged, but the selected suggestion has to go, so this sends one code for the
  // drop alone.
  state.SetQuery(G("pizza"));
  CHECK(listener.codes == std::vector<int32_t>{kAppStateQueryChanged});
  CHECK_FALSE(state.HasSelectedSuggestion());
  CHECK(state.GetSelectedSuggestion() == nullptr);

  listener.codes.clear();
  state.SetQuery(G(""));
  state.SetQuery(G("Pizza"));
  CHECK(listener.codes == std::vector<int32_t>{kAppStateQueryChanged, kAppStateQueryChanged});
}

TEST_CASE("an equal suggestion is not announced, one with another score or text is") {
  AppState state;
  RecordingListener listener;
  state.AddListener(&listener);
  Suggestion chosen = Query("weather", 0.5);
  state.SetSelectedSuggestion(chosen);
  state.SetSelectedSuggestion(Query("weather", 0.5));
  // The argument refers to the object the state itself holds; the equality test returns before
  // that object is replaced.
  state.SetSelectedSuggestion(*state.GetSelectedSuggestion());
  CHECK(listener.codes.size() == 1);
  // Same text, new score: the score is compared apart from Compare, so this counts as a change.
  state.SetSelectedSuggestion(Query("weather", 0.75));
  CHECK(listener.codes.size() == 2);
  state.SetSelectedSuggestion(Query("weather today", 0.75));
  CHECK(listener.codes.size() == 3);
  REQUIRE(state.HasSelectedSuggestion());
  CHECK(Utf8Text(state.GetSelectedSuggestion()->GetText()) == "weather today");
  CHECK(state.GetSelectedSuggestion()->score() == 0.75);
  CHECK(listener.codes == std::vector<int32_t>(3, kAppStateQueryChanged));
}

TEST_CASE("the selected suggestion is a copy of its own") {
  AppState state;
  {
    // The original dies at the end of this block, so the state must own its copy for the checks
    // after it to hold.
    Suggestion passing = Query("news", 1.0);
    state.SetSelectedSuggestion(passing);
  }
  REQUIRE(state.HasSelectedSuggestion());
  CHECK(Utf8Text(state.GetSelectedSuggestion()->GetText()) == "news");
}

TEST_CASE("clearing with nothing selected is not announced") {
  AppState state;
  RecordingListener listener;
  state.AddListener(&listener);
  state.ClearSelectedSuggestion();
  CHECK(listener.codes.empty());
  state.SetSelectedSuggestion(Query("a", 1.0));
  state.ClearSelectedSuggestion();
  // The second clear in a row finds nothing selected, so three calls to clear and one selection
  // give two codes in all.
  state.ClearSelectedSuggestion();
  CHECK(listener.codes == std::vector<int32_t>{kAppStateQueryChanged, kAppStateQueryChanged});
  CHECK_FALSE(state.HasSelectedSuggestion());
}

TEST_CASE("flags and the launch-bar entry are announced with their codes, only when they change") {
  AppState state;
  RecordingListener listener;
  state.AddListener(&listener);
  // These two addresses serve only as distinct non-null values: the state stores and compares the
  // pointers and never follows them.
  LaunchbarItem* entry = reinterpret_cast<LaunchbarItem*>(&listener);
  LaunchbarItem* other = reinterpret_cast<LaunchbarItem*>(&state);

  CHECK_FALSE(state.HasSelectedLaunchbarEntry());
  CHECK(state.GetSelectedLaunchbarEntry() == nullptr);
  state.SetSelectedLaunchbarEntry(nullptr);
  state.SetLaunchGridOpen(false);
  state.SetMoveMode(false);
  state.SetSuggestionListShown(false);
  state.SetHistoryAvailable(false);
  CHECK(listener.codes.empty());

  state.SetSelectedLaunchbarEntry(entry);
  state.SetSelectedLaunchbarEntry(entry);
  state.SetSelectedLaunchbarEntry(other);
  state.SetLaunchGridOpen(true);
  state.SetLaunchGridOpen(true);
  state.SetMoveMode(true);
  state.SetSuggestionListShown(true);
  state.SetSuggestionListShown(true);
  state.SetHistoryAvailable(true);
  state.SetHistoryAvailable(true);
  state.SetMoveMode(false);
  state.SetSelectedLaunchbarEntry(nullptr);
  // Twelve calls, four of them repeats, leave eight codes; opening the grid, entering move mode
  // and leaving it each give code 3.
  CHECK(listener.codes == std::vector<int32_t>{kAppStateLaunchbarEntryChanged, kAppStateLaunchbarEntryChanged,
                                               kAppStateLaunchbarModeChanged, kAppStateLaunchbarModeChanged,
                                               kAppStateSuggestionListChanged, kAppStateHistoryChanged,
                                               kAppStateLaunchbarModeChanged, kAppStateLaunchbarEntryChanged});
  CHECK(state.IsLaunchGridOpen());
  CHECK_FALSE(state.IsMoveMode());
  CHECK(state.IsSuggestionListShown());
  CHECK(state.IsHistoryAvailable());
  CHECK_FALSE(state.HasSelectedLaunchbarEntry());
}

TEST_CASE("every listener hears each change, in the order of registration") {
  struct Named : AppStateListener {
    Named(int name, std::vector<int>* heard) : name(name), heard(heard) {}
    // The tens digit names the listener and the units digit the code, so 15 is the first listener
    // hearing code 5.
    void OnAppStateChanged(int32_t code) override { heard->push_back(name * 10 + code); }
    int name;
    std::vector<int>* heard;
  };
  std::vector<int> heard;
  Named first(1, &heard);
  Named second(2, &heard);
  Named third(3, &heard);
  AppState state;
  state.AddListener(&first);
  state.AddListener(&second);
  state.AddListener(&third);
  state.SetHistoryAvailable(true);
  state.NotifyListeners(kAppStateSuggestionListChanged);
  CHECK(heard == std::vector<int>{15, 25, 35, 14, 24, 34});
}

TEST_CASE("a listener may change the state while it is told") {
  struct Clearing : AppStateListener {
    explicit Clearing(AppState* state) : state(state) {}
    void OnAppStateChanged(int32_t code) override {
      codes.push_back(code);
      if (code == kAppStateSuggestionListChanged) state->ClearSelectedSuggestion();
    }
    AppState* state;
    std::vector<int32_t> codes;
  };
  AppState state;
  Clearing clearing(&state);
  RecordingListener after;
  state.AddListener(&clearing);
  state.AddListener(&after);
  state.SetSelectedSuggestion(Query("x", 1.0));
  state.SetSuggestionListShown(true);
  CHECK_FALSE(state.HasSelectedSuggestion());
  // The clearing happens inside the round for code 4, and its own round for code 1 runs to the end
  // before the outer one goes on. So the clearing listener hears 4 and then 1, while the one
  // registered after it hears 1 and then 4.
  CHECK(clearing.codes == std::vector<int32_t>{1, 4, 1});
  CHECK(after.codes == std::vector<int32_t>{1, 1, 4});
}
