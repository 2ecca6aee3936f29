// Drawing on a DC's target: FillRect, Polyline, BitBlt and StretchBlt, every
// pixel clipped to what the target may write.
#include <cstdlib>

#include "wince/coredll/gdi_dc.h"
#include "wince_device.h"
#include "wince_errors.h"

namespace {

bool FaultHit(const char* call) {
  if (DWORD e = WinceFaultHit(call)) {
    SetLastError(e);
    return true;
  }
  return false;
}

// The DC's target, or false with the last error set.
bool TargetOf(HDC dc, std::shared_ptr<WinceDc>* found, WinceDrawTarget* target) {
  *found = WinceFindDc(dc);
  if (*found == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return WinceResolveTarget(**found, target);
}

}  // namespace

void WinceFillRect(WinceDrawTarget* target, const RECT& rect, uint32_t pixel) {
  RECT on_surface{rect.left + target->origin_x, rect.top + target->origin_y, rect.right + target->origin_x,
                  rect.bottom + target->origin_y};
  for (const RECT& part : WinceIntersectRegion(target->clip, on_surface)) {
    for (LONG y = part.top; y < part.bottom; ++y) {
      for (LONG x = part.left; x < part.right; ++x) target->surface.Put(x, y, pixel);
    }
  }
}

namespace {

void PlotPoint(WinceDrawTarget* target, long x, long y, uint32_t pixel) {
  x += target->origin_x;
  y += target->origin_y;
  if (target->Contains(x, y)) target->surface.Put(static_cast<int>(x), static_cast<int>(y), pixel);
}

// The line from a to b without b (Bresenham).
void DrawLine(WinceDrawTarget* target, POINT a, POINT b, uint32_t pixel) {
  long x = a.x, y = a.y;
  long dx = std::labs(static_cast<long>(b.x) - x), dy = -std::labs(static_cast<long>(b.y) - y);
  long sx = x < b.x ? 1 : -1, sy = y < b.y ? 1 : -1;
  long error = dx + dy;
  while (x != b.x || y != b.y) {
    PlotPoint(target, x, y, pixel);
    long twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x += sx;
    }
    if (twice <= dx) {
      error += dx;
      y += sy;
    }
  }
}

// The logical coordinate of a side is kept well inside LONG once the
// origin is added.
bool Reasonable(long value) { return value > -(1L << 24) && value < (1L << 24); }

// Copies the source's rect (source_x, source_y, source_width x
// source_height) to the target's (x, y, width x height), each target pixel
// from the nearest source pixel; source pixels outside the source's area
// leave the target pixel as it was.
bool Copy(HDC target_dc, int x, int y, int width, int height, HDC source_dc, int source_x, int source_y,
          int source_width, int source_height, DWORD rop) {
  std::shared_ptr<WinceDc> target_found, source_found;
  WinceDrawTarget target, source;
  if (!TargetOf(target_dc, &target_found, &target) || !TargetOf(source_dc, &source_found, &source)) return false;
  if (rop != SRCCOPY || width < 0 || height < 0 || source_width < 0 || source_height < 0 || !Reasonable(x) ||
      !Reasonable(y) || !Reasonable(source_x) || !Reasonable(source_y) || !Reasonable(width) ||
      !Reasonable(height) || !Reasonable(source_width) || !Reasonable(source_height)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (width == 0 || height == 0 || source_width == 0 || source_height == 0) return true;
  RECT on_target{x + target.origin_x, y + target.origin_y, x + target.origin_x + width,
                 y + target.origin_y + height};
  long source_left = source_x + source.origin_x, source_top = source_y + source.origin_y;
  for (const RECT& part : WinceIntersectRegion(target.clip, on_target)) {
    for (LONG ty = part.top; ty < part.bottom; ++ty) {
      long sy = source_top + (static_cast<long>(ty - on_target.top) * source_height) / height;
      for (LONG tx = part.left; tx < part.right; ++tx) {
        long sx = source_left + (static_cast<long>(tx - on_target.left) * source_width) / width;
        if (!source.Contains(sx, sy)) continue;
        target.surface.Put(tx, ty, source.surface.Get(static_cast<int>(sx), static_cast<int>(sy)));
      }
    }
  }
  return true;
}

}  // namespace

extern "C" int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (FaultHit("FillRect")) return 0;
  std::shared_ptr<WinceDc> found;
  WinceDrawTarget target;
  if (!TargetOf(dc, &found, &target)) return 0;
  auto chosen = WinceFindGdiObjectOf<WinceBrush>(brush);
  if (rect == nullptr || chosen == nullptr) {
    SetLastError(rect == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!Reasonable(rect->left) || !Reasonable(rect->top) || !Reasonable(rect->right) || !Reasonable(rect->bottom)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WinceFillRect(&target, *rect, WincePixelOf(chosen->colour));
  return 1;
}

extern "C" BOOL Polyline(HDC dc, const POINT* points, int count) {
  if (FaultHit("Polyline")) return FALSE;
  std::shared_ptr<WinceDc> found;
  WinceDrawTarget target;
  if (!TargetOf(dc, &found, &target)) return FALSE;
  if (points == nullptr || count < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (int i = 0; i < count; ++i) {
    if (!Reasonable(points[i].x) || !Reasonable(points[i].y)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  auto pen = std::dynamic_pointer_cast<WincePen>(found->pen.object);
  uint32_t pixel = pen == nullptr ? 0 : WincePixelOf(pen->colour);
  for (int i = 0; i + 1 < count; ++i) DrawLine(&target, points[i], points[i + 1], pixel);
  return TRUE;
}

extern "C" BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int source_x, int source_y,
                       DWORD rop) {
  if (FaultHit("BitBlt")) return FALSE;
  return Copy(target, x, y, width, height, source, source_x, source_y, width, height, rop) ? TRUE : FALSE;
}

// Every stretch takes the nearest source pixel, whatever SetStretchBltMode
// chose: the mode is kept on the DC but blends nothing here.
extern "C" BOOL StretchBlt(HDC target, int x, int y, int width, int height, HDC source, int source_x,
                           int source_y, int source_width, int source_height, DWORD rop) {
  if (FaultHit("StretchBlt")) return FALSE;
  return Copy(target, x, y, width, height, source, source_x, source_y, source_width, source_height, rop) ? TRUE
                                                                                                        : FALSE;
}
