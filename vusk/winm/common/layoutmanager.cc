// The layout tree of the pop-up UI.
#include "vusk/winm/common/layoutmanager.h"

#include <algorithm>

#include "common/base/public/logging.h"
#include "common/base/winm/public/winmlib.h"

namespace {

// A font size arrives from the home screen's process and may be any number;
// no screen shows a larger font, and the formulas stay in range below it.
constexpr int32_t kLargestFontPixels = 32767;

// Each small-screen length is half of its counterpart. The layouts share these numbers, so a
// changed cell size moves the launch bar, its width, the column counts and the grid together.
LayoutMetrics MetricsFor(bool small) {
  LayoutMetrics m;
  m.small_screen = small;
  m.field_inset = static_cast<int16_t>(small ? 4 : 8);
  m.icon_cell_width = small ? 32 : 64;
  m.icon_cell_height = small ? 24 : 48;
  m.more_button_width = small ? 15 : 30;
  m.balloon_left_margin = small ? 10 : 20;
  m.launchbar_leading_margin = small ? 3 : 6;
  m.balloon_inset = small ? 5 : 10;
  m.balloon_stem_height = small ? 5 : 10;
  m.suggestion_row_inset = small ? 3 : 6;
  m.suggestion_box_bottom_gap = small ? 3 : 6;
  return m;
}

LayoutMetrics g_metrics;
// Tells filled metrics from default ones, so that the first reader triggers the measuring.
bool g_metrics_set = false;

// The rect moved to the origin: the frame of rects given in its own
// coordinates.
RECT Local(const RECT& r) { return RECT{0, 0, RectWidth(r), RectHeight(r)}; }

// The space between launch-bar and grid cells.
int32_t CellSpacing(const LayoutMetrics& m) { return m.Pick(3, 6); }

// Limits both ends, so a negative value stays negative but bounded. At the upper limit 160 * 32767
// + 320 is 5243040, well inside 32 bits.
int32_t Bounded(int32_t font_value) { return std::max(-kLargestFontPixels, std::min(font_value, kLargestFontPixels)); }
int32_t FontSize(const Font* font) { return Bounded(font->GetSize()); }
int32_t LineHeight(const Font* font) { return Bounded(font->GetLineHeight()); }

bool Hears(int32_t kind, bool resized, bool moved) {
  switch (kind) {
    case kNotifyAlways:
      return true;
    case kNotifyOnMoveOrResize:
      return resized || moved;
    case kNotifyOnResize:
      return resized;
    case kNotifyOnMove:
      return moved;
    // A kind that is not listed hears nothing.
    default:
      return false;
  }
}

}  // namespace

// Each call measures the screen again and replaces the shared values in place, so references
// already handed out show the new ones. Rects computed earlier stay as they are until their layout
// runs again.
void InitLayoutMetrics() {
  g_metrics = MetricsFor(IsSmallScreen(ScreenSizeOverride{}));
  g_metrics_set = true;
}

const LayoutMetrics& GetLayoutMetrics() {
  if (!g_metrics_set) InitLayoutMetrics();
  return g_metrics;
}

// The hyphen is part of the test: "ar-EG" counts as right to left, a bare "ar" does not.
TextDirection::TextDirection(const GString& ui_locale_code)
    : right_to_left_(ui_locale_code.StartsWith(GString::FromUtf8("ar-"))) {}

LayoutListener::~LayoutListener() = default;

LayoutNode::LayoutNode(const TextDirection* direction) : direction_(direction) {}

LayoutNode::~LayoutNode() = default;

// The node's own hook runs only when the rect really differs, and before the children hear, so a
// subclass can mark itself dirty before a child asks it for rects. The children are notified even
// for an equal rect, which reaches those registered with kNotifyAlways.
void LayoutNode::SetRect(const RECT& rect) {
  RECT old_rect = rect_;
  rect_ = rect;
  if (!EqualRect(&rect_, &old_rect)) {
    RECT current = rect_;
    OnRectChanged(current);
  }
  NotifyChildren(old_rect);
}

