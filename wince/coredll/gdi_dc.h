// Device contexts behind their handles, the objects drawing uses (brushes,
// pens), and where a DC's drawing lands: a bitmap, or the screen within a
// window's visible area.
#pragma once

#include <memory>
#include <vector>

#include "wince/coredll/gdi_internal.h"
#include "wince_windows.h"

class WinceBrush : public WinceGdiObject {
 public:
  explicit WinceBrush(COLORREF colour) : colour(colour) {}
  int Describe(int size, void* buffer) const override;
  const COLORREF colour;
};

class WincePen : public WinceGdiObject {
 public:
  explicit WincePen(COLORREF colour) : colour(colour) {}
  int Describe(int size, void* buffer) const override;
  const COLORREF colour;
};

// 0x00BBGGRR to the 0x00RRGGBB of a surface.
inline uint32_t WincePixelOf(COLORREF colour) {
  return WincePixel(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// Rects as drawing uses them: right and bottom excluded.
bool WinceIntersectRect(const RECT& a, const RECT& b, RECT* out);
// The parts of every rect of region outside cut.
std::vector<RECT> WinceSubtractRect(const std::vector<RECT>& region, const RECT& cut);
std::vector<RECT> WinceIntersectRegion(const std::vector<RECT>& region, const RECT& with);

// Where drawing lands: the surface, the surface point of the DC's (0, 0), and
// the surface rects it may write (disjoint). keep holds the memory.
struct WinceDrawTarget {
  WinceSurface surface;
  int origin_x = 0;
  int origin_y = 0;
  std::vector<RECT> clip;
  std::shared_ptr<void> keep;

  bool Contains(int x, int y) const {
    for (const RECT& r : clip) {
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    }
    return false;
  }
};

// Fills the rect (the DC's coordinates) within the target's clip.
void WinceFillRect(WinceDrawTarget* target, const RECT& rect, uint32_t pixel);

struct WinceSelected {
  HGDIOBJ handle = nullptr;
  std::shared_ptr<WinceGdiObject> object;
};

class WinceDc {
 public:
  enum class Kind { kMemory, kScreen, kWindow };
  Kind kind = Kind::kMemory;
  HWND window = nullptr;  // kWindow
  WinceSelected bitmap;   // kMemory
  WinceSelected brush;
  WinceSelected pen;
  WinceSelected font;
  COLORREF text_colour = 0;
  int background_mode = OPAQUE;
  int stretch_mode = BLACKONWHITE;
  // BeginPaint's update area in the window's coordinates; empty_paint when
  // the area holds nothing.
  bool paint_clipped = false;
  std::vector<RECT> paint_area;
  // A paint's target, found once at BeginPaint: a paint is short, and
  // finding the windows above takes reading the device's window stack.
  std::shared_ptr<const WinceDrawTarget> paint_target;
};

// A new DC of the kind with the stock objects selected, or null with the
// last error set.
HDC WinceNewDc(WinceDc::Kind kind, HWND window);
std::shared_ptr<WinceDc> WinceFindDc(HDC dc);
// Removes a DC and lets go of its objects.
bool WinceRemoveDc(HDC dc);
// The DC's target now; false with the last error set when it has none (its
// window is gone, the screen cannot be had).
bool WinceResolveTarget(const WinceDc& dc, WinceDrawTarget* target);
// The window's visible area on the screen: where its client (0, 0) lies and
// the screen rects that show it (none when hidden). Provided by the window
// code; false when there is no such window of this process.
bool WinceWindowScreenArea(HWND window, POINT* origin, std::vector<RECT>* visible);
