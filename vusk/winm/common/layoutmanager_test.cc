// The layout tree: notices between nodes, the rects of every node on small
// and large, touch and key-only screens, mirroring for right-to-left UIs,
// and what the nodes leave behind when they go.
#include "vusk/winm/common/layoutmanager.h"

#include <doctest/doctest.h>

#include <climits>
#include <string>
#include <vector>

#include "common/base/internal/fatal_test_helper.h"
#include "testing/child_facts.h"
#include "testing/test_device.h"

namespace {

// RECT has no comparison of its own, so the tests compare this text, in the order left, top,
// right, bottom; a failed check then shows the four numbers.
std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// The work area as the tests set it; counts its listeners.
class FakeWorkAreaWatcher : public WorkAreaWatcher {
 public:
  explicit FakeWorkAreaWatcher(const RECT& rect) : rect_(rect) {}
  void Recompute() override {}
  bool IsInputPanelOn() const override { return false; }
  RECT GetRect() const override { return rect_; }
  void AddListener(WorkAreaListener* listener) override { listeners_.push_back(listener); }
  // Takes out the first matching entry and ignores an unknown listener. It returns right after the
  // erase, because the erase invalidates the iterator that the loop would step on.
  void RemoveListener(WorkAreaListener* listener) override {
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
      if (*it == listener) {
        listeners_.erase(it);
        return;
      }
    }
  }
  // The new rect is stored before the listeners hear, so one that asks GetRect during the notice
  // already gets it. The loop walks the live list: a listener must not add or remove entries while
  // it is being told.
  void Change(const RECT& rect) {
    rect_ = rect;
    for (WorkAreaListener* listener : listeners_) listener->OnWorkAreaChanged(rect);
  }
  // Counts entries rather than distinct listeners, so one that registered twice counts as two.
  size_t listener_count() const { return listeners_.size(); }

 private:
  RECT rect_;
  std::vector<WorkAreaListener*> listeners_;
};

// A node that notes each rect its OnRectChanged sees.
class PlainNode : public LayoutNode {
 public:
  // Without a direction the node runs left to right, so no mirroring gets into the notices under
  // test.
  PlainNode() : LayoutNode(nullptr) {}
  // SetRect runs OnRectChanged only for a rect that differs from the old one, so setting the same
  // rect again adds nothing here.
  std::vector<std::string> changes;

 protected:
  void OnRectChanged(const RECT& rect) override { changes.push_back(Text(rect)); }
};

// Every notice heard, as "<old rect> -> <new rect>".
class RecordingChild : public LayoutListener {
 public:
  void OnParentRectChanged(LayoutNode*, const RECT& old_rect, const RECT& new_rect) override {
    heard.push_back(Text(old_rect) + " -> " + Text(new_rect));
  }
  std::vector<std::string> heard;
};

// The UI's layout on the current device with its default font (size 12,
// line height 15), the search row across the screen.
struct Tree {
  // Works on the device that is current, so a test makes its device and the layout metrics before
  // it makes a Tree.
  explicit Tree(const char* locale = "en-US", RECT work_area = RECT{0, 26, 240, 240})
      : watcher(work_area), direction(GString::FromUtf8(locale)), manager(&font, &watcher, &direction) {
    // The bottom of 0 has no effect: the row keeps left, top and right and takes its height from
    // the font, which gives 0,0,240,28 on the default device.
    manager.search_area()->SetRect(RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), 0});
  }
  // The launch bar shown with total apps and shown of them; the grid holds
  // the rest beyond the grid's columns.
  void ShowLaunchbar(int32_t total, int32_t shown) {
    // The flag goes first because the bar's width counts in the row only while the bar is shown,
    // and the total goes before the count because a count beyond the total is unexpected.
    manager.search_area()->set_launchbar_shown(true);
    manager.launchbar()->set_total_apps(total);
    manager.launchbar()->SetAppCount(shown);
    LaunchGridLayout* grid = manager.launch_grid();
    // Columns depends on the total, so this comes after set_total_apps. With 8 apps and 5 columns
    // the grid gets 3 items; with 3 apps there are 3 columns and 0 items. The test for 0 keeps the
    // count from going negative.
    grid->set_item_count(total - grid->Columns() < 0 ? 0 : total - grid->Columns());
    // set_item_count only stores the number; the grid takes its new height here.
    grid->Relayout();
  }

  // The order of these members matters. The manager keeps pointers to the other three and its
  // nodes leave the font and the watcher as they are destroyed, so it has to be made last and go
  // first.
  WinmFont font;
  FakeWorkAreaWatcher watcher;
  TextDirection direction;
  LayoutManager manager;
};

// A fresh device whose layout metrics are its own.
struct LayoutDevice {
  // The member is built before the constructor's body runs, so the metrics are read from the new
  // device's screen. They are process-wide: without this call a test could go on with the sizes of
  // an earlier device.
  explicit LayoutDevice(const std::string& profile = "") : device(profile) { InitLayoutMetrics(); }
  TestDevice device;
};

}  // namespace

TEST_CASE("the UI runs right to left only for locale codes that start with ar-") {
  struct Case {
    const char* code;
    bool right_to_left;
  };
  // The match needs the hyphen and lower case, so "ar" and "AR-SA" run left to right, and so does
  // he-IL. The bare prefix "ar-" is enough.
  const Case cases[] = {{"ar-SA", true}, {"ar-EG", true}, {"ar-", true},   {"en-US", false},
                        {"he-IL", false}, {"ar", false},   {"", false},    {"AR-SA", false}};
  for (const Case& c : cases) {
    CAPTURE(c.code);
    CHECK(TextDirection(GString::FromUtf8(c.code)).IsRightToLeft() == c.right_to_left);
  }
}