// The child hears at once, whatever its kind, with an empty old rect. It must therefore be fully
// built, along with everything its handler reads, before it is added.
void LayoutNode::AddChild(LayoutListener* child, LayoutNotification kind) {
  children_.Append(child);
  kinds_.Append(kind);
  RECT current = rect_;
  child->OnParentRectChanged(this, RECT{}, current);
}

void LayoutNode::RemoveChild(LayoutListener* child) {
  for (int i = 0; i < children_.count(); ++i) {
    if (children_[i] == child) {
      children_.Erase(children_.begin() + i, 1);
      // Both lists are cut at the same index, since a child and its kind are matched by position
      // alone.
      kinds_.Erase(kinds_.begin() + i, 1);
      return;
    }
  }
}

void LayoutNode::SetDirty(bool dirty) {
  dirty_ = dirty;
  // Old and new rect are the same here, so neither a move nor a resize is seen and only
  // kNotifyAlways children hear. Clearing the flag tells nobody.
  if (dirty) NotifyChildren(rect_);
}

void LayoutNode::NotifyChildren(const RECT& old_rect) {
  // SetDirty passes rect_ itself, and a child's handler may lead to another SetRect on this node.
  // The copies give all children of this round the same pair of rects.
  const RECT old_copy = old_rect;
  const RECT current = rect_;
  bool resized = !RectsSameSize(current, old_copy);
  bool moved = current.left != old_copy.left || current.top != old_copy.top;
  // By index: a child may leave the list while it hears.
  for (int i = 0; i < children_.count(); ++i) {
    if (Hears(kinds_[i], resized, moved)) children_[i]->OnParentRectChanged(this, old_copy, current);
  }
}

// Flips the rect inside the reference and keeps its width: in a reference from 0 to 240, a rect
// from 10 to 50 becomes 190 to 230. The new left waits in a local because the old left is still
// needed for the new right.
void LayoutNode::MirrorRect(RECT* rect, const RECT& reference) {
  KDASSERT(rect != nullptr);
  KDEXPECT(reference.left >= 0);
  KDEXPECT(reference.right >= reference.left);
  LONG left = reference.left + reference.right - rect->right;
  rect->right = reference.left + reference.right - rect->left;
  rect->left = left;
}

void LayoutNode::MirrorIfRightToLeft(RECT* rect, const RECT& reference) const {
  // Without a direction object the rect stays left to right.
  if (direction_ != nullptr && direction_->IsRightToLeft()) MirrorRect(rect, reference);
}

// SearchAreaLayout

SearchAreaLayout::SearchAreaLayout(Font* font, const TextDirection* direction) : LayoutNode(direction), font_(font) {
  // The destructor takes the listener off again, so the font has to outlive this layout.
  font_->AddListener(this);
}

SearchAreaLayout::~SearchAreaLayout() { font_->RemoveListener(this); }

// The caller's bottom is ignored; the height always follows from the font and the icon cell.
void SearchAreaLayout::SetRect(const RECT& rect) {
  RECT sized = rect;
  sized.bottom = sized.top + PreferredHeight();
  LayoutNode::SetRect(sized);
}

void SearchAreaLayout::OnFontChanged() {
  // The line height places the field's text even when the row keeps its
  // height.
  MarkDirty();
  // Passing the stored rect back in works out the bottom again for the new font and passes any
  // change on to the children.
  SetRect(stored_rect());
}

void SearchAreaLayout::OnRectChanged(const RECT&) { MarkDirty(); }

// The tallest of three needs wins. With a panel, font size 20, line height 24 and the second value
// of each Pick pair, they are 35, 56 and 42, so the row is 56 high. The line-based term is what
// keeps the height check in Layout true.
int32_t SearchAreaLayout::PreferredHeight() const {
  const LayoutMetrics& m = GetLayoutMetrics();
  int32_t size = FontSize(font_);
  int32_t text_based = HasSoftInputPanel() ? (160 * size + 320) / 100 : (130 * size + 260) / 100;
  int32_t icon_based = m.icon_cell_height + m.Pick(4, 8);
  int32_t line_based = LineHeight(font_) + 2 * m.Pick(3, 6) + 6;
  return std::max({text_based, icon_based, line_based});
}

// This getter and the ones below bring the rects up to date first; the stored fields may be stale
// until then.
RECT SearchAreaLayout::GetLogoRect() {
  Layout();
  return logo_;
}

