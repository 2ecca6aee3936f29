// The cost of line breaking and text fitting: LineBreakingProperties::CanBreak
// over every pair of a long text mixing scripts, and WrapText of a text the
// size of the launch bar's balloon in the device's default font.
#include <cstdio>
#include <functional>
#include <string>

#include "bench/bench.h"
#include "bench/callgrind.h"
#include "common/i18n/public/linebreakingproperties.h"
#include "testing/test_device.h"
#include "vusk/winm/common/textfitting.h"
#include "vusk/winm/common/font_dc_test_support.h"
#include "vusk/winm/common/winmfont.h"

namespace {

constexpr int kMixedUnits = 4096;
constexpr int kBalloonWidth = 216;

// Words of Latin, Cyrillic, Greek, Hebrew, Chinese, Japanese, Korean and
// Thai text with digits and punctuation, in a fixed pseudo-random order.
GString MixedText() {
  static const char* const kWords[] = {
      "search ",   "weather, ",  "(maps) ",       "12.5% ",       "\xD0\xBF\xD0\xBE\xD0\xB8\xD1\x81\xD0\xBA ",
      "\xCE\xB1\xCE\xBD\xCE\xB1\xCE\xB6\xCE\xAE\xCF\x84\xCE\xB7\xCF\x83\xCE\xB7 ",
      "\xD7\x97\xD7\x99\xD7\xA4\xD7\x95\xD7\xA9 ", "\xE6\x90\x9C\xE7\xB4\xA2\xE5\xBC\x95\xE6\x93\x8E",
      "\xE3\x80\x81", "\xE6\xA4\x9C\xE7\xB4\xA2\xE3\x81\x99\xE3\x82\x8B\xE3\x80\x82",
      "\xEA\xB2\x80\xEC\x83\x89 ", "\xE0\xB8\x84\xE0\xB9\x89\xE0\xB8\x99\xE0\xB8\xAB\xE0\xB8\xB2 ",
      "e-mail ",   "$20 ",       "\"quoted\" ",   "well-known\n",
  };
  GString text;
  uint32_t state = 12345;
  while (text.Length() < kMixedUnits) {
    state = state * 1103515245u + 12345u;
    text.AppendUtf8(kWords[(state >> 16) % (sizeof kWords / sizeof kWords[0])]);
  }
  return text.Substring(0, kMixedUnits);
}

// Instructions of one operation, and of each of its count parts.
void ReportInstructions(const std::string& name, long operations, int count, const char* part) {
  double instructions = bench::InstructionsPerOp(name, operations);
  if (instructions > 0) {
    std::printf("%s: %.0f instructions/op, %.1f per %s\n", name.c_str(), instructions, instructions / count, part);
  } else {
    std::printf("%s: instructions not counted (valgrind missing)\n", name.c_str());
  }
}

}  // namespace

int main() {
  TestDevice device;
  GString mixed = MixedText();
  const WCHAR* units = mixed.GetWideString();
  WinmFont font;
  FontDc dc(font);
  TextMeasurer measurer(dc.dc());
  GString balloon = GString::FromUtf8(
      "Your applications are here: tap one to start it, or hold it to move it. Search the web and your phone "
      "from the box above.");

  long breaks = 0;
  std::string can_break = "CanBreak over 4096 units of mixed scripts";
  std::string wrap = "WrapText of a balloon text at 216 pixels";
  std::function<void(long)> scan = [&](long) {
    for (int i = 1; i < kMixedUnits; ++i) breaks += LineBreakingProperties::CanBreak(units[i - 1], units[i]);
  };
  std::function<void(long)> wrap_balloon = [&](long) { breaks += WrapText(balloon, kBalloonWidth, measurer).count(); };
  bool measuring = bench::MeasuringRun(can_break, scan);
  measuring = bench::MeasuringRun(wrap, wrap_balloon) || measuring;
  if (measuring) return 1;

  WrappedText lines = WrapText(balloon, kBalloonWidth, measurer);
  if (lines.count() < 2) {
    std::printf("%s: the balloon text did not wrap\n", wrap.c_str());
    return 1;
  }
  bench::Run(can_break, scan);
  bench::Run(wrap, wrap_balloon);
  ReportInstructions(can_break, 20, kMixedUnits - 1, "pair");
  ReportInstructions(wrap, 20, lines.count(), "line");
  return breaks > 0 ? 0 : 1;
}
