// The cost of painting the search row (the field's frame, the button's frame
// and the hint) into an off-screen bitmap with the plug-in library's frame
// pictures: with the frames cached, and with both frames built again on
// every paint (the height changes each time).
#include <cstdio>
#include <functional>
#include <string>

#include "bench/bench.h"
#include "bench/callgrind.h"
#include "common/platform/winm/internal/resource_loader_test_support.h"
#include "vusk/winm/common/renderer.h"

namespace {

constexpr int32_t kRowWidth = 240;
constexpr int32_t kRowHeight = 28;
// The search row on a 240-pixel screen: the field and the button over its
// right end, 3 pixels below the row's top.
constexpr RECT kField{4, 3, 236, 25};
constexpr int32_t kButtonWidth = 30;

void PaintRow(RendererResources* resources, const OffscreenBitmap& bitmap, int32_t field_bottom, const GString& hint) {
  Renderer* renderer = NewBitmapRenderer(resources, bitmap);
  RECT field{kField.left, kField.top, kField.right, field_bottom};
  RECT button{kField.right - kButtonWidth, kField.top, kField.right, field_bottom};
  renderer->FillRect(bitmap.bounds(), RGB(255, 255, 255));
  renderer->DrawSearchFieldFrame(field);
  renderer->DrawButtonFrame(button);
  renderer->DrawText(hint, RECT{field.left + 4, field.top, button.left, field.bottom}, RGB(128, 128, 128));
  delete renderer;
}

}  // namespace

int main() {
  PluginLibraryDevice device(OMBRIX_PLUGIN_LIB);
  RendererResources resources(false);
  OffscreenBitmap bitmap(kRowWidth, kRowHeight);
  if (!bitmap.Create()) {
    std::printf("the row's bitmap cannot be made\n");
    return 1;
  }
  GString hint = GString::FromUtf8("Search the web and your phone");

  std::string warm = "the search row painted with its frames cached";
  std::string cold = "the search row painted with both frames built again";
  std::function<void(long)> paint_warm = [&](long) { PaintRow(&resources, bitmap, kField.bottom, hint); };
  // Heights alternate, so both cached frames miss every time.
  std::function<void(long)> paint_cold = [&](long i) {
    PaintRow(&resources, bitmap, kField.bottom - static_cast<int32_t>(i % 2), hint);
  };
  bool measuring = bench::MeasuringRun(warm, paint_warm);
  measuring = bench::MeasuringRun(cold, paint_cold) || measuring;
  if (measuring) return 1;

  // The frames were found: the field's left edge is not the white
  // background.
  PaintRow(&resources, bitmap, kField.bottom, hint);
  bool drawn = false;
  for (int32_t x = kField.left; x < kField.left + 3; ++x) {
    const uint8_t* p = bitmap.pixels() + (static_cast<size_t>(kRowHeight / 2) * kRowWidth + x) * 4;
    drawn = drawn || p[0] != 255 || p[1] != 255 || p[2] != 255;
  }
  if (!drawn) {
    std::printf("the frame pictures are missing\n");
    return 1;
  }
  bench::Run(warm, paint_warm);
  bench::Run(cold, paint_cold);
  bench::ReportInstructions(warm, 50);
  bench::ReportInstructions(cold, 50);
  return 0;
}