RECT SearchAreaLayout::GetFieldRect() {
  Layout();
  return field_;
}

RECT SearchAreaLayout::GetSearchButtonRect() {
  Layout();
  return search_button_;
}

RECT SearchAreaLayout::GetTextLineRect() {
  Layout();
  return text_line_;
}

RECT SearchAreaLayout::GetTextAreaRect() {
  Layout();
  return text_area_;
}

RECT SearchAreaLayout::GetLaunchbarRect() {
  Layout();
  return launchbar_;
}

// Places everything left to right. With a panel, no launch bar, a 480 by 56 row, line height 24
// and the second Pick values, the field is {8, 6, 472, 50}, the button {412, 6, 472, 50}, the logo
// {18, 13, 37, 43} and the text line {47, 16, 400, 40}.
void SearchAreaLayout::Layout() {
  if (!IsDirty()) return;
  SetDirty(false);
  const LayoutMetrics& m = GetLayoutMetrics();
  const RECT row = stored_rect();
  const int32_t w = RectWidth(row);
  const int32_t h = RectHeight(row);
  const int32_t line_height = LineHeight(font_);
  const int32_t vp = m.Pick(3, 6);
  const int32_t g = m.Pick(5, 10);
  const int32_t c = m.Pick(5, 10);
  const int32_t d = m.Pick(3, 6);
  const int32_t f = m.field_inset;
  int32_t t = HasSoftInputPanel() ? m.Pick(30, 60) : 0;
  KDEXPECT(h >= line_height + 2 * vp + 6);

  int32_t lw = 0;
  if (launchbar_shown_) {
    lw = launchbar_width_;
    // A shown launch bar takes the search button's room, which leaves the button zero pixels wide.
    t = 0;
  }
  launchbar_ = RECT{w - lw, 0, w, h};
  KDEXPECT(h != 0);

  const int32_t fh = std::max(h - 2 * vp, line_height + 6);
  const int32_t field_top = (h - fh) / 2;
  field_ = RECT{f, field_top, w - f - lw, field_top + fh};
  search_button_ = RECT{field_.right - t, field_.top, field_.right, field_.bottom};

  int32_t ih = RectHeight(field_) - 2 * d;
  // Rounds the logo height down to a multiple of 2 below 30 and of 3 from there on: 29 becomes 28
  // and 32 becomes 30.
  ih -= ih % (ih < 30 ? 2 : 3);
  const int32_t logo_top = (PreferredHeight() - ih) / 2;
  logo_ = RECT{field_.left + c, logo_top, field_.left + c + ih * 65 / 100, logo_top + ih};

  const int32_t line_top = field_.top + (RectHeight(field_) - line_height) / 2;
  text_line_ = RECT{logo_.right + g, line_top, field_.right - vp - 2 * f - t + g, line_top + line_height};
  text_area_ = RECT{logo_.right + g, field_.top, field_.right + logo_.left + g - 3 * f, field_.bottom};

  // Mirroring has to come last, because the steps above build on the unmirrored edges of the field
  // and the logo.
  for (RECT* r : {&logo_, &field_, &search_button_, &text_line_, &text_area_, &launchbar_}) {
    MirrorIfRightToLeft(r, row);
  }
}

// LaunchbarLayout

LaunchbarLayout::LaunchbarLayout(SearchAreaLayout* search_area, const RECT& rect, const TextDirection* direction)
    : LayoutNode(direction), search_area_(search_area) {
  columns_at_half_ = Columns(0.5);
  columns_at_four_fifths_ = Columns(0.8);
  SetRect(rect);
}

// Asks the search area, which lays itself out if dirty, so this can be newer than the stored rect
// that the cells are computed from.
RECT LaunchbarLayout::GetRect() const { return search_area_->GetLaunchbarRect(); }

void LaunchbarLayout::OnParentRectChanged(LayoutNode*, const RECT&, const RECT&) {
  SetRect(search_area_->GetLaunchbarRect());
}

void LaunchbarLayout::OnRectChanged(const RECT& rect) {
  // A move alone leaves the layout clean. The last rect is stored either way, so the next
  // comparison is with the latest one.
  if (!RectsSameSize(rect, last_rect_)) MarkDirty();
  last_rect_ = rect;
}

