// The layout of the pop-up UI: a small tree of nodes that compute every
// rectangle of the search row, the launch bar and its grid and balloon, the
// suggestion box, the location line and the settings screen from the screen,
// the font and a few fixed metrics. A node recomputes lazily and tells the
// nodes that depend on it when its own rectangle changes.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"
#include "common/base/public/scopedptr.h"
#include "vusk/winm/common/winmfont.h"
#include "vusk/winm/common/winmwidget.h"
#include "vusk/winm/common/workareawatcher.h"
#include "windows.h"

// The sizes every node shares, in their small-screen or large-screen form.
struct LayoutMetrics {
  bool small_screen;
  int16_t field_inset;
  int32_t icon_cell_width;
  int32_t icon_cell_height;
  int32_t more_button_width;
  int32_t balloon_left_margin;
  int32_t launchbar_leading_margin;
  int32_t balloon_inset;
  int32_t balloon_stem_height;
  int32_t suggestion_row_inset;
  int32_t suggestion_box_bottom_gap;

  // small on a small screen, else large.
  int32_t Pick(int32_t small, int32_t large) const { return small_screen ? small : large; }
};

// Sets the process-wide metrics from the device's screen; the program calls
// it once at start.
void InitLayoutMetrics();
// The process-wide metrics; taken from the screen on first use when
// InitLayoutMetrics was not called.
const LayoutMetrics& GetLayoutMetrics();

// Whether the UI runs right to left: true when the UI locale code starts
// with "ar-".
class TextDirection {
 public:
  explicit TextDirection(const GString& ui_locale_code);
  bool IsRightToLeft() const { return right_to_left_; }

 private:
  bool right_to_left_;
};

// When a child hears of its parent's rectangle.
enum LayoutNotification : int32_t {
  kNotifyOnResize = 0,
  kNotifyOnMove = 1,
  kNotifyOnMoveOrResize = 2,
  // Also when nothing changed, and when the parent is set dirty.
  kNotifyAlways = 3,
};

class LayoutNode;

// A node's dependant.
class LayoutListener {
 public:
  virtual void OnParentRectChanged(LayoutNode* node, const RECT& old_rect, const RECT& new_rect) = 0;
  virtual ~LayoutListener();
};

class LayoutNode {
 public:
  // The direction is not owned; without one the node runs left to right.
  // Dirty, with an empty rect.
  explicit LayoutNode(const TextDirection* direction);
  LayoutNode(const LayoutNode&) = delete;
  LayoutNode& operator=(const LayoutNode&) = delete;

  // Stores the rect, runs OnRectChanged when it differs from the old one,
  // then tells the children whose kind matches the change.
  virtual void SetRect(const RECT& rect);
  // The child (not owned) hears at once, with the empty rect as the old one.
  virtual void AddChild(LayoutListener* child, LayoutNotification kind);
  // Removes the child's first entry; nothing when it is no child.
  virtual void RemoveChild(LayoutListener* child);
  // Setting it tells the kNotifyAlways children.
  virtual void SetDirty(bool dirty);
  virtual bool IsDirty() const { return dirty_; }
  virtual RECT GetRect() const { return rect_; }
  virtual ~LayoutNode();

  // Mirrors rect inside reference: the left edge goes as far from the
  // reference's right as the right edge was from its left. Fatal when rect
  // is null.
  static void MirrorRect(RECT* rect, const RECT& reference);

 protected:
  virtual void OnRectChanged(const RECT& rect) = 0;
  void NotifyChildren(const RECT& old_rect);
  // MirrorRect, when the UI runs right to left.
  void MirrorIfRightToLeft(RECT* rect, const RECT& reference) const;
  // Marks the rectangles stale without telling the children: for
  // OnRectChanged, which SetRect follows with the notice.
  void MarkDirty() { dirty_ = true; }
  // The stored rect (a node may answer GetRect from elsewhere).
  const RECT& stored_rect() const { return rect_; }
  const ScreenSizeOverride& screen_size() const { return screen_size_; }

