// Which components the manager shows for each focus and set of conditions,
// and how it calls them.
#include "vusk/winm/ombrixmobile/componentmanager.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "common/base/internal/fatal_test_helper.h"

namespace {

// Writes every visibility call to a shared log as "<id> <call>".
class FakeComponent : public UiComponent {
 public:
  FakeComponent() = default;
  // Binding is separate from construction because Ui holds the fakes in an array, which
  // default-constructs them. It must come before any visibility call, as Note writes through log_.
  void Bind(int32_t id, std::vector<std::string>* log) {
    id_ = id;
    log_ = log;
  }
  bool HasSelection() override { return false; }
  bool Activate() override { return false; }
  bool OnArrowKey(int32_t) override { return false; }
  bool OnOtherKey(int32_t) override { return false; }
  bool OnBack() override { return false; }
  void Hide() override { Note("hide"); }
  void Show() override { Note("show"); }
  void BringToFront() override { Note("front"); }
  void OnFocusMoved(int32_t id) override { Note("focus moved to " + std::to_string(id)); }

 private:
  void Note(const std::string& call) { log_->push_back(std::to_string(id_) + " " + call); }

  int32_t id_ = -1;
  std::vector<std::string>* log_ = nullptr;
};

// A manager with all six components registered.
struct Ui {
  // The state is declared before the manager, which adds itself as a listener while being
  // constructed. The slots are filled only in this body, once the fakes and the log exist;
  // registering calls none of them.
  Ui() : manager(&state) {
    for (int32_t id = 0; id < kComponentCount; ++id) {
      components[id].Bind(id, &log);
      manager.AddComponent(&components[id], id);
    }
  }
  UiComponent* at(int32_t id) { return &components[id]; }

  AppState state;
  ComponentManager manager;
  FakeComponent components[kComponentCount];
  std::vector<std::string> log;
};

// Builds the expected value for shown_mask(); for example {1, 4, 5} gives 2 + 16 + 32 = 50.
uint32_t Mask(std::initializer_list<int32_t> ids) {
  uint32_t mask = 0;
  for (int32_t id : ids) mask |= uint32_t{1} << id;
  return mask;
}

}  // namespace