// The shorter screen side is used, so turning the screen gives the same count. For a 480-pixel
// side with 64-pixel cells and 6-pixel gaps and margin, a half gives (240 - 6) / 70 = 3 columns
// and four fifths give (384 - 6) / 70 = 5.
int32_t LaunchbarLayout::Columns(double fraction) const {
  const LayoutMetrics& m = GetLayoutMetrics();
  double side = static_cast<double>(std::min(ScreenWidth(screen_size()), ScreenHeight(screen_size())));
  int32_t span = static_cast<int32_t>(side * fraction + 0.5);
  return (span - m.launchbar_leading_margin) / (m.icon_cell_width + CellSpacing(m));
}

RECT LaunchbarLayout::CellRect(int32_t index) const {
  const LayoutMetrics& m = GetLayoutMetrics();
  const RECT bar = stored_rect();
  const int32_t sp = CellSpacing(m);
  const int32_t frame = m.Pick(2, 4);
  // With a margin and gap of 6 and cells of 64, cell 0 starts at 12 and cell 1 at 82.
  int32_t left = m.launchbar_leading_margin + (index + 1) * sp + index * m.icon_cell_width;
  int32_t top = (RectHeight(bar) - m.icon_cell_height - frame) / 2;
  RECT cell{left, top, left + m.icon_cell_width, top + m.icon_cell_height + frame};
  MirrorIfRightToLeft(&cell, bar);
  return cell;
}

RECT LaunchbarLayout::MoreButtonRect() const {
  const LayoutMetrics& m = GetLayoutMetrics();
  const RECT bar = stored_rect();
  const int32_t n = apps_shown_;
  // For three apps with a gap of 6 and cells of 64 this is 4 * 6 + 3 * 64 = 216, exactly where the
  // third cell ends, because the leading margin there equals one gap.
  int32_t left = (n + 1) * CellSpacing(m) + n * m.icon_cell_width;
  int32_t top = (RectHeight(bar) - m.icon_cell_height) / 2;
  RECT button{left, top, left + m.more_button_width, top + m.icon_cell_height};
  MirrorIfRightToLeft(&button, bar);
  return button;
}

// Must stay in step with the cell and button positions: three apps at the larger metrics need 192
// + 30 + 6 + 30 = 258 pixels.
int32_t LaunchbarLayout::WidthFor(int32_t apps) const {
  const LayoutMetrics& m = GetLayoutMetrics();
  return apps * m.icon_cell_width + (apps + 2) * CellSpacing(m) + m.launchbar_leading_margin + m.more_button_width;
}

void LaunchbarLayout::SetAppCount(int32_t apps) {
  KDEXPECT(apps <= total_apps_);
  LogInfoIfEnabled("Num quicklaunch apps is %d (tot: %d)", apps, total_apps_);
  if (frozen_) {
    LogInfoIfEnabled("Not changing number of apps because the launcbhar UI is frozen.");
    // While frozen, the count is only remembered; -1 in this field means that none is waiting.
    pending_app_count_ = apps;
    return;
  }
  pending_app_count_ = -1;
  if (apps == apps_shown_) return;
  apps_shown_ = apps;
  // The width has to be set first: SetDirty notifies at once, and the launch bar then asks for its
  // rect, which is computed from this width. The row's own rect does not change here, so only
  // kNotifyAlways children hear of it.
  search_area_->set_launchbar_width(WidthFor(apps));
  search_area_->SetDirty(true);
}

// LaunchGridLayout

LaunchGridLayout::LaunchGridLayout(Font* font, SearchAreaLayout* search_area, LaunchbarLayout* launchbar,
                                   const TextDirection* direction)
    : LayoutNode(direction), font_(font), search_area_(search_area), launchbar_(launchbar) {
  font_->AddListener(this);
}

LaunchGridLayout::~LaunchGridLayout() { font_->RemoveListener(this); }

void LaunchGridLayout::OnParentRectChanged(LayoutNode* node, const RECT&, const RECT&) {
  KDASSERT(node == search_area_);
  Relayout();
}

void LaunchGridLayout::OnFontChanged() { SetDirty(true); }

