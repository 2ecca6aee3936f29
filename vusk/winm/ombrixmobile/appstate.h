// The small shared state of the pop-up UI: the query being typed, the
// selected suggestion and launch-bar entry, and four flags. Every change is
// announced to every listener with a change code, so that each component
// can bring itself in line.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"
#include "common/base/public/scopedptr.h"
#include "vusk/common/inc/suggestservice.h"

class LaunchbarItem;

// Change codes (2 is never sent).
constexpr int32_t kAppStateLaunchbarEntryChanged = 0;
constexpr int32_t kAppStateQueryChanged = 1;  // the query text or the selected suggestion
constexpr int32_t kAppStateLaunchbarModeChanged = 3;  // the launch grid or the move mode
constexpr int32_t kAppStateSuggestionListChanged = 4;
constexpr int32_t kAppStateHistoryChanged = 5;

class AppStateListener {
 public:
  // Called synchronously inside the changing call.
  virtual void OnAppStateChanged(int32_t code) = 0;
  virtual ~AppStateListener() {}
};

// UI thread only. Created empty by the application before the UI and deleted
// after it.
class AppState {
 public:
  AppState() = default;
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // Listeners are not owned and never removed: they live as long as the state.
  void AddListener(AppStateListener* listener);
  // Every listener, in the order of registration.
  void NotifyListeners(int32_t code);

  const GString& GetQuery() const { return query_; }
  // When the text differs, or a suggestion is selected: the text is stored,
  // the selection dropped, and code 1 sent.
  void SetQuery(const GString& text);

  bool HasSelectedSuggestion() const { return !selected_suggestion_.IsEmpty(); }
  // Null, and a failed expectation, when none is selected: callers test first.
  const Suggestion* GetSelectedSuggestion() const;
  // A copy is kept; code 1 unless the selected one has the same score and
  // compares equal.
  void SetSelectedSuggestion(const Suggestion& suggestion);
  // Code 1 when one was selected.
  void ClearSelectedSuggestion();

  bool HasSelectedLaunchbarEntry() const { return selected_entry_ != nullptr; }
  // Null, and a failed expectation, when none is selected.
  LaunchbarItem* GetSelectedLaunchbarEntry() const;
  // Not owned; null clears. Code 0 on a change.
  void SetSelectedLaunchbarEntry(LaunchbarItem* entry);

  // Each flag sends its code when it changes, and only then.
  bool IsLaunchGridOpen() const { return launch_grid_open_; }
  void SetLaunchGridOpen(bool open) { SetFlag(&launch_grid_open_, open, kAppStateLaunchbarModeChanged); }
  // The launch bar is moving an application.
  bool IsMoveMode() const { return move_mode_; }
  void SetMoveMode(bool moving) { SetFlag(&move_mode_, moving, kAppStateLaunchbarModeChanged); }
  bool IsSuggestionListShown() const { return suggestion_list_shown_; }
  void SetSuggestionListShown(bool shown) { SetFlag(&suggestion_list_shown_, shown, kAppStateSuggestionListChanged); }
  // History enabled and at least one entry.
  bool IsHistoryAvailable() const { return history_available_; }
  void SetHistoryAvailable(bool available) { SetFlag(&history_available_, available, kAppStateHistoryChanged); }

 private:
  void SetFlag(bool* flag, bool value, int32_t code);

  GVector<AppStateListener*> listeners_;
  GString query_;
  ScopedPtr<Suggestion> selected_suggestion_;
  LaunchbarItem* selected_entry_ = nullptr;
  bool launch_grid_open_ = false;
  bool move_mode_ = false;
  bool suggestion_list_shown_ = false;
  bool history_available_ = false;
};