TEST_CASE("MirrorRect reflects a rect inside its reference and needs a rect") {
  struct Case {
    RECT rect;
    RECT reference;
    RECT mirrored;
  };
  // Both new edges come from the sum of the reference's left and right. In the second case that is
  // 20 + 120 = 140, so 10 to 30 becomes 110 to 130. Top and bottom stay as they are.
  const Case cases[] = {
      {{10, 1, 30, 2}, {0, 0, 100, 10}, {70, 1, 90, 2}},
      {{10, 1, 30, 2}, {20, 0, 120, 10}, {110, 1, 130, 2}},
      {{0, 5, 100, 6}, {0, 0, 100, 10}, {0, 5, 100, 6}},
      // A reference left of 0 is unexpected; the rect is still mirrored.
      {{0, 0, 5, 0}, {-10, 0, 10, 0}, {-5, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    CAPTURE(Text(c.rect));
    CAPTURE(Text(c.reference));
    RECT r = c.rect;
    LayoutNode::MirrorRect(&r, c.reference);
    CHECK(Text(r) == Text(c.mirrored));
    // Mirroring a second time in the same reference has to give back the first rect, which catches
    // an edge that is off by one.
    LayoutNode::MirrorRect(&r, c.reference);
    CHECK(Text(r) == Text(c.rect));
  }
  // The message has to name layoutmanager.cc, so a fatal stop raised elsewhere does not pass for
  // the null check.
  std::string text = ExpectFatal([] { LayoutNode::MirrorRect(nullptr, RECT{0, 0, 10, 10}); });
  CHECK(text.find("layoutmanager.cc:") != std::string::npos);
}

TEST_CASE("a child hears at once when added, with the empty rect as the old one") {
  for (LayoutNotification kind : {kNotifyOnResize, kNotifyOnMove, kNotifyOnMoveOrResize, kNotifyAlways}) {
    CAPTURE(kind);
    PlainNode node;
    // The rect is set before the child is added, so the single notice expected below can only come
    // from AddChild.
    node.SetRect(RECT{1, 2, 3, 4});
    RecordingChild child;
    node.AddChild(&child, kind);
    CHECK(child.heard == std::vector<std::string>{"0,0,0,0 -> 1,2,3,4"});
  }
}

TEST_CASE("a child hears of a new rect when its kind matches the change") {
  const RECT start{10, 10, 50, 30};
  struct Change {
    const char* name;
    RECT rect;
    bool heard[4];  // by kind: resize only, move only, move or resize, always
  };
  // A move shows in the left or top edge and a resize in the width or height. The second row goes
  // from 10,10 to 20,15 and stays 40 by 20, so the kind that hears only resizes gets nothing.
  const Change changes[] = {
      {"nothing", {10, 10, 50, 30}, {false, false, false, true}},
      {"move", {20, 15, 60, 35}, {false, true, true, true}},
      {"resize", {10, 10, 60, 30}, {true, false, true, true}},
      {"resize by the bottom", {10, 10, 50, 31}, {true, false, true, true}},
      {"move and resize", {20, 20, 80, 50}, {true, true, true, true}},
  };
  for (const Change& c : changes) {
    // The enum's values 0 to 3 serve as the index into heard, so a change of their order or number
    // has to be made in the table as well.
    for (int kind = kNotifyOnResize; kind <= kNotifyAlways; ++kind) {
      CAPTURE(c.name);
      CAPTURE(kind);
      PlainNode node;
      node.SetRect(start);
      RecordingChild child;
      node.AddChild(&child, static_cast<LayoutNotification>(kind));
      // Drops the notice that AddChild sends at once and the change noted for the start rect, so
      // that only the next SetRect counts.
      child.heard.clear();
      node.changes.clear();
      node.SetRect(c.rect);
      std::vector<std::string> expected;
      if (c.heard[kind]) expected.push_back(Text(start) + " -> " + Text(c.rect));
      CHECK(child.heard == expected);
      // An equal rect must not reach OnRectChanged, although the child that always hears is still
      // told. The two checks keep these paths apart.
      bool same = EqualRect(&start, &c.rect) != 0;
      CHECK(node.changes == (same ? std::vector<std::string>{} : std::vector<std::string>{Text(c.rect)}));
    }
  }
}

TEST_CASE("setting a node dirty reaches only the children that hear always") {
  PlainNode node;
  // A new node starts dirty, so its first reader has to compute the rectangles.
  CHECK(node.IsDirty());
  node.SetRect(RECT{0, 0, 10, 10});
  RecordingChild children[4];
  for (int kind = kNotifyOnResize; kind <= kNotifyAlways; ++kind) {
    node.AddChild(&children[kind], static_cast<LayoutNotification>(kind));
    children[kind].heard.clear();
  }
  // Clearing the flag is silent even for the child that always hears. Otherwise a node that has
  // just been laid out would set off its dependants.
  node.SetDirty(false);
  CHECK_FALSE(node.IsDirty());
  for (RecordingChild& child : children) CHECK(child.heard.empty());
  node.SetDirty(true);
  CHECK(node.IsDirty());
  CHECK(children[kNotifyOnResize].heard.empty());
  CHECK(children[kNotifyOnMove].heard.empty());
  CHECK(children[kNotifyOnMoveOrResize].heard.empty());
  // A dirty notice carries the present rect as both the old and the new one, so a listener cannot
  // tell it from a SetRect that changed nothing.
  CHECK(children[kNotifyAlways].heard == std::vector<std::string>{"0,0,10,10 -> 0,0,10,10"});
}

TEST_CASE("RemoveChild takes out the child's first entry and ignores a stranger") {
  PlainNode node;
  RecordingChild child;
  RecordingChild stranger;
  // The same child may be listed more than once, and each entry is matched by its own kind.
  node.AddChild(&child, kNotifyOnResize);
  node.AddChild(&child, kNotifyAlways);
  child.heard.clear();
  node.RemoveChild(&stranger);
  node.SetRect(RECT{0, 0, 5, 5});
  // The rect grows from empty to 5 by 5, a resize, so both entries match and the child hears
  // twice. Removing the stranger took neither of them away.
  CHECK(child.heard.size() == 2);
  child.heard.clear();
  node.RemoveChild(&child);
  node.SetDirty(true);  // the entry left is the one that hears always
  CHECK(child.heard.size() == 1);
  child.heard.clear();
  node.RemoveChild(&child);
  node.SetDirty(true);
  node.SetRect(RECT{0, 0, 9, 9});
  CHECK(child.heard.empty());
}

TEST_CASE("the search row and its neighbours on a small and a large touch screen and a key-only one") {
  struct Case {
    const char* name;
    const char* profile;
    RECT work_area;
    Facts facts;
  };
  // The facts are compared in order, so the pushes below have to keep the order of this table. 129
  // for 3 apps is 3 cells of 35 plus 24. Half of 240 is 120, room for 3 such cells, and 0.8 of it
  // is 192, room for 5. On the key-only screen the search button is empty, 236 to 236, and the
  // text line runs on to 230 instead of 200.
  const Case cases[] = {
      {"240 x 320 touch",
       "",
       {0, 26, 240, 240},
       {"preferred height 28", "columns 3 5", "width for 3: 129", "field 4,3,236,25", "search button 206,3,236,25",
        "logo 9,6,19,22", "text line 24,6,200,21", "text area 24,3,238,25", "launch bar 240,0,240,28",
        "max height 163", "text line at size 13: 24,6,200,22", "preferred height at size 200: 323",
        "preferred height at the largest size: 52430"}},
      {"480 x 640 touch",
       "screen.width = 480\nscreen.height = 640\n",
       {0, 52, 480, 480},
       {"preferred height 56", "columns 3 5", "width for 3: 258", "field 8,6,472,50", "search button 412,6,472,50",
        "logo 18,13,37,43", "text line 47,20,400,35", "text area 47,6,476,50", "launch bar 480,0,480,56",
        "max height 326", "text line at size 13: 47,20,400,36", "preferred height at size 200: 323",
        "preferred height at the largest size: 52430"}},
      {"240 x 320 key-only",
       "platform.type = SmartPhone\nscreen.width = 240\nscreen.height = 320\n",
       {0, 20, 240, 300},
       {"preferred height 28", "columns 3 5", "width for 3: 129", "field 4,3,236,25", "search button 236,3,236,25",
        "logo 9,6,19,22", "text line 24,6,230,21", "text area 24,3,238,25", "launch bar 240,0,240,28",
        "max height 229", "text line at size 13: 24,6,230,22", "preferred height at size 200: 262",
        "preferred height at the largest size: 42599"}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    TestDevice device(c.profile);
    // In a child, where the device's kind is asked for the first time.
    Facts facts = InChild([&c](Facts* out) {
      // The metrics are set inside the child, from the profile's screen; the plain TestDevice
      // above does not set them.
      InitLayoutMetrics();
      Tree tree("en-US", c.work_area);
      SearchAreaLayout* area = tree.manager.search_area();
      LaunchbarLayout* bar = tree.manager.launchbar();
      out->push_back("preferred height " + std::to_string(area->PreferredHeight()));
      out->push_back("columns " + std::to_string(bar->columns_at_half()) + " " +
                     std::to_string(bar->columns_at_four_fifths()));
      out->push_back("width for 3: " + std::to_string(bar->WidthFor(3)));
      out->push_back("field " + Text(area->GetFieldRect()));
      out->push_back("search button " + Text(area->GetSearchButtonRect()));
      out->push_back("logo " + Text(area->GetLogoRect()));
      out->push_back("text line " + Text(area->GetTextLineRect()));
      out->push_back("text area " + Text(area->GetTextAreaRect()));
      out->push_back("launch bar " + Text(area->GetLaunchbarRect()));
      out->push_back("max height " + std::to_string(tree.manager.suggestion_box()->MaxHeight()));
      // The font changes come last because they alter the row for every later reading. At size 13
      // the line is 16 high instead of 15, and on the 240 wide screens it still starts at 6, so
      // its bottom goes from 21 to 22.
      tree.font.SetSize(13);
      out->push_back("text line at size 13: " + Text(area->GetTextLineRect()));
      tree.font.SetSize(200);
      out->push_back("preferred height at size 200: " + std::to_string(area->PreferredHeight()));
      // A size from the home screen's process may be any number.
      tree.font.SetSize(INT_MAX);
      out->push_back("preferred height at the largest size: " + std::to_string(area->PreferredHeight()));
      // The rect itself is not kept. Reading it makes the row compute its rectangles at the
      // largest font size too, which asking for the preferred height alone need not do.
      area->GetTextAreaRect();
    });
    CHECK(facts == c.facts);
  }
}

TEST_CASE("a font change that keeps the row's height still places the text line anew") {
  LayoutDevice device;
  Tree tree;
  SearchAreaLayout* area = tree.manager.search_area();
  // This read lays the row out at the default size, so the 22 expected later cannot come from a
  // first layout. As the row's own rect stays the same, a layout that waited for a changed rect
  // would keep 21.
  CHECK(area->GetTextLineRect().bottom == 21);
  tree.font.SetSize(13);  // line height 16, the row stays 28 high
  CHECK(Text(area->GetRect()) == "0,0,240,28");
  CHECK(area->GetTextLineRect().bottom == 22);
}

TEST_CASE("a huge or negative font size leaves the search row in range") {
  LayoutDevice device;
  Tree tree;
  SearchAreaLayout* area = tree.manager.search_area();
  // One tree takes the three sizes in turn, so each has to recover from the one before. INT_MAX is
  // the value that would overflow if a sum were taken without a limit.
  for (int32_t size : {INT_MAX, -INT_MAX, 0}) {
    CAPTURE(size);
    tree.font.SetSize(size);
    RECT row = area->GetRect();
    CHECK(row.bottom - row.top == area->PreferredHeight());
    // 28 is the height at the default font on this screen, and none of these sizes may take the
    // row below it.
    CHECK(area->PreferredHeight() >= 28);
    RECT field = area->GetFieldRect();
    CHECK(field.top <= field.bottom);
  }
}

TEST_CASE("the search row keeps its left, top and right and takes its preferred height") {
  LayoutDevice device;
  Tree tree;
  SearchAreaLayout* area = tree.manager.search_area();
  // The bottom of 41 is dropped: 40 + 28 gives 68. The row is 195 wide, so the field below ends at
  // 191, 4 before the row's end, just as it ends at 236 in a row of 240.
  area->SetRect(RECT{5, 40, 200, 41});
  CHECK(Text(area->GetRect()) == "5,40,200,68");
  // Its own rects are in the row's coordinates.
  CHECK(Text(area->GetFieldRect()) == "4,3,191,25");
}

TEST_CASE("SetAppCount while frozen only keeps the count, and the same count twice changes nothing") {
  LayoutDevice device;
  Tree tree;
  SearchAreaLayout* area = tree.manager.search_area();
  LaunchbarLayout* bar = tree.manager.launchbar();
  area->set_launchbar_shown(true);
  bar->set_total_apps(8);
  RecordingChild watcher;
  // This kind also hears when the row is set dirty, so the number of notices shows whether a step
  // caused a new layout.
  area->AddChild(&watcher, kNotifyAlways);
  struct Step {
    bool frozen;
    int32_t count;
    int32_t shown;
    int32_t pending;
    int32_t width;
    bool relayout;
  };
  // While frozen, a later count replaces the pending one, so 3 gives way to 4 and nothing is shown
  // yet. The third step shows 4 cells, 4 * 35 + 24 = 164 wide, and resets pending to -1. Repeating
  // it sends no notice. The fifth step records 4 as pending although 4 are already shown, and the
  // last applies 2 cells, 94 wide.
  const Step steps[] = {
      {true, 3, -1, 3, 0, false},    {true, 4, -1, 4, 0, false},  {false, 4, 4, -1, 164, true},
      {false, 4, 4, -1, 164, false}, {true, 4, 4, 4, 164, false}, {false, 2, 2, -1, 94, true},
  };
  int index = 0;
  for (const Step& s : steps) {
    CAPTURE(index++);
    area->GetFieldRect();  // clean before the step
    watcher.heard.clear();
    // Clearing the flag shows nothing by itself; the SetAppCount after it does.
    bar->set_frozen(s.frozen);
    bar->SetAppCount(s.count);
    CHECK(bar->apps_shown() == s.shown);
    CHECK(bar->pending_app_count() == s.pending);
    CHECK(area->launchbar_width() == s.width);
    CHECK(watcher.heard.size() == (s.relayout ? 1u : 0u));
  }
  // The watcher was made after the tree and so is destroyed first; taking it out keeps the row
  // from holding a pointer to it.
  area->RemoveChild(&watcher);
  // The bar sits at the row's end, so its left edge is 240 - 94 = 146. Its own node must answer
  // with the same rect, since it reads it from the search area.
  CHECK(Text(area->GetLaunchbarRect()) == "146,0,240,28");
  CHECK(Text(bar->GetRect()) == "146,0,240,28");
}

TEST_CASE("SetAppCount beyond the total is unexpected and still shows the count") {
  LayoutDevice device;
  Tree tree;
  LaunchbarLayout* bar = tree.manager.launchbar();
  bar->set_total_apps(8);
  bar->SetAppCount(9);
  CHECK(bar->apps_shown() == 9);
  // 9 cells of 35 plus 24 make 339, wider than the 240 pixel screen: the width is not cut to the
  // screen. It is stored even though the bar is not shown here.
  CHECK(tree.manager.search_area()->launchbar_width() == 339);
}

TEST_CASE("launch-bar cells follow the leading margin and the more button does not") {
  LayoutDevice device;
  Tree tree;
  tree.ShowLaunchbar(8, 3);
  LaunchbarLayout* bar = tree.manager.launchbar();
  CHECK(Text(bar->GetRect()) == "111,0,240,28");
  // Cell rects are in the bar's coordinates and 35 apart, so cell 2 starts at 6 + 70 = 76. A
  // fourth cell would start at 111, but the more button starts at 108, because the leading margin
  // does not move it.
  CHECK(Text(bar->CellRect(0)) == "6,1,38,27");
  CHECK(Text(bar->CellRect(2)) == "76,1,108,27");
  CHECK(Text(bar->MoreButtonRect()) == "108,2,123,26");
  // The search field ends where the bar starts, and the bar leaves no room
  // for the search button.
  CHECK(Text(tree.manager.search_area()->GetFieldRect()) == "4,3,107,25");
  CHECK(Text(tree.manager.search_area()->GetSearchButtonRect()) == "107,3,107,25");
}

TEST_CASE("the grid's rows and cells, with one row for no items and none without apps") {
  LayoutDevice device;
  struct Case {
    int32_t total;
    int32_t items;
    int32_t columns;
    int32_t rows;
    int32_t height;
  };
  // A row adds 27 to a base of 8: one row gives 35 and two give 62. Six items in 5 columns need a
  // second row, while five still fit in one. Without apps there are no columns and no rows, and
  // the height is the base alone.
  const Case cases[] = {
      {8, 3, 5, 1, 35}, {8, 0, 5, 1, 35}, {10, 5, 5, 1, 35}, {11, 6, 5, 2, 62}, {3, 0, 3, 1, 35}, {0, 0, 0, 0, 8},
  };
  for (const Case& c : cases) {
    CAPTURE(c.total);
    CAPTURE(c.items);
    Tree tree;
    // The count shown is held to the total, because more than the total is unexpected.
    tree.ShowLaunchbar(c.total, c.total < 3 ? c.total : 3);
    LaunchGridLayout* grid = tree.manager.launch_grid();
    // Replaces the count that ShowLaunchbar worked out. This matters in the second case, where it
    // would be 3 and not 0.
    grid->set_item_count(c.items);
    grid->Relayout();
    CHECK(grid->Columns() == c.columns);
    CHECK(grid->Rows() == c.rows);
    RECT rect = grid->GetRect();
    CHECK(rect.top == 28);
    CHECK(rect.bottom - rect.top == c.height);
    CHECK(Text(grid->CellRect(-1)) == "0,0,0,0");
    if (c.columns == 0) {
      // With no columns each index has to give an empty rect, as there is no number of columns to
      // divide it by.
      for (int32_t index : {0, 1, 5}) CHECK(Text(grid->CellRect(index)) == "0,0,0,0");
    }
  }
}

TEST_CASE("grid cell 5 of 5 columns is the grid's first cell, the ones before are the launch bar") {
  LayoutDevice device;
  Tree tree;
  tree.ShowLaunchbar(11, 3);
  LaunchGridLayout* grid = tree.manager.launch_grid();
  REQUIRE(grid->Columns() == 5);
  // The grid has the left and right of the bar and starts at the row's bottom. Six items make two
  // rows, so it ends at 28 + 62 = 90.
  CHECK(Text(grid->GetRect()) == "111,28,240,90");
  struct Case {
    int32_t index;
    const char* rect;
  };
  // The index counts the bar's cells first, so the grid's row is index / 5 - 1 and its column
  // index % 5. Index 10 is column 0 of row 1, with its top at 2 + 27 = 29. Indexes 0 to 4 fall on
  // row -1, which puts their top at -25, above the grid.
  const Case cases[] = {
      {5, "3,2,35,28"}, {6, "38,2,70,28"}, {10, "3,29,35,55"}, {0, "3,-25,35,1"}, {4, "143,-25,175,1"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.index);
    CHECK(Text(grid->CellRect(c.index)) == c.rect);
  }
}

TEST_CASE("a short single balloon line sits at the row's end, under the grid the balloon takes its width") {
  LayoutDevice device;
  struct Case {
    const char* name;
    bool below_grid;
    int32_t lines;
    int32_t widest;
    const char* rect;
    const char* body;
    const char* text;
  };
  // The text has 220 pixels of room, and 0.8 of that is 176. One line of 175 keeps its own width,
  // 175 + 10 = 185, so the balloon starts at 55; at 176, or with two lines, it takes the full span
  // from 10. The 5 pixels between the rect's top and the body's are the stem's gap, which is
  // missing under the grid.
  const Case cases[] = {
      {"short line", false, 1, 50, "180,28,240,58", "180,33,240,58", "5,5,55,20"},
      {"line just under 0.8 of the room", false, 1, 175, "55,28,240,58", "55,33,240,58", "5,5,180,20"},
      {"line of 0.8 of the room", false, 1, 176, "10,28,240,58", "10,33,240,58", "5,5,225,20"},
      {"two short lines", false, 2, 50, "10,28,240,73", "10,33,240,73", "5,5,225,35"},
      {"short line under the grid", true, 1, 50, "111,63,240,88", "111,63,240,88", "5,5,124,20"},
      {"two lines under the grid", true, 2, 50, "111,63,240,103", "111,63,240,103", "5,5,124,35"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    Tree tree;
    tree.ShowLaunchbar(8, 3);
    LaunchbarBalloonLayout* balloon = tree.manager.balloon();
    // The side and the lines are set before the balloon is placed, since placing it computes the
    // rect from them.
    balloon->set_below_grid(c.below_grid);
    balloon->SetLines(c.lines, c.widest, 15);
    if (c.below_grid) {
      balloon->PlaceBelowGrid();
    } else {
      balloon->PlaceBelowSearchArea();
    }
    CHECK(Text(balloon->GetRect()) == c.rect);
    CHECK(Text(balloon->GetBodyRect()) == c.body);
    CHECK(Text(balloon->GetTextRect()) == c.text);
  }
}

TEST_CASE("the balloon under the grid follows the grid as it grows") {
  LayoutDevice device;
  Tree tree;
  tree.ShowLaunchbar(8, 3);
  LaunchbarBalloonLayout* balloon = tree.manager.balloon();
  balloon->set_below_grid(true);
  balloon->SetLines(1, 50, 15);
  balloon->PlaceBelowGrid();
  tree.manager.launch_grid()->set_item_count(6);
  // The balloon is not placed again by the test. The grid's notice has to move it: a second row
  // takes the grid's bottom from 63 to 90, and the balloon keeps its height of 25.
  tree.manager.launch_grid()->Relayout();
  CHECK(Text(tree.manager.launch_grid()->GetRect()) == "111,28,240,90");
  CHECK(Text(balloon->GetRect()) == "111,90,240,115");
}

TEST_CASE("moving the search row moves the suggestion box, the location line and the balloon") {
  LayoutDevice device;
  Tree tree;
  LaunchbarBalloonLayout* balloon = tree.manager.balloon();
  balloon->SetLines(1, 50, 15);
  balloon->PlaceBelowSearchArea();
  tree.manager.search_area()->SetRect(RECT{0, 10, 240, 0});
  CHECK(Text(tree.manager.search_area()->GetRect()) == "0,10,240,38");
  // The box starts at the field's bottom, 10 + 25 = 35, not at the row's bottom, so it overlaps
  // the row by 3 pixels.
  CHECK(Text(tree.manager.suggestion_box()->GetRect()) == "0,35,240,38");
  CHECK(Text(tree.manager.location_line()->GetRect()) == "0,38,240,51");
  CHECK(Text(balloon->GetRect()) == "180,38,240,68");
  // The bar is not shown, so its span is empty at the row's end and the grid has no width, but it
  // still follows the row down.
  CHECK(Text(tree.manager.launch_grid()->GetRect()) == "240,38,240,46");
}

TEST_CASE("a move leaves the nodes that follow their size clean, the balloon and the location line go dirty") {
  LayoutDevice device;
  struct Case {
    const char* name;
    void (*change)(LayoutManager*);
    // search area, launch bar, grid, balloon, suggestion box, settings,
    // location line; the launch bar, which hears the search area always,
    // lays the search area out again at once
    bool dirty[7];
  };
  // In the first case the row moves but keeps its size, so nodes that follow only its size stay
  // clean. In the second the bar's left edge goes from 111 to 146, which changes the width of the
  // bar and the grid. In the third the location line stays clean because it is not below the
  // suggestions.
  const Case cases[] = {
      {"the row moves down",
       [](LayoutManager* m) { m->search_area()->SetRect(RECT{0, 10, 240, 0}); },
       {false, false, false, true, false, false, true}},
      {"the bar loses a cell",
       [](LayoutManager* m) { m->launchbar()->SetAppCount(2); },
       {false, true, true, false, false, false, false}},
      {"the suggestions grow",
       [](LayoutManager* m) {
         m->suggestion_box()->set_content_height(40);
         m->suggestion_box()->Relayout();
       },
       {false, false, false, false, true, false, false}},
  };
  for (const Case& c : cases) {
    std::string name = c.name;
    CAPTURE(name);
    Tree tree;
    tree.ShowLaunchbar(8, 3);
    LayoutManager* m = &tree.manager;
    m->balloon()->SetLines(1, 50, 15);
    m->balloon()->PlaceBelowSearchArea();
    // The order has to match the columns of the dirty table, because the loop below pairs them by
    // index.
    LayoutNode* nodes[] = {m->search_area(),    m->launchbar(), m->launch_grid(),  m->balloon(),
                           m->suggestion_box(), m->settings(),  m->location_line()};
    // Clearing every flag first leaves only what the change itself sets. The order does not
    // matter, since clearing tells no child.
    for (LayoutNode* node : nodes) node->SetDirty(false);
    c.change(m);
    for (int i = 0; i < 7; ++i) {
      CAPTURE(i);
      CHECK(nodes[i]->IsDirty() == c.dirty[i]);
    }
  }
}

TEST_CASE("the suggestion box and its rows under the search field") {
  LayoutDevice device;
  Tree tree;
  SuggestionBoxLayout* box = tree.manager.suggestion_box();
  // Even without content the box is 3 high. A content height of 100 makes it 103, which puts the
  // bottom at 25 + 103 = 128.
  CHECK(Text(box->GetRect()) == "0,25,240,28");
  box->set_content_height(100);
  box->Relayout();
  CHECK(Text(box->GetRect()) == "0,25,240,128");
  CHECK(Text(box->RowRect(10, 20)) == "21,10,219,30");
  CHECK(Text(box->RowInnerRect(10, 20)) == "24,11,216,29");
  // The icon is 13 high in a row of 20. Of the 7 pixels left over, 3 go above it, so it starts at
  // 10 + 3 = 13.
  CHECK(Text(box->RowIconRect(10, 20)) == "24,13,33,26");

  // A change of the work area or of the font places it again.
  box->set_content_height(50);
  tree.watcher.Change(RECT{0, 26, 240, 200});
  CHECK(Text(box->GetRect()) == "0,25,240,78");
  box->set_content_height(60);
  tree.font.SetSize(13);
  CHECK(Text(box->GetRect()) == "0,25,240,88");
}

TEST_CASE("the location line sits under the search row or under the suggestions") {
  LayoutDevice device;
  Tree tree;
  LocationLineLayout* line = tree.manager.location_line();
  SuggestionBoxLayout* box = tree.manager.suggestion_box();
  CHECK(Text(line->GetRect()) == "0,28,240,41");
  CHECK(Text(line->IconRect()) == "10,2,18,10");
  CHECK(Text(line->TextRect()) == "20,1,240,12");
  box->set_content_height(100);
  box->Relayout();
  // While the flag is off the line ignores the box's growth and stays under the row.
  CHECK(Text(line->GetRect()) == "0,28,240,41");
  line->set_below_suggestions(true);
  line->Relayout();
  CHECK(Text(line->GetRect()) == "0,128,240,141");
  box->set_content_height(50);
  box->Relayout();
  // Once below the suggestions the line follows the box by its notices, with no Relayout from the
  // test: 25 + 53 = 78.
  CHECK(Text(line->GetRect()) == "0,78,240,91");
}

TEST_CASE("the settings screen's nine rows between the menu bars") {
  LayoutDevice device;
  Tree tree;
  SettingsLayout* settings = tree.manager.settings();
  settings->SetLastBlockSize(100, 40);
  // The last block's size goes into the rows at the next layout; setting the node dirty makes the
  // next GetRowRect do one.
  settings->SetDirty(true);
  CHECK(Text(settings->GetRect()) == "0,20,240,300");
  // The indexes do not run strictly from top to bottom: row 2, at 67 to 82, lies inside row 4, at
  // 65 to 84. Row 5 is one pixel high and spans the screen. The last row has the size set above,
  // so 3,142 plus 100 by 40 ends at 103,182.
  const char* const rows[SettingsLayout::kRowCount] = {
      "3,3,237,21",  "3,24,237,44", "6,67,234,82",   "3,47,237,62",   "3,65,237,84",
      "0,90,240,91", "3,96,237,116", "3,119,237,139", "3,142,103,182",
  };
  for (int i = 0; i < SettingsLayout::kRowCount; ++i) {
    CAPTURE(i);
    CHECK(Text(settings->GetRowRect(i)) == rows[i]);
  }
}

TEST_CASE("the settings rows follow the font they are given and tell the screen") {
  LayoutDevice device;
  Tree tree;
  SettingsLayout* settings = tree.manager.settings();
  RecordingChild screen;
  settings->AddChild(&screen, kNotifyAlways);
  CHECK(Text(settings->GetRowRect(3)) == "3,47,237,62");
  // Drops the notice from AddChild, so that the one counted next is the font's.
  screen.heard.clear();
  tree.font.SetSize(13);
  CHECK(screen.heard.size() == 1);
  // Row 3 is one text line high: 15 at size 12 and 16 at size 13, so its bottom goes from 62 to
  // 63.
  CHECK(Text(settings->GetRowRect(3)) == "3,47,237,63");

  // Moved to a font of its own, it no longer hears the default one.
  WinmFont own;
  own.SetSize(10);
  settings->SetFont(&own);
  CHECK(Text(settings->GetRowRect(3)) == "3,47,237,60");
  screen.heard.clear();
  tree.font.SetSize(20);
  CHECK(screen.heard.empty());
  own.SetSize(12);
  CHECK(screen.heard.size() == 1);
  CHECK(Text(settings->GetRowRect(3)) == "3,47,237,62");
  // The node goes back to the tree's font because own was made after the tree and is destroyed
  // before it; the node must not be left listening to a font that is gone. This also sets the node
  // dirty and so tells the screen, which is why the screen is taken out only afterwards.
  settings->SetFont(&tree.font);
  settings->RemoveChild(&screen);
}

TEST_CASE("with an ar- locale every rect is mirrored, with any other none") {
  LayoutDevice device;
  // Each rect and the frame it is mirrored in.
  struct Probe {
    const char* name;
    RECT (*rect)(LayoutManager*);
    RECT (*frame)(LayoutManager*);
  };
  auto row = [](LayoutManager* m) { return m->search_area()->GetRect(); };
  auto bar = [](LayoutManager* m) { return m->launchbar()->GetRect(); };
  auto grid = [](LayoutManager* m) { return m->launch_grid()->GetRect(); };
  // The icon and the text are in the line's own coordinates, so the frame is moved to 0,0 and only
  // keeps the line's size.
  auto line = [](LayoutManager* m) {
    RECT r = m->location_line()->GetRect();
    return RECT{0, 0, r.right - r.left, r.bottom - r.top};
  };
  const Probe probes[] = {
      {"logo", [](LayoutManager* m) { return m->search_area()->GetLogoRect(); }, row},
      {"field", [](LayoutManager* m) { return m->search_area()->GetFieldRect(); }, row},
      {"search button", [](LayoutManager* m) { return m->search_area()->GetSearchButtonRect(); }, row},
      {"text line", [](LayoutManager* m) { return m->search_area()->GetTextLineRect(); }, row},
      {"text area", [](LayoutManager* m) { return m->search_area()->GetTextAreaRect(); }, row},
      {"launch bar", [](LayoutManager* m) { return m->search_area()->GetLaunchbarRect(); }, row},
      {"cell 0", [](LayoutManager* m) { return m->launchbar()->CellRect(0); }, bar},
      {"cell 2", [](LayoutManager* m) { return m->launchbar()->CellRect(2); }, bar},
      {"more button", [](LayoutManager* m) { return m->launchbar()->MoreButtonRect(); }, bar},
      {"grid cell 5", [](LayoutManager* m) { return m->launch_grid()->CellRect(5); }, grid},
      {"grid cell 6", [](LayoutManager* m) { return m->launch_grid()->CellRect(6); }, grid},
      {"balloon", [](LayoutManager* m) { return m->balloon()->GetRect(); }, row},
      {"location icon", [](LayoutManager* m) { return m->location_line()->IconRect(); }, line},
      {"location text", [](LayoutManager* m) { return m->location_line()->TextRect(); }, line},
  };
  // Both directions go through the same steps, so any difference between their rects comes from
  // the direction alone.
  auto build = [](Tree* tree) {
    tree->ShowLaunchbar(8, 3);
    tree->manager.balloon()->SetLines(1, 50, 15);
    tree->manager.balloon()->PlaceBelowSearchArea();
  };
  Tree plain("en-US");
  build(&plain);
  Tree mirrored("ar-SA");
  build(&mirrored);
  CHECK(Text(plain.manager.launchbar()->GetRect()) == "111,0,240,28");
  CHECK(Text(mirrored.manager.launchbar()->GetRect()) == "0,0,129,28");
  CHECK(Text(mirrored.manager.launch_grid()->GetRect()) == "0,28,129,63");
  for (const Probe& p : probes) {
    CAPTURE(p.name);
    RECT expected = p.rect(&plain.manager);
    // The frame comes from the mirrored tree. There the bar and the grid start at 0, which matches
    // the cells' own coordinates: cell 0 at 6 to 38 in a bar of 129 becomes 91 to 123. The plain
    // tree's bar starts at 111 and would shift the result.
    LayoutNode::MirrorRect(&expected, p.frame(&mirrored.manager));
    CHECK(Text(p.rect(&mirrored.manager)) == Text(expected));
    // A mirror image that equals the original would prove nothing.
    CHECK(Text(p.rect(&plain.manager)) != Text(expected));
  }
  for (const char* code : {"he-IL", "fr-FR", "ar", ""}) {
    CAPTURE(code);
    Tree other(code);
    build(&other);
    for (const Probe& p : probes) {
      CAPTURE(p.name);
      CHECK(Text(p.rect(&other.manager)) == Text(p.rect(&plain.manager)));
    }
  }
}

TEST_CASE("right to left, each rect lies where its reference puts it on 240 x 320") {
  LayoutDevice device;
  Tree tree("ar-SA");
  tree.ShowLaunchbar(8, 3);
  LaunchbarBalloonLayout* balloon = tree.manager.balloon();
  balloon->SetLines(1, 50, 15);
  balloon->PlaceBelowSearchArea();
  SearchAreaLayout* area = tree.manager.search_area();
  LaunchbarLayout* bar = tree.manager.launchbar();
  LocationLineLayout* line = tree.manager.location_line();
  struct Case {
    const char* name;
    RECT rect;
    const char* expected;
  };
  // The row's rects inside the row, the cells inside the bar's and the
  // grid's own rects, the balloon inside the row, the location line's inside
  // the line.
  const Case cases[] = {
      {"launch bar", area->GetLaunchbarRect(), "0,0,129,28"},
      {"field", area->GetFieldRect(), "133,3,236,25"},
      {"search button", area->GetSearchButtonRect(), "133,3,133,25"},
      {"logo", area->GetLogoRect(), "221,6,231,22"},
      {"text line", area->GetTextLineRect(), "139,6,216,21"},
      {"text area", area->GetTextAreaRect(), "131,3,216,25"},
      {"cell 0", bar->CellRect(0), "91,1,123,27"},
      {"more button", bar->MoreButtonRect(), "6,2,21,26"},
      {"grid", tree.manager.launch_grid()->GetRect(), "0,28,129,63"},
      {"grid cell 5", tree.manager.launch_grid()->CellRect(5), "94,2,126,28"},
      {"balloon", balloon->GetRect(), "0,28,60,58"},
      {"location icon", line->IconRect(), "222,2,230,10"},
      {"location text", line->TextRect(), "0,1,220,12"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    CHECK(Text(c.rect) == c.expected);
  }
}

TEST_CASE("the nodes leave the font and the work area when the manager goes") {
  LayoutDevice device;
  // The three stand outside the block because the manager owns none of them and its nodes need
  // them until they are destroyed.
  WinmFont font;
  FakeWorkAreaWatcher watcher(RECT{0, 26, 240, 240});
  TextDirection direction(GString::FromUtf8("en-US"));
  {
    LayoutManager manager(&font, &watcher, &direction);
    // The two listeners are the suggestion box and the settings screen; the other nodes do not
    // follow the work area.
    CHECK(watcher.listener_count() == 2);
  }
  CHECK(watcher.listener_count() == 0);
  // Would reach a deleted node if one were still listed.
  font.SetSize(18);
  watcher.Change(RECT{0, 0, 240, 320});
  CHECK(font.GetSize() == 18);
}

TEST_CASE("the grid and the suggestion box take notices from the search area only") {
  using Poke = void (*)(LayoutManager*);
  // Each poke passes a real node of the same tree that is not the search area, so it is the
  // sender's identity that has to be refused, not a null.
  const Poke pokes[] = {
      [](LayoutManager* m) { m->launch_grid()->OnParentRectChanged(m->launchbar(), RECT{}, RECT{}); },
      [](LayoutManager* m) { m->suggestion_box()->OnParentRectChanged(m->launch_grid(), RECT{}, RECT{}); },
  };
  for (Poke poke : pokes) {
    std::string text = ExpectFatal([poke] {
      // The whole tree is built inside the function that ends fatally, so nothing outside it holds
      // a half-finished layout.
      InitLayoutMetrics();
      WinmFont font;
      FakeWorkAreaWatcher watcher(RECT{0, 26, 240, 240});
      TextDirection direction(GString::FromUtf8("en-US"));
      LayoutManager manager(&font, &watcher, &direction);
      poke(&manager);
    });
    CHECK(text.find("layoutmanager.cc:") != std::string::npos);
  }
}