void LaunchGridLayout::OnRectChanged(const RECT& rect) {
  if (!RectsSameSize(rect, last_rect_)) MarkDirty();
  last_rect_ = rect;
}

int32_t LaunchGridLayout::Columns() const {
  // Never more columns than apps, and never a negative number.
  return std::max(0, std::min(launchbar_->total_apps(), launchbar_->columns_at_four_fifths()));
}

int32_t LaunchGridLayout::Rows() const {
  int32_t cols = Columns();
  // Without apps there are no columns, and so no rows to divide into.
  if (cols == 0) return 0;
  // Rounds up: 7 items in 5 columns give 6 / 5 + 1 = 2 rows.
  return (item_count_ - 1) / cols + 1;
}

// Takes its sides from the launch bar and its top from the search row. Two rows at the larger
// metrics are 3 * 6 + 2 * 48 + 10 = 124 pixels high.
void LaunchGridLayout::Relayout() {
  const LayoutMetrics& m = GetLayoutMetrics();
  const RECT bar = launchbar_->GetRect();
  const int32_t top = search_area_->GetRect().bottom;
  const int32_t rows = Rows();
  SetRect(RECT{bar.left, top, bar.right,
               top + CellSpacing(m) * (rows + 1) + rows * m.icon_cell_height + m.Pick(5, 10)});
}

RECT LaunchGridLayout::CellRect(int32_t index) const {
  const int32_t cols = Columns();
  // Also keeps the division below from running with zero columns.
  if (index < 0 || cols == 0) return RECT{};
  const LayoutMetrics& m = GetLayoutMetrics();
  const RECT grid = stored_rect();
  const int32_t sp = CellSpacing(m);
  const int32_t col = index % cols;
  // The first row of items is the launch bar itself.
  const int32_t row = index / cols - 1;
  int32_t left = (col + 1) * sp + col * m.icon_cell_width + (launchbar_->GetRect().left - grid.left);
  // Items of the first row have row -1 and so land above the grid's top: at the larger metrics
  // their top is -50, while the next row starts at 4.
  int32_t top = (row + 1) * sp + row * m.icon_cell_height - m.Pick(1, 2);
  RECT cell{left, top, left + m.icon_cell_width, top + m.icon_cell_height + m.Pick(2, 4)};
  MirrorIfRightToLeft(&cell, grid);
  return cell;
}

// LaunchbarBalloonLayout

LaunchbarBalloonLayout::LaunchbarBalloonLayout(Font* font, SearchAreaLayout* search_area, LaunchGridLayout* grid,
                                               const TextDirection* direction)
    : LayoutNode(direction), font_(font), search_area_(search_area), grid_(grid) {
  font_->AddListener(this);
}

LaunchbarBalloonLayout::~LaunchbarBalloonLayout() { font_->RemoveListener(this); }

void LaunchbarBalloonLayout::OnParentRectChanged(LayoutNode*, const RECT&, const RECT&) { Place(); }

void LaunchbarBalloonLayout::OnFontChanged() { Place(); }

void LaunchbarBalloonLayout::OnRectChanged(const RECT&) { MarkDirty(); }

// Only stores the measurements; the balloon's rect takes them up at the next Place.
void LaunchbarBalloonLayout::SetLines(int32_t count, int32_t widest_width, int32_t line_height) {
  line_count_ = count;
  widest_line_width_ = widest_width;
  line_height_ = line_height;
}

void LaunchbarBalloonLayout::Place() {
  if (below_grid_) {
    PlaceBelowGrid();
  } else {
    PlaceBelowSearchArea();
  }
}

void LaunchbarBalloonLayout::PlaceBelowSearchArea() {
  const LayoutMetrics& m = GetLayoutMetrics();
  const RECT area = search_area_->GetRect();
  const int32_t inset = m.balloon_inset;
  RECT rect{m.balloon_left_margin, area.bottom, area.right,
            area.bottom + 2 * inset + line_count_ * line_height_ + m.balloon_stem_height};
  // A short single line sits under the row's end, beside the launch bar.
  double room = static_cast<double>(area.right - m.balloon_left_margin - 2 * inset);
  // With the row's right edge at 480, a left margin of 20 and an inset of 10, the room is 440, so
  // a line under 352 pixels is moved. One of 100 pixels puts the left edge at 360.
  if (line_count_ == 1 && static_cast<double>(widest_line_width_) < 0.8 * room) {
    rect.left = area.right - 2 * inset - widest_line_width_;
  }
  MirrorIfRightToLeft(&rect, area);
  SetRect(rect);
}

