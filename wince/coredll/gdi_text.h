// Text over FreeType with the DejaVu faces: which face and size a font
// description stands for, glyph metrics and coverage, measuring and drawing
// a line of text on a draw target.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "wince/coredll/gdi_dc.h"

// A rendered glyph: its advance in whole pixels, and its coverage bitmap
// (rows of width bytes, 0 to 255) placed left of and above the pen.
struct WinceGlyph {
  int advance = 0;
  int left = 0;
  int top = 0;
  int width = 0;
  int rows = 0;
  std::vector<uint8_t> coverage;
};

// A face file at an em size in pixels, with the line's metrics.
class WinceTextFont {
 public:
  // The font a description stands for; false with the last error set when
  // its face cannot be loaded.
  static bool Of(const LOGFONTW& description, WinceTextFont* font);

  int ascent() const { return ascent_; }
  int height() const { return ascent_ + descent_; }
  bool underline() const { return underline_; }
  // The glyph of a code point (the face's missing-glyph box for one it
  // lacks); null when FreeType fails.
  std::shared_ptr<const WinceGlyph> Glyph(uint32_t code_point) const;

 private:
  std::string file_;
  int pixels_ = 0;
  int ascent_ = 0;
  int descent_ = 0;
  bool underline_ = false;
};

// The file a face name, weight and italic flag map to: the DejaVu face of
// that name (letter case ignored), any other face DejaVu Sans; weight 600
// and up bold.
std::string WinceFaceFile(const std::u16string& face, LONG weight, bool italic);
// The em size in pixels of a description's height (see wince/README.md).
int WinceEmPixels(LONG height, int units_per_em, int ascender, int descender);
