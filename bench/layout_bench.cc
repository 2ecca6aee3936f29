// The cost of a full relayout of the pop-up UI after a font change: every
// node hears the font, and every rect the components read is asked for.
// Measured once with the font's own rebuild and once with the layout alone.
#include <cstdio>
#include <functional>
#include <string>

#include "bench/bench.h"
#include "bench/callgrind.h"
#include "common/base/public/gvector.h"
#include "testing/test_device.h"
#include "vusk/winm/common/layoutmanager.h"
#include "vusk/winm/common/winmfont.h"
#include "vusk/winm/common/workareawatcher.h"

namespace {

// A font whose size changes without a system font behind it, so that only
// the layout's share of a font change is measured.
class MetricsFont : public Font {
 public:
  Font* Clone() const override { return nullptr; }
  int32_t GetSize() const override { return size_; }
  int32_t GetLineHeight() const override { return size_ * 120 / 100 + 1; }
  void SetFont(const WCHAR*, int32_t, int32_t size) override { SetSize(size); }
  void SetSize(int32_t size) override {
    size_ = size;
    for (int i = 0; i < listeners_.count(); ++i) listeners_[i]->OnFontChanged();
  }
  void SetUnderline(bool) override {}
  HFONT GetHandle() const override { return nullptr; }
  void AddListener(FontListener* listener) override { listeners_.Append(listener); }
  void RemoveListener(FontListener* listener) override {
    for (FontListener*& l : listeners_) {
      if (l == listener) {
        listeners_.Erase(&l, 1);
        return;
      }
    }
  }

 private:
  int32_t size_ = 12;
  GVector<FontListener*> listeners_;
};

// The tree as the UI holds it while open: the launch bar with its grid, the
// balloon under the row, suggestions shown.
class OpenUi {
 public:
  OpenUi(Font* font, WorkAreaWatcher* watcher, const TextDirection* direction)
      : manager_(font, watcher, direction) {
    SearchAreaLayout* area = manager_.search_area();
    area->SetRect(RECT{0, 0, 240, 0});
    area->set_launchbar_shown(true);
    LaunchbarLayout* bar = manager_.launchbar();
    bar->set_total_apps(11);
    bar->SetAppCount(3);
    manager_.launch_grid()->set_item_count(6);
    manager_.launch_grid()->Relayout();
    manager_.balloon()->SetLines(2, 120, 15);
    manager_.balloon()->PlaceBelowSearchArea();
    manager_.suggestion_box()->set_content_height(120);
    manager_.suggestion_box()->Relayout();
  }

  // Every rect the components read after a relayout; their sum keeps the
  // reads from being optimised away.
  long ReadAll() {
    long sum = 0;
    auto add = [&sum](const RECT& r) { sum += r.left + r.top + r.right + r.bottom; };
    SearchAreaLayout* area = manager_.search_area();
    add(area->GetLogoRect());
    add(area->GetFieldRect());
    add(area->GetSearchButtonRect());
    add(area->GetTextLineRect());
    add(area->GetTextAreaRect());
    add(area->GetLaunchbarRect());
    for (int i = 0; i < 3; ++i) add(manager_.launchbar()->CellRect(i));
    add(manager_.launchbar()->MoreButtonRect());
    for (int i = 5; i < 11; ++i) add(manager_.launch_grid()->CellRect(i));
    add(manager_.balloon()->GetBodyRect());
    add(manager_.balloon()->GetTextRect());
    SuggestionBoxLayout* box = manager_.suggestion_box();
    sum += box->MaxHeight();
    for (int top = 0; top < 120; top += 20) {
      add(box->RowRect(top, 20));
      add(box->RowInnerRect(top, 20));
      add(box->RowIconRect(top, 20));
    }
    for (int i = 0; i < SettingsLayout::kRowCount; ++i) add(manager_.settings()->GetRowRect(i));
    add(manager_.location_line()->IconRect());
    add(manager_.location_line()->TextRect());
    return sum;
  }

 private:
  LayoutManager manager_;
};

}  // namespace

int main() {
  TestDevice device;
  InitLayoutMetrics();
  WorkAreaWatcher watcher;
  watcher.Recompute();
  TextDirection direction(GString::FromUtf8("en-US"));

  MetricsFont metrics_font;
  OpenUi layout_only(&metrics_font, &watcher, &direction);
  WinmFont font;
  OpenUi with_font(&font, &watcher, &direction);

  long sum = 0;
  // Sizes 12 and 13 in turn: each step is a real change.
  std::string relayout = "full relayout after a font change";
  std::string rebuild = "font rebuild and full relayout";
  std::function<void(long)> relayout_body = [&](long i) {
    metrics_font.SetSize(12 + static_cast<int32_t>(i % 2));
    sum += layout_only.ReadAll();
  };
  std::function<void(long)> rebuild_body = [&](long i) {
    font.SetSize(12 + static_cast<int32_t>(i % 2));
    sum += with_font.ReadAll();
  };
  bool measuring = bench::MeasuringRun(relayout, relayout_body);
  measuring = bench::MeasuringRun(rebuild, rebuild_body) || measuring;
  if (measuring) return 1;

  bench::Run(relayout, relayout_body);
  bench::Run(rebuild, rebuild_body);
  bench::ReportInstructions(relayout, 50);
  bench::ReportInstructions(rebuild, 50);
  return sum != 0 ? 0 : 1;
}