// No stem height is added here, which matches Layout: it lowers the body's top only when the
// balloon is not below the grid.
void LaunchbarBalloonLayout::PlaceBelowGrid() {
  const RECT grid = grid_->GetRect();
  SetRect(RECT{grid.left, grid.bottom, grid.right,
               grid.bottom + line_count_ * line_height_ + 2 * GetLayoutMetrics().balloon_inset});
}

RECT LaunchbarBalloonLayout::GetBodyRect() {
  Layout();
  return body_;
}

RECT LaunchbarBalloonLayout::GetTextRect() {
  Layout();
  return text_;
}

void LaunchbarBalloonLayout::Layout() {
  if (!IsDirty()) return;
  SetDirty(false);
  const LayoutMetrics& m = GetLayoutMetrics();
  const RECT rect = stored_rect();
  body_ = rect;
  if (!below_grid_) body_.top += m.balloon_stem_height;
  const int32_t inset = m.balloon_inset;
  // Counted from the body's own top left corner, whereas the body keeps the coordinates of the
  // whole rect.
  text_ = RECT{inset, inset, RectWidth(rect) - inset, RectHeight(body_) - inset};
}

// SuggestionBoxLayout

SuggestionBoxLayout::SuggestionBoxLayout(SearchAreaLayout* search_area, Font* font, WorkAreaWatcher* watcher,
                                         const TextDirection* direction)
    : LayoutNode(direction), font_(font), watcher_(watcher), search_area_(search_area) {
  font_->AddListener(this);
  watcher_->AddListener(this);
}

SuggestionBoxLayout::~SuggestionBoxLayout() {
  watcher_->RemoveListener(this);
  font_->RemoveListener(this);
}

void SuggestionBoxLayout::OnParentRectChanged(LayoutNode* node, const RECT&, const RECT&) {
  KDASSERT(node == search_area_);
  Relayout();
}

void SuggestionBoxLayout::OnFontChanged() { Relayout(); }

void SuggestionBoxLayout::OnWorkAreaChanged(const RECT&) { Relayout(); }

void SuggestionBoxLayout::OnRectChanged(const RECT& rect) {
  if (!RectsSameSize(rect, last_rect_)) MarkDirty();
  last_rect_ = rect;
}

void SuggestionBoxLayout::Relayout() {
  const RECT area = search_area_->GetRect();
  // The field's rect is relative to the row, so the row's top is added. The box starts at the
  // field's bottom edge, not at the row's.
  const int32_t top = area.top + search_area_->GetFieldRect().bottom;
  SetRect(RECT{area.left, top, area.right,
               top + GetLayoutMetrics().suggestion_box_bottom_gap + content_height_});
}

// What remains below the search row after the bottom gap and a reserve. A work area 588 high and a
// row of 56 leave 588 - 56 - 6 - 40 = 486; a very low area can give a negative result.
int32_t SuggestionBoxLayout::MaxHeight() {
  const LayoutMetrics& m = GetLayoutMetrics();
  const int32_t area_height = RectHeight(search_area_->GetRect());
  int32_t left = HasSoftInputPanel() ? RectHeight(watcher_->GetRect()) - area_height
                                     : ScreenHeight(screen_size()) - 2 * GetMenuBarHeight() - area_height;
  return left - m.suggestion_box_bottom_gap - m.Pick(20, 40);
}

RECT SuggestionBoxLayout::RowRect(int32_t top, int32_t height) {
  const int32_t inset = GetLayoutMetrics().suggestion_row_inset;
  const int32_t text_left = search_area_->GetTextLineRect().left;
  // Leaves the same margin on both sides: with the text at 47, an inset of 6 and a width of 480,
  // the row runs from 41 to 439.
  return RECT{text_left - inset, top, RectWidth(stored_rect()) - text_left + inset, top + height};
}

