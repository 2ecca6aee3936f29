// Stock objects, the font object and CreateFontIndirectW.
#include "wince/coredll/gdi_stock.h"

#include <cstring>

#include "wince/coredll/gdi_dc.h"
#include "wince_device.h"
#include "wince_errors.h"

namespace {

// Makes four shared objects on first use and hands out their handles, and builds fonts from a
// caller's description. Stock objects sit in the same handle table as other GDI objects, so
// GetObjectW describes them too; they outlive DeleteObject only because it asks WinceIsStockObject
// before removing a handle.
struct StockObjects {
  HGDIOBJ bitmap;
  HGDIOBJ white_brush;
  HGDIOBJ black_pen;
  HGDIOBJ system_font;
};

LOGFONTW SystemFontDescription() {
  LOGFONTW font{};
  // Negative, so it is the em size itself: WinceEmPixels turns -12 into 12 pixels.
  font.lfHeight = -12;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  std::memcpy(font.lfFaceName, u"DejaVu Sans", sizeof u"DejaVu Sans");
  return font;
}

// Made on first use and never freed: DeleteObject leaves them alone.
const StockObjects& Stock() {
  static const StockObjects stock{
      WinceAddGdiObject(std::make_shared<WinceDeviceBitmap>(1, 1, 1)),
      WinceAddGdiObject(std::make_shared<WinceBrush>(RGB(255, 255, 255))),
      WinceAddGdiObject(std::make_shared<WincePen>(RGB(0, 0, 0))),
      WinceAddGdiObject(std::make_shared<WinceFont>(SystemFontDescription())),
  };
  return stock;
}

}  // namespace

HGDIOBJ WinceStockBitmap() { return Stock().bitmap; }

bool WinceIsStockObject(HGDIOBJ object) {
  const StockObjects& s = Stock();
  // WinceAddGdiObject can give null, so a stock entry may be null; without this test a null handle
  // would then pass for a stock object.
  return object != nullptr &&
         (object == s.bitmap || object == s.white_brush || object == s.black_pen || object == s.system_font);
}

int WinceFont::Describe(int size, void* buffer) const {
  // With a null buffer the size argument is ignored.
  if (buffer == nullptr) return sizeof(LOGFONTW);
  if (size < static_cast<int>(sizeof(LOGFONTW))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::memcpy(buffer, &description, sizeof description);
  return sizeof description;
}

bool WinceIsFont(const WinceGdiObject* object) { return dynamic_cast<const WinceFont*>(object) != nullptr; }

extern "C" HGDIOBJ GetStockObject(int index) {
  switch (index) {
    case WHITE_BRUSH:
      return Stock().white_brush;
    case BLACK_PEN:
      return Stock().black_pen;
    case SYSTEM_FONT:
      return Stock().system_font;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

extern "C" HFONT CreateFontIndirectW(const LOGFONTW* description) {
  if (DWORD e = WinceFaultHit("CreateFontIndirectW")) {
    SetLastError(e);
    return nullptr;
  }
  if (description == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Copied so that the last unit can be forced to zero: a face without a terminator is cut to 31
  // characters.
  LOGFONTW copy = *description;
  copy.lfFaceName[LF_FACESIZE - 1] = 0;
  return static_cast<HFONT>(WinceAddGdiObject(std::make_shared<WinceFont>(copy)));
}
