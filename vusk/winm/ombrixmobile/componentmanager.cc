// The component manager's masks and refreshes.
#include "vusk/winm/ombrixmobile/componentmanager.h"

#include "common/base/public/logging.h"

namespace {

// Works out which UI components may be seen and calls them to match. Each component is one bit,
// and it is hidden when hide-all is set, when the focused component's mask names it, or when an
// active condition's mask does. Changes of focus, condition and suggestion-list flag go through
// RefreshMask, which calls only components whose state differs; hide-all and RefreshAll call every
// registered one. A component must be registered before it can take the focus.
constexpr uint32_t Bit(int32_t id) { return uint32_t{1} << id; }

constexpr uint32_t kAllComponents = Bit(kComponentCount) - 1;

// What each component hides while it holds the focus.
constexpr uint32_t kFocusMasks[kComponentCount] = {
    Bit(kLaunchbarBalloonComponent),
    Bit(kSearchBoxComponent) | Bit(kSuggestionListComponent) | Bit(kLocationBoxComponent),
    Bit(kSearchBoxComponent) | Bit(kSuggestionListComponent),
    Bit(kLaunchbarComponent) | Bit(kLaunchbarBalloonComponent),
    Bit(kSearchBoxComponent) | Bit(kLaunchbarBalloonComponent) | Bit(kSuggestionListComponent),
    Bit(kSearchBoxComponent) | Bit(kLaunchbarBalloonComponent) | Bit(kSuggestionListComponent),
};

// No component in focus hides nothing.
uint32_t FocusMask(int32_t id) { return id < kComponentCount ? kFocusMasks[id] : 0; }

}  // namespace

// The rows follow the order of ConditionIndex, which SetCondition uses as the index. No mask here
// or among the focus masks holds the UI window, so only hide-all hides it.
ComponentManager::ComponentManager(AppState* state)
    : state_(state),
      conditions_{
          {kAllComponents & ~Bit(kUiWindowComponent), false},
          {Bit(kLaunchbarBalloonComponent) | Bit(kSuggestionListComponent), true},
          {Bit(kLaunchbarComponent), false},
          {Bit(kSuggestionListComponent), false},
          {Bit(kLaunchbarComponent), false},
      } {
  state_->AddListener(this);
}

void ComponentManager::AddComponent(UiComponent* component, int32_t id) {
  KDASSERT(id >= 0 && id < kComponentCount);
  KDASSERT(components_[id] == nullptr);
  components_[id] = component;
}

int32_t ComponentManager::IndexOf(const UiComponent* component) const {
  if (component == nullptr) return kNoComponent;
  for (int32_t id = 0; id < kComponentCount; ++id) {
    if (components_[id] == component) return id;
  }
  KDASSERT(false, "component not registered");
  return kNoComponent;
}

void ComponentManager::SetFocus(UiComponent* component) {
  if (component == focused_) return;
  // Looked up before anything changes, so an unregistered component fails here with the old focus
  // still in place.
  int32_t id = IndexOf(component);
  UiComponent* previous = focused_;
  if (previous != nullptr) previous->OnFocusMoved(id);
  focused_ = component;
  // With no previous focus all six are looked at, since at the start none has been brought in
  // line; otherwise the two focus masks cover what the move can change.
  RefreshMask(previous == nullptr ? kAllComponents : FocusMask(IndexOf(previous)) | FocusMask(id));
}

UiComponent* ComponentManager::GetFocus() const {
  return focused_ != nullptr ? focused_ : components_[kUiWindowComponent];
}

void ComponentManager::SetHideAll(bool hide_all) {
  if (hide_all == hide_all_) return;
  hide_all_ = hide_all;
  RefreshAll();
}

void ComponentManager::RefreshAll() {
  for (int32_t id = 0; id < kComponentCount; ++id) Update(id, true);
}

void ComponentManager::OnAppStateChanged(int32_t code) {
  if (code != kAppStateSuggestionListChanged) return;
  SetCondition(kSuggestionBoxShown, state_->IsSuggestionListShown());
}

void ComponentManager::SetCondition(ConditionIndex condition, bool active) {
  conditions_[condition].active = active;
  RefreshMask(conditions_[condition].mask);
}

bool ComponentManager::ShouldHide(int32_t id) const {
  if (hide_all_) return true;
  uint32_t hidden = focused_ != nullptr ? FocusMask(IndexOf(focused_)) : 0;
  // The masks are joined, so the launch bar, hidden both by field text and by the suggestion box,
  // returns only when both conditions have ended.
  for (const Condition& condition : conditions_) {
    if (condition.active) hidden |= condition.mask;
  }
  return (hidden & Bit(id)) != 0;
}

void ComponentManager::Update(int32_t id, bool forced) {
  UiComponent* component = components_[id];
  if (component == nullptr) return;
  bool hide = ShouldHide(id);
  bool shown = (shown_mask_ & Bit(id)) != 0;
  // Here shown != hide means the component is already in line, for example shown and not to be
  // hidden.
  if (!forced && shown != hide) return;
  if (hide) {
    shown_mask_ &= ~Bit(id);
    component->Hide();
  } else {
    shown_mask_ |= Bit(id);
    component->Show();
    component->BringToFront();
  }
}

void ComponentManager::RefreshMask(uint32_t mask) {
  int32_t focused_id = IndexOf(focused_);
  for (int32_t id = 0; id < kComponentCount; ++id) {
    if (id == focused_id || (mask & Bit(id)) != 0) Update(id, false);
  }
}