RECT SuggestionBoxLayout::RowInnerRect(int32_t top, int32_t height) {
  const LayoutMetrics& m = GetLayoutMetrics();
  RECT row = RowRect(top, height);
  const int32_t vertical = m.Pick(1, 2);
  return RECT{row.left + m.suggestion_row_inset, row.top + vertical, row.right - m.suggestion_row_inset,
              row.bottom - vertical};
}

RECT SuggestionBoxLayout::RowIconRect(int32_t top, int32_t height) {
  const LayoutMetrics& m = GetLayoutMetrics();
  const int32_t left = RowRect(top, height).left + m.Pick(3, 6);
  const int32_t icon_width = m.Pick(9, 13);
  const int32_t icon_height = m.Pick(13, 23);
  // Centers the icon in the row; a 23-pixel icon in a row of 40 starts 8 pixels down.
  const int32_t icon_top = top + (height - icon_height) / 2;
  return RECT{left, icon_top, left + icon_width, icon_top + icon_height};
}

// SettingsLayout

SettingsLayout::SettingsLayout(Font* font, WorkAreaWatcher* watcher, const TextDirection* direction)
    : LayoutNode(direction), font_(font), watcher_(watcher) {
  font_->AddListener(this);
  watcher_->AddListener(this);
  FitWorkArea();
}

SettingsLayout::~SettingsLayout() {
  watcher_->RemoveListener(this);
  font_->RemoveListener(this);
}

// A work area change is only the trigger: the rect comes from the whole screen, less one menu bar
// height at the top and one at the bottom.
void SettingsLayout::FitWorkArea() {
  const int32_t bar = GetMenuBarHeight();
  SetRect(RECT{0, bar, ScreenWidth(screen_size()), ScreenHeight(screen_size()) - bar});
}

void SettingsLayout::OnFontChanged() { SetDirty(true); }

void SettingsLayout::OnWorkAreaChanged(const RECT&) { FitWorkArea(); }

void SettingsLayout::OnRectChanged(const RECT&) { MarkDirty(); }

void SettingsLayout::SetFont(Font* font) {
  // The old font is still called here, so it must be alive until this function returns.
  font_->RemoveListener(this);
  font_ = font;
  font_->AddListener(this);
  SetDirty(true);
}

RECT SettingsLayout::GetRowRect(int index) {
  KDASSERT(index >= 0 && index < kRowCount);
  Layout();
  return rows_[index];
}

void SettingsLayout::SetLastBlockSize(int32_t width, int32_t height) {
  last_block_width_ = width;
  last_block_height_ = height;
}

// The row numbers do not follow the screen order: row 2 lies inside row 4 and is computed after
// it. With a line height of 24 and the second Pick values, the tops of rows 0 to 8 are 6, 48, 128,
// 94, 124, 168, 180, 226 and 272.
void SettingsLayout::Layout() {
  if (!IsDirty()) return;
  SetDirty(false);
  const LayoutMetrics& m = GetLayoutMetrics();
  const RECT rect = stored_rect();
  const int32_t m1 = m.Pick(3, 6);
  const int32_t m2 = m.Pick(3, 6);
  const int32_t m3 = m.Pick(2, 4);
  const int32_t a = RectWidth(rect) - 2 * m1;
  const int32_t lh = LineHeight(font_);
  const int32_t h1 = std::max(m.Pick(18, 36), lh);
  const int32_t h2 = std::max(lh + m2, m.Pick(20, 40));
  auto row = [&](int32_t left, int32_t top, int32_t right, int32_t height) {
    return RECT{left, top, right, top + height};
  };
  rows_[0] = row(m1, m2, m1 + a, h1);
  rows_[1] = row(m1, rows_[0].bottom + m2, m1 + a, h2);
  rows_[3] = row(m1, rows_[1].bottom + m2, m1 + a, lh);
  rows_[4] = row(m1, rows_[3].bottom + m2, m1 + a, lh + 2 * m3);
  // The text inside the fifth row.
  rows_[2] = row(2 * m1, rows_[4].top + m3, a, lh);
  // A one-pixel line across the screen.
  rows_[5] = row(0, rows_[4].bottom + 2 * m2, RectWidth(rect), 1);
  // Measured from the line's top, not its bottom, so the line's own pixel is part of the gap.
  rows_[6] = row(m1, rows_[5].top + 2 * m2, m1 + a, h2);
  rows_[7] = row(m1, rows_[6].bottom + m2, m1 + a, h2);
  rows_[8] = row(m1, rows_[7].bottom + m2, m1 + last_block_width_, last_block_height_);
}

