// A memory DC with a font selected, for measuring with the device's fonts
// in tests and benchmarks.
#pragma once

#include "vusk/winm/common/winmfont.h"
#include "windows.h"

class FontDc {
 public:
  explicit FontDc(const Font& font) : dc_(CreateCompatibleDC(nullptr)) {
    previous_ = SelectObject(dc_, font.GetHandle());
  }
  ~FontDc() {
    SelectObject(dc_, previous_);
    DeleteDC(dc_);
  }
  FontDc(const FontDc&) = delete;
  FontDc& operator=(const FontDc&) = delete;
  HDC dc() const { return dc_; }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};