 private:
  // The device's screen in the application.
  ScreenSizeOverride screen_size_;
  bool dirty_ = true;
  const TextDirection* direction_;
  RECT rect_{};
  GVector<LayoutListener*> children_;
  GVector<int32_t> kinds_;
};

// The search row: the field, the logo inside it, the search button, the
// line the text sits on, the text's area and the launch bar at the row's end.
// Its height follows the font.
class SearchAreaLayout : public LayoutNode, public FontListener {
 public:
  // Listens to the font (not owned).
  SearchAreaLayout(Font* font, const TextDirection* direction);
  ~SearchAreaLayout() override;

  // Keeps left, top and right; the bottom follows PreferredHeight.
  void SetRect(const RECT& rect) override;
  void OnFontChanged() override;
  int32_t PreferredHeight() const;

  RECT GetLogoRect();
  RECT GetFieldRect();
  RECT GetSearchButtonRect();
  RECT GetTextLineRect();
  RECT GetTextAreaRect();
  RECT GetLaunchbarRect();

  // Set by the location box while it shows its row below the search row.
  bool location_line_shown() const { return location_line_shown_; }
  void set_location_line_shown(bool shown) { location_line_shown_ = shown; }
  // The launch bar's part of the row counts only while it is shown; the
  // caller sets the node dirty after changing either.
  bool launchbar_shown() const { return launchbar_shown_; }
  void set_launchbar_shown(bool shown) { launchbar_shown_ = shown; }
  int32_t launchbar_width() const { return launchbar_width_; }
  void set_launchbar_width(int32_t width) { launchbar_width_ = width; }

 protected:
  void OnRectChanged(const RECT& rect) override;

 private:
  void Layout();

  Font* font_;
  RECT logo_{};
  RECT field_{};
  RECT search_button_{};
  RECT text_line_{};
  RECT text_area_{};
  RECT launchbar_{};
  bool location_line_shown_ = false;
  bool launchbar_shown_ = false;
  int32_t launchbar_width_ = 0;
};

// The launch bar's icon cells and its "more" button, at the end of the
// search row. The launch bar sets the total and the frozen flag, and
// re-applies a pending count when it clears the flag.
class LaunchbarLayout : public LayoutNode, public LayoutListener {
 public:
  // rect: the search area's launch-bar rect.
  LaunchbarLayout(SearchAreaLayout* search_area, const RECT& rect, const TextDirection* direction);

  // The search area's launch-bar rect.
  RECT GetRect() const override;
  void OnParentRectChanged(LayoutNode* node, const RECT& old_rect, const RECT& new_rect) override;

  // How many cells fit into the fraction of the screen's smaller side.
  int32_t Columns(double fraction) const;
  int32_t columns_at_half() const { return columns_at_half_; }
  int32_t columns_at_four_fifths() const { return columns_at_four_fifths_; }
  RECT CellRect(int32_t index) const;
  RECT MoreButtonRect() const;
  // The width of the bar with apps cells and the more button.
  int32_t WidthFor(int32_t apps) const;
  // Shows apps cells, widening the search area's launch bar; while frozen
  // only remembers the count as pending.
  void SetAppCount(int32_t apps);

  int32_t apps_shown() const { return apps_shown_; }
  int32_t total_apps() const { return total_apps_; }
  void set_total_apps(int32_t total) { total_apps_ = total; }
  bool frozen() const { return frozen_; }
  void set_frozen(bool frozen) { frozen_ = frozen; }
  // -1 when none waits.
  int32_t pending_app_count() const { return pending_app_count_; }

 protected:
  void OnRectChanged(const RECT& rect) override;

 private:
  SearchAreaLayout* search_area_;
  int32_t columns_at_half_;
  int32_t columns_at_four_fifths_;
  int32_t apps_shown_ = -1;
  int32_t total_apps_ = 0;
  bool frozen_ = false;
  int32_t pending_app_count_ = -1;
  RECT last_rect_{};
};