// LocationLineLayout

LocationLineLayout::LocationLineLayout(SearchAreaLayout* search_area, SuggestionBoxLayout* suggestion_box,
                                       const TextDirection* direction)
    : LayoutNode(direction), search_area_(search_area), suggestion_box_(suggestion_box) {}

void LocationLineLayout::OnParentRectChanged(LayoutNode*, const RECT&, const RECT&) { Relayout(); }

void LocationLineLayout::OnRectChanged(const RECT&) { MarkDirty(); }

void LocationLineLayout::Relayout() {
  // Both the search area and the suggestion box call this layout, and the flag decides whose
  // bottom edge counts. A call from the other one just sets the same rect again.
  const RECT parent = below_suggestions_ ? suggestion_box_->GetRect() : search_area_->GetRect();
  SetRect(RECT{parent.left, parent.bottom, parent.right, parent.bottom + GetLayoutMetrics().Pick(13, 26)});
}

RECT LocationLineLayout::UnmirroredIconRect() const {
  const LayoutMetrics& m = GetLayoutMetrics();
  const int32_t left = m.Pick(7, 14) + m.Pick(3, 6);
  const int32_t side = m.Pick(8, 16);
  const int32_t top = (RectHeight(stored_rect()) - side) / 2;
  return RECT{left, top, left + side, top + side};
}

RECT LocationLineLayout::IconRect() const {
  RECT icon = UnmirroredIconRect();
  MirrorIfRightToLeft(&icon, Local(stored_rect()));
  return icon;
}

RECT LocationLineLayout::TextRect() const {
  const LayoutMetrics& m = GetLayoutMetrics();
  const RECT line = stored_rect();
  const int32_t vertical = m.Pick(1, 2);
  // Placed beside the unmirrored icon and flipped once as a whole: 40 to 480 becomes 0 to 440.
  RECT text{UnmirroredIconRect().right + m.Pick(2, 4), vertical, RectWidth(line), RectHeight(line) - vertical};
  MirrorIfRightToLeft(&text, Local(line));
  return text;
}

// LayoutManager

LayoutManager::LayoutManager(Font* font, WorkAreaWatcher* watcher, const TextDirection* direction)
    : search_area_(new SearchAreaLayout(font, direction)) {
  SearchAreaLayout* area = search_area_.Get();
  launchbar_.Reset(new LaunchbarLayout(area, area->GetLaunchbarRect(), direction));
  // Children hear in the order they are added, so the launch bar comes before the grid, the grid
  // before the balloon, and the suggestion box before the location line; each later one reads
  // rects of the earlier. The first two use kNotifyAlways because a new app count changes the bar
  // without changing the row's rect.
  area->AddChild(launchbar_.Get(), kNotifyAlways);
  launch_grid_.Reset(new LaunchGridLayout(font, area, launchbar_.Get(), direction));
  area->AddChild(launch_grid_.Get(), kNotifyAlways);
  balloon_.Reset(new LaunchbarBalloonLayout(font, area, launch_grid_.Get(), direction));
  area->AddChild(balloon_.Get(), kNotifyOnMoveOrResize);
  // The balloon also follows the grid, whose height can change while the search row stays put.
  launch_grid_->AddChild(balloon_.Get(), kNotifyOnMoveOrResize);
  suggestion_box_.Reset(new SuggestionBoxLayout(area, font, watcher, direction));
  area->AddChild(suggestion_box_.Get(), kNotifyOnMoveOrResize);
  settings_.Reset(new SettingsLayout(font, watcher, direction));
  location_line_.Reset(new LocationLineLayout(area, suggestion_box_.Get(), direction));
  area->AddChild(location_line_.Get(), kNotifyOnMoveOrResize);
  suggestion_box_->AddChild(location_line_.Get(), kNotifyOnMoveOrResize);
}

LayoutManager::~LayoutManager() = default;
