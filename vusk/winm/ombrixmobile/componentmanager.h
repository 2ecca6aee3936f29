// Which components of the pop-up UI may be seen at a time: decided from the
// component holding the focus and five UI conditions, each a fixed mask of
// the components it hides, and carried out through each component's
// visibility operations.
#pragma once

#include <cstdint>

#include "vusk/winm/ombrixmobile/appstate.h"

// The component slots.
constexpr int32_t kSearchBoxComponent = 0;  // hidden and shown: its text field collapses and shows
constexpr int32_t kLaunchbarComponent = 1;
constexpr int32_t kLaunchbarBalloonComponent = 2;
constexpr int32_t kSuggestionListComponent = 3;
constexpr int32_t kLocationBoxComponent = 4;
constexpr int32_t kUiWindowComponent = 5;  // also the focus when none is set
constexpr int32_t kComponentCount = 6;
// What IndexOf answers for no component.
constexpr int32_t kNoComponent = 7;

// The keys the UI hands to the focused component; each answers whether it
// took the key.
class ComponentKeys {
 public:
  virtual ~ComponentKeys() {}
  virtual bool HasSelection() = 0;
  // The enter key or the "Search" soft key.
  virtual bool Activate() = 0;
  virtual bool OnArrowKey(int32_t key) = 0;
  // A key the UI offers the focused component before acting on it itself
  // (F4, Home).
  virtual bool OnOtherKey(int32_t key) = 0;
  virtual bool OnBack() = 0;
};

class ComponentVisibility {
 public:
  virtual ~ComponentVisibility() {}
  virtual void Hide() = 0;
  virtual void Show() = 0;
  // After Show; a no-op where not needed.
  virtual void BringToFront() = 0;
  // The focus went from this component to the one in slot id (kNoComponent:
  // to none).
  virtual void OnFocusMoved(int32_t id) = 0;
};

// What registers with the manager: its keys, then its visibility.
class UiComponent : public ComponentKeys, public ComponentVisibility {};

// UI thread only. Nothing is shown or hidden until the first refresh; every
// component starts counted as hidden.
class ComponentManager : public AppStateListener {
 public:
  // Listens to the state (condition E follows its suggestion-list flag);
  // condition B starts active.
  explicit ComponentManager(AppState* state);
  ComponentManager(const ComponentManager&) = delete;
  ComponentManager& operator=(const ComponentManager&) = delete;

  // Not owned. A taken slot is fatal.
  void AddComponent(UiComponent* component, int32_t id);
  // kNoComponent for null; an unregistered component is fatal.
  int32_t IndexOf(const UiComponent* component) const;
  // Null takes the focus away from every component.
  void SetFocus(UiComponent* component);
  // The component in the UI window's slot when none has the focus.
  UiComponent* GetFocus() const;

  // A: the slide animation runs.
  void SetSlideRunning(bool running) { SetCondition(kSlideRunning, running); }
  // B: the UI stands over the home-screen box.
  void SetOverHomeBox(bool over) { SetCondition(kOverHomeBox, over); }
  // C: the search field holds text.
  void SetFieldHasText(bool has_text) { SetCondition(kFieldHasText, has_text); }
  // D: the input method's candidate window is open.
  void SetCandidatesOpen(bool open) { SetCondition(kCandidatesOpen, open); }
  // While set every registered component is hidden.
  void SetHideAll(bool hide_all);
  // Brings every component in line, calling it even when it already is.
  void RefreshAll();

  // Bit i set while component i is shown.
  uint32_t shown_mask() const { return shown_mask_; }

  void OnAppStateChanged(int32_t code) override;

 private:
  enum ConditionIndex { kSlideRunning, kOverHomeBox, kFieldHasText, kCandidatesOpen, kSuggestionBoxShown, kConditions };
  struct Condition {
    uint32_t mask;  // the components hidden while it is active
    bool active;
  };

  void SetCondition(ConditionIndex condition, bool active);
  bool ShouldHide(int32_t id) const;
  void Update(int32_t id, bool forced);
  // Updates the focused component and those of the mask.
  void RefreshMask(uint32_t mask);

  AppState* state_;
  UiComponent* components_[kComponentCount] = {};
  UiComponent* focused_ = nullptr;
  Condition conditions_[kConditions];
  uint32_t shown_mask_ = 0;
  bool hide_all_ = false;
};