// The expanded launch grid under the search row, below the launch bar's
// span. Its first row of items is the launch bar itself.
class LaunchGridLayout : public LayoutNode, public LayoutListener, public FontListener {
 public:
  LaunchGridLayout(Font* font, SearchAreaLayout* search_area, LaunchbarLayout* launchbar,
                   const TextDirection* direction);
  ~LaunchGridLayout() override;

  // Only the search area may notify it (fatal otherwise).
  void OnParentRectChanged(LayoutNode* node, const RECT& old_rect, const RECT& new_rect) override;
  void OnFontChanged() override;
  void Relayout();
  // min(total apps, the launch bar's columns at 0.8); 0 without apps.
  int32_t Columns() const;
  // 0 without columns; one row even for no items.
  int32_t Rows() const;
  // Empty for a negative index and without columns; index Columns() is the
  // grid's first cell.
  RECT CellRect(int32_t index) const;

  int32_t item_count() const { return item_count_; }
  void set_item_count(int32_t count) { item_count_ = count; }

 protected:
  void OnRectChanged(const RECT& rect) override;

 private:
  Font* font_;
  SearchAreaLayout* search_area_;
  LaunchbarLayout* launchbar_;
  int32_t item_count_ = 0;
  RECT last_rect_{};
};

// The balloon that names the selected launch-bar item, under the search row
// (with a stem) or under the open grid. The balloon sets the lines after
// wrapping its text, then places itself.
class LaunchbarBalloonLayout : public LayoutNode, public LayoutListener, public FontListener {
 public:
  LaunchbarBalloonLayout(Font* font, SearchAreaLayout* search_area, LaunchGridLayout* grid,
                         const TextDirection* direction);
  ~LaunchbarBalloonLayout() override;

  void OnParentRectChanged(LayoutNode* node, const RECT& old_rect, const RECT& new_rect) override;
  void OnFontChanged() override;
  void PlaceBelowSearchArea();
  void PlaceBelowGrid();
  // The rect without the stem's gap.
  RECT GetBodyRect();
  // In the body's coordinates.
  RECT GetTextRect();

  bool below_grid() const { return below_grid_; }
  void set_below_grid(bool below) { below_grid_ = below; }
  void SetLines(int32_t count, int32_t widest_width, int32_t line_height);

 protected:
  void OnRectChanged(const RECT& rect) override;

 private:
  void Place();
  void Layout();

  Font* font_;
  SearchAreaLayout* search_area_;
  LaunchGridLayout* grid_;
  bool below_grid_ = false;
  int32_t line_count_ = 0;
  int32_t widest_line_width_ = 0;
  int32_t line_height_ = 0;
  RECT body_{};
  RECT text_{};
};

// The suggestion box under the search field and its rows.
class SuggestionBoxLayout : public LayoutNode, public LayoutListener, public FontListener, public WorkAreaListener {
 public:
  // Listens to the font and the watcher (neither owned).
  SuggestionBoxLayout(SearchAreaLayout* search_area, Font* font, WorkAreaWatcher* watcher,
                      const TextDirection* direction);
  ~SuggestionBoxLayout() override;

  // Only the search area may notify it (fatal otherwise).
  void OnParentRectChanged(LayoutNode* node, const RECT& old_rect, const RECT& new_rect) override;
  void OnFontChanged() override;
  void OnWorkAreaChanged(const RECT& rect) override;
  void Relayout();
  // The height left for the box under the search row.
  int32_t MaxHeight();
  RECT RowRect(int32_t top, int32_t height);
  RECT RowInnerRect(int32_t top, int32_t height);
  RECT RowIconRect(int32_t top, int32_t height);

  // Set by the suggestion box from its rows; it relays out afterwards.
  int32_t content_height() const { return content_height_; }
  void set_content_height(int32_t height) { content_height_ = height; }

