// The UI's shared state and its change notices.
#include "vusk/winm/ombrixmobile/appstate.h"

#include "common/base/public/logging.h"

// Holds what the parts of the UI share and tells the registered listeners when it changes. Each
// setter returns early when nothing would change, otherwise stores first and notifies last, so a
// listener that reads the state inside the call finds the new value.
void AppState::AddListener(AppStateListener* listener) { listeners_.Append(listener); }

// By index, so that a listener added during the round ends no iteration
// past the list's storage.
void AppState::NotifyListeners(int32_t code) {
  // The count is read anew on each pass, so a listener appended during the round also hears the
  // current code.
  for (int i = 0; i < listeners_.count(); ++i) listeners_[i]->OnAppStateChanged(code);
}

void AppState::SetQuery(const GString& text) {
  if (query_.Equals(text) && !HasSelectedSuggestion()) return;
  query_ = text;
  selected_suggestion_.Reset(nullptr);
  NotifyListeners(kAppStateQueryChanged);
}

const Suggestion* AppState::GetSelectedSuggestion() const {
  KDEXPECT(HasSelectedSuggestion());
  return HasSelectedSuggestion() ? selected_suggestion_.Get() : nullptr;
}

void AppState::SetSelectedSuggestion(const Suggestion& suggestion) {
  if (HasSelectedSuggestion() && selected_suggestion_->score() == suggestion.score() &&
      selected_suggestion_->Compare(suggestion) == 0) {
    return;
  }
  selected_suggestion_.Reset(new Suggestion(suggestion));
  NotifyListeners(kAppStateQueryChanged);
}

void AppState::ClearSelectedSuggestion() {
  if (!HasSelectedSuggestion()) return;
  selected_suggestion_.Reset(nullptr);
  NotifyListeners(kAppStateQueryChanged);
}

LaunchbarItem* AppState::GetSelectedLaunchbarEntry() const {
  KDEXPECT(HasSelectedLaunchbarEntry());
  return selected_entry_;
}

void AppState::SetSelectedLaunchbarEntry(LaunchbarItem* entry) {
  if (entry == selected_entry_) return;
  selected_entry_ = entry;
  NotifyListeners(kAppStateLaunchbarEntryChanged);
}

void AppState::SetFlag(bool* flag, bool value, int32_t code) {
  if (*flag == value) return;
  *flag = value;
  // The launch-grid and move-mode flags both send code 3, so a listener must read them to tell
  // which one changed.
  NotifyListeners(code);
}