// Each row lists what is left of the six after the focus mask and the active condition masks are
// taken away. For the search box with text over the home box, the focus hides 2, condition B hides
// 2 and 3, and C hides 1, leaving 0, 4 and 5. In the row for the suggestion list with candidates,
// D hides the list although it holds the focus.
TEST_CASE("the focus and the conditions decide the shown components") {
  struct Case {
    const char* name;
    int32_t focus;
    bool over_home_box;  // condition B
    bool field_has_text;  // C
    bool candidates_open;  // D
    bool slide_running;  // A
    std::initializer_list<int32_t> shown;
  };
  const Case cases[] = {
      {"the UI over the box", kUiWindowComponent, true, false, false, false, {1, 4, 5}},
      {"the UI as a program", kUiWindowComponent, false, false, false, false, {1, 4, 5}},
      {"the search box over the box", kSearchBoxComponent, true, false, false, false, {0, 1, 4, 5}},
      {"the search box with text", kSearchBoxComponent, true, true, false, false, {0, 4, 5}},
      {"the search box, program, candidates", kSearchBoxComponent, false, false, true, false, {0, 1, 4, 5}},
      {"the search box, program", kSearchBoxComponent, false, false, false, false, {0, 1, 3, 4, 5}},
      {"the launch bar as a program", kLaunchbarComponent, false, false, false, false, {1, 2, 5}},
      {"the launch bar over the box", kLaunchbarComponent, true, false, false, false, {1, 5}},
      {"the balloon", kLaunchbarBalloonComponent, false, false, false, false, {1, 2, 4, 5}},
      {"the suggestion list", kSuggestionListComponent, false, false, false, false, {0, 3, 4, 5}},
      {"the suggestion list, candidates", kSuggestionListComponent, false, false, true, false, {0, 4, 5}},
      {"the location box", kLocationBoxComponent, false, false, false, false, {1, 4, 5}},
      {"the slide animation", kSearchBoxComponent, false, false, false, true, {5}},
      {"the slide animation over the launch bar", kLaunchbarComponent, true, true, true, true, {5}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    Ui ui;
    ui.manager.SetOverHomeBox(c.over_home_box);
    ui.manager.SetFieldHasText(c.field_has_text);
    ui.manager.SetCandidatesOpen(c.candidates_open);
    ui.manager.SetSlideRunning(c.slide_running);
    // The condition calls above have already brought some components in line without any focus;
    // the first focus then goes over all six, so the final mask does not depend on those earlier
    // steps.
    ui.manager.SetFocus(ui.at(c.focus));
    CHECK(ui.manager.shown_mask() == Mask(c.shown));
    CHECK(ui.manager.GetFocus() == ui.at(c.focus));
  }
}

TEST_CASE("nothing is shown or hidden before the first refresh, and condition B starts active") {
  Ui ui;
  CHECK(ui.log.empty());
  CHECK(ui.manager.shown_mask() == 0);
  CHECK(ui.manager.GetFocus() == ui.at(kUiWindowComponent));
  ui.manager.RefreshAll();
  CHECK(ui.manager.shown_mask() == Mask({0, 1, 4, 5}));
}

TEST_CASE("typing text hides the launch bar and emptying the field shows it again") {
  Ui ui;
  ui.manager.SetFocus(ui.at(kSearchBoxComponent));
  REQUIRE(ui.manager.shown_mask() == Mask({0, 1, 4, 5}));
  ui.log.clear();
  ui.manager.SetFieldHasText(true);
  CHECK(ui.manager.shown_mask() == Mask({0, 4, 5}));
  CHECK(ui.log == std::vector<std::string>{"1 hide"});
  // The condition is set again to the same value; the manager looks at the launch bar once more
  // but finds it hidden already.
  ui.manager.SetFieldHasText(true);
  CHECK(ui.log.size() == 1);
  ui.manager.SetFieldHasText(false);
  CHECK(ui.manager.shown_mask() == Mask({0, 1, 4, 5}));
  CHECK(ui.log == std::vector<std::string>{"1 hide", "1 show", "1 front"});
}

TEST_CASE("the suggestion box shown in the state hides the launch bar, its closing shows it again") {
  Ui ui;
  ui.manager.SetOverHomeBox(false);
  ui.manager.SetFocus(ui.at(kSearchBoxComponent));
  REQUIRE(ui.manager.shown_mask() == Mask({0, 1, 3, 4, 5}));
  ui.log.clear();
  ui.state.SetSuggestionListShown(true);
  CHECK(ui.manager.shown_mask() == Mask({0, 3, 4, 5}));
  CHECK(ui.log == std::vector<std::string>{"1 hide"});
  // These two changes reach the manager as codes 5 and 1, which it ignores, so the log stays at
  // one call.
  ui.state.SetHistoryAvailable(true);
  ui.state.SetQuery(GString::FromUtf8("q"));
  CHECK(ui.log.size() == 1);
  ui.state.SetSuggestionListShown(false);
  CHECK(ui.manager.shown_mask() == Mask({0, 1, 3, 4, 5}));

  // Field text and the shown suggestion box both hide the launch bar, so ending one while the
  // other is active must not show it.
  ui.manager.SetFieldHasText(true);
  ui.state.SetSuggestionListShown(true);
  ui.state.SetSuggestionListShown(false);
  CHECK(ui.manager.shown_mask() == Mask({0, 3, 4, 5}));
}

TEST_CASE("hide-all hides every registered component and clearing it restores the masks") {
  Ui ui;
  ui.manager.SetFocus(ui.at(kSearchBoxComponent));
  ui.log.clear();
  ui.manager.SetHideAll(true);
  CHECK(ui.manager.shown_mask() == 0);
  // Slots 2 and 3 were hidden before but appear too, because hide-all goes through the forced
  // refresh.
  CHECK(ui.log == std::vector<std::string>{"0 hide", "1 hide", "2 hide", "3 hide", "4 hide", "5 hide"});
  ui.log.clear();
  ui.manager.SetHideAll(true);
  // The condition is recorded while everything is hidden, but no component needs a call. Left
  // active, it would keep the launch bar hidden once hide-all ends, so it is turned off before
  // that.
  ui.manager.SetFieldHasText(true);
  CHECK(ui.log.empty());
  ui.manager.SetFieldHasText(false);
  ui.manager.SetHideAll(false);
  CHECK(ui.manager.shown_mask() == Mask({0, 1, 4, 5}));
  CHECK(ui.log == std::vector<std::string>{"0 show", "0 front", "1 show", "1 front", "2 hide", "3 hide",
                                           "4 show", "4 front", "5 show", "5 front"});
}

TEST_CASE("showing calls show then bring-to-front, and a component in the right state is called again only when forced") {
  Ui ui;
  ui.manager.SetFocus(ui.at(kUiWindowComponent));
  // Slots 0, 2 and 3 are to be hidden and count as hidden from the start, so no hide call is made
  // for them.
  CHECK(ui.log == std::vector<std::string>{"1 show", "1 front", "4 show", "4 front", "5 show", "5 front"});
  ui.log.clear();
  // B is already active and the other two already off, so each of these calls repeats the current
  // value and no component is called.
  ui.manager.SetOverHomeBox(true);
  ui.manager.SetCandidatesOpen(false);
  ui.manager.SetSlideRunning(false);
  CHECK(ui.log.empty());
  ui.manager.RefreshAll();
  CHECK(ui.log == std::vector<std::string>{"0 hide", "1 show", "1 front", "2 hide", "3 hide", "4 show", "4 front",
                                           "5 show", "5 front"});
}

TEST_CASE("only registered components are called, empty slots are skipped") {
  AppState state;
  ComponentManager manager(&state);
  std::vector<std::string> log;
  FakeComponent box;
  FakeComponent window;
  box.Bind(kSearchBoxComponent, &log);
  window.Bind(kUiWindowComponent, &log);
  manager.AddComponent(&box, kSearchBoxComponent);
  manager.AddComponent(&window, kUiWindowComponent);
  CHECK(manager.GetFocus() == &window);
  manager.SetFocus(&box);
  CHECK(manager.shown_mask() == Mask({0, 5}));
  manager.SetHideAll(true);
  CHECK(log == std::vector<std::string>{"0 show", "0 front", "5 show", "5 front", "0 hide", "5 hide"});
}

TEST_CASE("the previous focus hears where the focus moved, and the same focus again changes nothing") {
  Ui ui;
  ui.manager.SetFocus(ui.at(kSearchBoxComponent));
  ui.log.clear();
  ui.manager.SetFocus(ui.at(kSearchBoxComponent));
  CHECK(ui.log.empty());
  ui.manager.SetFocus(ui.at(kLaunchbarComponent));
  REQUIRE_FALSE(ui.log.empty());
  // The notice comes first in the log because the old focus is told before the masks are applied.
  CHECK(ui.log[0] == "0 focus moved to 1");
  CHECK(ui.manager.IndexOf(ui.manager.GetFocus()) == kLaunchbarComponent);
  // The launch bar's focus mask takes away 0, 3 and 4, and condition B takes away 2 and 3.
  CHECK(ui.manager.shown_mask() == Mask({1, 5}));
  ui.log.clear();
  ui.manager.SetFocus(ui.at(kSuggestionListComponent));
  CHECK(ui.log[0] == "1 focus moved to 3");
}

TEST_CASE("no focus hides nothing through the focus masks") {
  Ui ui;
  ui.manager.SetOverHomeBox(false);
  ui.manager.SetFocus(ui.at(kLaunchbarComponent));
  REQUIRE(ui.manager.shown_mask() == Mask({1, 2, 5}));
  ui.log.clear();
  ui.manager.SetFocus(nullptr);
  CHECK(ui.log[0] == "1 focus moved to 7");
  // kNoComponent is 7, outside the table of focus masks, so no focus gives an empty mask; with
  // condition B off, nothing is left to hide any of the six.
  CHECK(ui.manager.shown_mask() == Mask({0, 1, 2, 3, 4, 5}));
  CHECK(ui.manager.GetFocus() == ui.at(kUiWindowComponent));
  CHECK(ui.manager.IndexOf(nullptr) == kNoComponent);
  ui.manager.SetFieldHasText(true);
  CHECK(ui.manager.shown_mask() == Mask({0, 2, 3, 4, 5}));
}

TEST_CASE("a second component in a taken slot is fatal") {
  ExpectFatal([] {
    AppState state;
    ComponentManager manager(&state);
    FakeComponent first;
    FakeComponent second;
    manager.AddComponent(&first, kLaunchbarComponent);
    // Slot 1 is filled by the line above, so the check for an empty slot fails.
    manager.AddComponent(&second, kLaunchbarComponent);
  });
}

TEST_CASE("an unregistered component is fatal where the manager looks it up") {
  ExpectFatal([] {
    AppState state;
    ComponentManager manager(&state);
    FakeComponent stranger;
    manager.IndexOf(&stranger);
  });
  ExpectFatal([] {
    AppState state;
    ComponentManager manager(&state);
    FakeComponent stranger;
    // No component has the focus yet, so the early return for an unchanged focus does not apply
    // and the lookup of the new one fails.
    manager.SetFocus(&stranger);
  });
  ExpectFatal([] {
    AppState state;
    ComponentManager manager(&state);
    FakeComponent component;
    // The count, 6, is one past the last slot, 5; the range check stops it before the array is
    // reached.
    manager.AddComponent(&component, kComponentCount);
  });
}