 protected:
  void OnRectChanged(const RECT& rect) override;

 private:
  Font* font_;
  WorkAreaWatcher* watcher_;
  SearchAreaLayout* search_area_;
  RECT last_rect_{};
  int32_t content_height_ = 0;
};

// The settings screen between the menu bars: nine rows stacked from the top.
class SettingsLayout : public LayoutNode, public FontListener, public WorkAreaListener {
 public:
  static constexpr int kRowCount = 9;

  // Listens to the font and the watcher (neither owned) and places itself.
  SettingsLayout(Font* font, WorkAreaWatcher* watcher, const TextDirection* direction);
  ~SettingsLayout() override;

  void FitWorkArea();
  void OnFontChanged() override;
  void OnWorkAreaChanged(const RECT& rect) override;
  // Listens to font instead of the old font, and sets the node dirty.
  void SetFont(Font* font);
  // index 0 to kRowCount - 1, in the order the settings screen reads them.
  RECT GetRowRect(int index);
  // The size of the last row's block, set by the settings screen.
  void SetLastBlockSize(int32_t width, int32_t height);

 protected:
  void OnRectChanged(const RECT& rect) override;

 private:
  void Layout();

  Font* font_;
  WorkAreaWatcher* watcher_;
  RECT rows_[kRowCount] = {};
  int32_t last_block_width_ = 0;
  int32_t last_block_height_ = 0;
};

// The location line under the search row, or under the suggestions while
// they show.
class LocationLineLayout : public LayoutNode, public LayoutListener {
 public:
  LocationLineLayout(SearchAreaLayout* search_area, SuggestionBoxLayout* suggestion_box,
                     const TextDirection* direction);

  void OnParentRectChanged(LayoutNode* node, const RECT& old_rect, const RECT& new_rect) override;
  void Relayout();
  // In the line's own coordinates.
  RECT IconRect() const;
  RECT TextRect() const;

  // Set by the location box, which relays out afterwards.
  bool below_suggestions() const { return below_suggestions_; }
  void set_below_suggestions(bool below) { below_suggestions_ = below; }

 protected:
  void OnRectChanged(const RECT& rect) override;

 private:
  RECT UnmirroredIconRect() const;

  SearchAreaLayout* search_area_;
  SuggestionBoxLayout* suggestion_box_;
  bool below_suggestions_ = false;
};

// The layout tree of the pop-up UI. The UI window creates it with its
// windows and hands the nodes to the components.
class LayoutManager {
 public:
  // None of the three is owned.
  LayoutManager(Font* font, WorkAreaWatcher* watcher, const TextDirection* direction);
  // The nodes go in the reverse order of their making.
  ~LayoutManager();
  LayoutManager(const LayoutManager&) = delete;
  LayoutManager& operator=(const LayoutManager&) = delete;

  SearchAreaLayout* search_area() const { return search_area_.Get(); }
  LaunchbarLayout* launchbar() const { return launchbar_.Get(); }
  LaunchGridLayout* launch_grid() const { return launch_grid_.Get(); }
  LaunchbarBalloonLayout* balloon() const { return balloon_.Get(); }
  SuggestionBoxLayout* suggestion_box() const { return suggestion_box_.Get(); }
  SettingsLayout* settings() const { return settings_.Get(); }
  LocationLineLayout* location_line() const { return location_line_.Get(); }

 private:
  // Members are destroyed bottom up, which is the reverse order.
  ScopedPtr<SearchAreaLayout> search_area_;
  ScopedPtr<LaunchbarLayout> launchbar_;
  ScopedPtr<LaunchGridLayout> launch_grid_;
  ScopedPtr<LaunchbarBalloonLayout> balloon_;
  ScopedPtr<SuggestionBoxLayout> suggestion_box_;
  ScopedPtr<SettingsLayout> settings_;
  ScopedPtr<LocationLineLayout> location_line_;
};
