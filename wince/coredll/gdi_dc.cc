// Device contexts: memory DCs, the screen's and windows' DCs, selecting
// objects, stock objects, brushes, pens and DIB sections.
#include "wince/coredll/gdi_dc.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "wince/coredll/gdi_stock.h"
#include "wince/coredll/object_table.h"
#include "wince/coredll/screen.h"
#include "wince_device.h"
#include "wince_errors.h"

namespace {

// DC values lie below the GDI objects' (from 2^30) and far above the table
// handles. Never destroyed, like the objects' table.
auto* g_dcs = new WinceObjectTable<WinceDc>(uintptr_t{1} << 29, (uintptr_t{1} << 26) - 1);
// Guards which DC a bitmap is selected into, across the DCs of all threads.
std::mutex g_selection_mutex;

// Both limits apply to DIB sections. 16384 by 16384 passes the side limit but has 2^28 pixels and
// is refused; 4096 by 4096 is exactly 2^24 and still allowed.
constexpr int kMaxSide = 16384;
constexpr uint64_t kMaxPixels = uint64_t{1} << 24;

uintptr_t KeyOf(HDC dc) { return reinterpret_cast<uintptr_t>(dc); }

// True means the calling function must return its failure value at once; the last error is already
// set.
bool FaultHit(const char* call) {
  if (DWORD e = WinceFaultHit(call)) {
    SetLastError(e);
    return true;
  }
  return false;
}

// The DC or null with ERROR_INVALID_HANDLE.
std::shared_ptr<WinceDc> FindOrFail(HDC dc) {
  std::shared_ptr<WinceDc> found = WinceFindDc(dc);
  if (found == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return found;
}

uint32_t Get32(const void* at) {
  // Read byte by byte, so the address needs no alignment.
  const uint8_t* p = static_cast<const uint8_t*>(at);
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The depth of a DIB section the header asks for; 0 for a format the
// device does not make.
int SectionDepth(const BITMAPINFO* info) {
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1) return 0;
  // Only top-down sections are made, so the height must be negative; CreateDIBSection relies on
  // this when it negates it.
  if (h.biWidth <= 0 || h.biWidth > kMaxSide || h.biHeight >= 0 || h.biHeight < -kMaxSide) return 0;
  if (static_cast<uint64_t>(h.biWidth) * static_cast<uint64_t>(-int64_t{h.biHeight}) > kMaxPixels) return 0;
  // The masks follow the 40-byte header, or sit at that place in a larger one.
  const uint8_t* masks = reinterpret_cast<const uint8_t*>(info) + sizeof(BITMAPINFOHEADER);
  if (h.biBitCount == 32 && h.biCompression == BI_RGB) return 32;
  if (h.biBitCount == 32 && (h.biCompression == BI_BITFIELDS || h.biCompression == BI_ALPHABITFIELDS)) {
    // Only the masks that match plain 32-bit BI_RGB are taken. The caller must supply three DWORDs
    // at this place, as they are read without a size to check against.
    bool standard = Get32(masks) == 0xFF0000 && Get32(masks + 4) == 0xFF00 && Get32(masks + 8) == 0xFF;
    return standard ? 32 : 0;
  }
  // 16 bits with BI_RGB would mean 5-5-5; it matches no branch and ends at 0.
  if (h.biBitCount == 16 && h.biCompression == BI_BITFIELDS) {
    bool standard = Get32(masks) == 0xF800 && Get32(masks + 4) == 0x07E0 && Get32(masks + 8) == 0x001F;
    return standard ? 16 : 0;
  }
  return 0;
}

// Takes the bitmap into the DC (false when another DC holds it). The stock
// bitmap is in every new DC at once.
bool TakeBitmapLocked(WinceDc* dc, HGDIOBJ handle, WinceDeviceBitmap* bitmap) {
  // The caller must hold g_selection_mutex. A stock bitmap gets no selected_in, which is what lets
  // many DCs share it.
  bool stock = WinceIsStockObject(handle);
  if (!stock && bitmap->selected_in != nullptr && bitmap->selected_in != dc) return false;
  auto* old = dynamic_cast<WinceDeviceBitmap*>(dc->bitmap.object.get());
  // The old claim is dropped before the new one is made. When a bitmap is selected again into its
  // own DC, old and new are the same object, and the reverse order would leave it unclaimed.
  if (old != nullptr && old->selected_in == dc) old->selected_in = nullptr;
  if (!stock) bitmap->selected_in = dc;
  return true;
}

// Fills a slot without the one-DC check of TakeBitmapLocked, so it suits only the stock objects a
// new DC starts with. The slot's shared pointer keeps the object alive while it is selected.
void Select(WinceSelected* slot, HGDIOBJ handle) {
  slot->handle = handle;
  slot->object = WinceFindGdiObject(handle);
}

// A DC's objects go with it; its bitmap may be selected elsewhere then.
void ReleaseObjects(WinceDc* dc) {
  std::lock_guard<std::mutex> lock(g_selection_mutex);
  if (auto* bitmap = dynamic_cast<WinceDeviceBitmap*>(dc->bitmap.object.get())) {
    // Without this the bitmap would still name a DC that is gone, and other DCs would be refused
    // it. The stock bitmap names no DC and is passed over.
    if (bitmap->selected_in == dc) bitmap->selected_in = nullptr;
  }
  dc->bitmap = WinceSelected();
  dc->brush = WinceSelected();
  dc->pen = WinceSelected();
  dc->font = WinceSelected();
}

}  // namespace

// Brushes and pens can be selected but not described: 0 bytes are reported and the buffer is not
// touched.
int WinceBrush::Describe(int, void*) const {
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

int WincePen::Describe(int, void*) const {
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

// Right and bottom edges are exclusive, so rectangles that merely touch do not intersect: 0 to 10
// and 10 to 20 give left 10, right 10, and false. On false *out keeps its value.
bool WinceIntersectRect(const RECT& a, const RECT& b, RECT* out) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) return false;
  *out = r;
  return true;
}

// Cuts one rectangle out of a region, leaving up to four pieces of each rectangle it meets. From
// (0,0,10,10) the cut (3,3,6,6) leaves (0,0,10,3), (0,6,10,10), (0,3,3,6) and (6,3,10,6). The
// pieces do not overlap; a rectangle wholly covered leaves none.
std::vector<RECT> WinceSubtractRect(const std::vector<RECT>& region, const RECT& cut) {
  std::vector<RECT> out;
  for (const RECT& r : region) {
    RECT inside;
    if (!WinceIntersectRect(r, cut, &inside)) {
      out.push_back(r);
      continue;
    }
    // Above, below, then left and right of the cut within its rows.
    if (r.top < inside.top) out.push_back(RECT{r.left, r.top, r.right, inside.top});
    if (inside.bottom < r.bottom) out.push_back(RECT{r.left, inside.bottom, r.right, r.bottom});
    if (r.left < inside.left) out.push_back(RECT{r.left, inside.top, inside.left, inside.bottom});
    if (inside.right < r.right) out.push_back(RECT{inside.right, inside.top, r.right, inside.bottom});
  }
  return out;
}

// Clips each rectangle on its own and drops those that become empty, so an empty result means
// nothing is visible.
std::vector<RECT> WinceIntersectRegion(const std::vector<RECT>& region, const RECT& with) {
  std::vector<RECT> out;
  for (const RECT& r : region) {
    RECT inside;
    if (WinceIntersectRect(r, with, &inside)) out.push_back(inside);
  }
  return out;
}

HDC WinceNewDc(WinceDc::Kind kind, HWND window) {
  std::shared_ptr<WinceDc> dc;
  try {
    dc = std::make_shared<WinceDc>();
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  dc->kind = kind;
  dc->window = window;
  // Other kinds draw on the screen and leave the bitmap slot empty.
  if (kind == WinceDc::Kind::kMemory) Select(&dc->bitmap, WinceStockBitmap());
  Select(&dc->brush, GetStockObject(WHITE_BRUSH));
  Select(&dc->pen, GetStockObject(BLACK_PEN));
  Select(&dc->font, GetStockObject(SYSTEM_FONT));
  uintptr_t key = g_dcs->Add(std::move(dc));
  // Key 0 also becomes the null handle returned below.
  if (key == 0) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return reinterpret_cast<HDC>(key);
}

// The shared pointer keeps the DC usable for its holder even when another thread removes the
// handle meanwhile.
std::shared_ptr<WinceDc> WinceFindDc(HDC dc) { return g_dcs->Find(KeyOf(dc)); }

bool WinceRemoveDc(HDC handle) {
  std::shared_ptr<WinceDc> dc = WinceFindDc(handle);
  if (dc == nullptr || !g_dcs->Remove(KeyOf(handle))) return false;
  // The local pointer still holds the DC after its removal from the table, so its slots can be
  // emptied here.
  ReleaseObjects(dc.get());
  return true;
}

// Works out where drawing lands: the surface, the DC's origin on it and the clip rectangles in
// surface coordinates. A paint target goes first, then a memory DC's bitmap, then the screen.
// target->keep holds the owner of the surface while the caller draws. On false the target may be
// partly filled and must not be used.
bool WinceResolveTarget(const WinceDc& dc, WinceDrawTarget* target) {
  if (dc.paint_target != nullptr) {
    *target = *dc.paint_target;
    return true;
  }
  if (dc.kind == WinceDc::Kind::kMemory) {
    auto bitmap = std::dynamic_pointer_cast<WinceDeviceBitmap>(dc.bitmap.object);
    // The slot can be empty when the DC was removed while the caller still held it.
    if (bitmap == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    target->surface = bitmap->Surface();
    target->origin_x = 0;
    target->origin_y = 0;
    target->clip = {RECT{0, 0, bitmap->width(), bitmap->height()}};
    target->keep = bitmap;
    return true;
  }
  std::shared_ptr<WinceScreenImage> screen = WinceScreen();
  if (screen == nullptr) return false;
  target->surface = screen->Surface();
  target->keep = screen;
  RECT whole{0, 0, screen->width(), screen->height()};
  if (dc.kind == WinceDc::Kind::kScreen) {
    target->origin_x = 0;
    target->origin_y = 0;
    target->clip = {whole};
    return true;
  }
  POINT origin{};
  std::vector<RECT> visible;
  // Asked anew at each call and not kept from GetDC, so a window moved, covered or destroyed since
  // then is taken into account.
  if (!WinceWindowScreenArea(dc.window, &origin, &visible)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  target->origin_x = origin.x;
  target->origin_y = origin.y;
  target->clip = WinceIntersectRegion(visible, whole);
  // A flag apart from the area: clipping to an empty paint_area leaves no clip rectangles, while
  // no clipping leaves the whole visible part.
  if (dc.paint_clipped) {
    std::vector<RECT> painted;
    for (const RECT& r : dc.paint_area) {
      // The paint area is in window coordinates: with the origin at (100, 50), (5,5,15,15) becomes
      // (105,55,115,65).
      RECT on_screen{r.left + origin.x, r.top + origin.y, r.right + origin.x, r.bottom + origin.y};
      for (const RECT& part : WinceIntersectRegion(target->clip, on_screen)) painted.push_back(part);
    }
    target->clip.swap(painted);
  }
  return true;
}

extern "C" HDC CreateCompatibleDC(HDC dc) {
  if (FaultHit("CreateCompatibleDC")) return nullptr;
  // The given DC is only checked for being valid; the new one does not depend on its kind or
  // objects.
  if (dc != nullptr && FindOrFail(dc) == nullptr) return nullptr;
  return WinceNewDc(WinceDc::Kind::kMemory, nullptr);
}

extern "C" BOOL DeleteDC(HDC dc) {
  if (FaultHit("DeleteDC")) return FALSE;
  std::shared_ptr<WinceDc> found = WinceFindDc(dc);
  // The kind is tested before the removal, so a screen or window DC passed here is refused and
  // stays usable for ReleaseDC.
  if (found == nullptr || found->kind != WinceDc::Kind::kMemory || !WinceRemoveDc(dc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// The object's type picks the slot; the new object replaces what the slot held, and the old handle
// is returned so that the caller can select it back.
extern "C" HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  if (FaultHit("SelectObject")) return nullptr;
  std::shared_ptr<WinceDc> found = FindOrFail(dc);
  if (found == nullptr) return nullptr;
  std::shared_ptr<WinceGdiObject> chosen = WinceFindGdiObject(object);
  WinceSelected* slot = nullptr;
  if (auto* bitmap = dynamic_cast<WinceDeviceBitmap*>(chosen.get())) {
    if (found->kind != WinceDc::Kind::kMemory) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_selection_mutex);
    // Claimed before the slot changes: when another DC holds the bitmap, this DC keeps the one it
    // had.
    if (!TakeBitmapLocked(found.get(), object, bitmap)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    slot = &found->bitmap;
  } else if (dynamic_cast<WinceBrush*>(chosen.get()) != nullptr) {
    slot = &found->brush;
  } else if (dynamic_cast<WincePen*>(chosen.get()) != nullptr) {
    slot = &found->pen;
  } else if (WinceIsFont(chosen.get())) {
    slot = &found->font;
  } else {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HGDIOBJ previous = slot->handle;
  slot->handle = object;
  slot->object = std::move(chosen);
  return previous;
}

extern "C" HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                    DWORD offset) {
  // Cleared before the first check, so that each failure leaves the caller a null pointer.
  if (bits != nullptr) *bits = nullptr;
  if (FaultHit("CreateDIBSection")) return nullptr;
  int depth = info == nullptr ? 0 : SectionDepth(info);
  if (depth == 0 || usage != DIB_RGB_COLORS || section != nullptr || offset != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::shared_ptr<WinceDeviceBitmap> bitmap;
  try {
    // SectionDepth let only negative heights through, so -240 becomes 240 rows here.
    bitmap = WinceDeviceBitmap::NewSection(info->bmiHeader.biWidth, -info->bmiHeader.biHeight, depth);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Fetched before the move below empties the pointer.
  void* memory = bitmap->Bits();
  HBITMAP handle = static_cast<HBITMAP>(WinceAddGdiObject(std::move(bitmap)));
  if (handle != nullptr && bits != nullptr) *bits = memory;
  return handle;
}

extern "C" HBRUSH CreateSolidBrush(COLORREF colour) {
  if (FaultHit("CreateSolidBrush")) return nullptr;
  // The top byte is dropped, leaving the three colour bytes.
  return static_cast<HBRUSH>(WinceAddGdiObject(std::make_shared<WinceBrush>(colour & 0xFFFFFF)));
}

extern "C" HPEN CreatePen(int style, int width, COLORREF colour) {
  if (FaultHit("CreatePen")) return nullptr;
  if (style != PS_SOLID || width < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return static_cast<HPEN>(WinceAddGdiObject(std::make_shared<WincePen>(colour & 0xFFFFFF)));
}

extern "C" COLORREF SetTextColor(HDC dc, COLORREF colour) {
  std::shared_ptr<WinceDc> found = FindOrFail(dc);
  if (found == nullptr) return CLR_INVALID;
  COLORREF previous = found->text_colour;
  // With its top byte cleared, a colour set here cannot be mistaken for CLR_INVALID when a later
  // call returns it.
  found->text_colour = colour & 0xFFFFFF;
  return previous;
}

extern "C" int SetBkMode(HDC dc, int mode) {
  std::shared_ptr<WinceDc> found = FindOrFail(dc);
  if (found == nullptr) return 0;
  // A bad mode changes nothing. Both valid modes are non-zero, so 0 can signal failure.
  if (mode != TRANSPARENT && mode != OPAQUE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int previous = found->background_mode;
  found->background_mode = mode;
  return previous;
}

extern "C" int SetStretchBltMode(HDC dc, int mode) {
  std::shared_ptr<WinceDc> found = FindOrFail(dc);
  if (found == nullptr) return 0;
  if (mode < 1 || mode > 5) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int previous = found->stretch_mode;
  found->stretch_mode = mode;
  return previous;
}

// Each call makes a new DC, which the caller gives back with ReleaseDC.
extern "C" HDC GetDC(HWND window) {
  if (FaultHit("GetDC")) return nullptr;
  if (window == nullptr || window == GetDesktopWindow()) return WinceNewDc(WinceDc::Kind::kScreen, nullptr);
  POINT origin{};
  std::vector<RECT> visible;
  // Called only to learn whether the window is valid; its area is dropped here and worked out
  // again by WinceResolveTarget.
  if (!WinceWindowScreenArea(window, &origin, &visible)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return WinceNewDc(WinceDc::Kind::kWindow, window);
}

// The window is ignored, the DC handle alone decides. Memory DCs are refused, as they belong to
// DeleteDC, and a second release of the same DC fails because its handle is gone.
extern "C" int ReleaseDC(HWND, HDC dc) {
  std::shared_ptr<WinceDc> found = WinceFindDc(dc);
  if (found == nullptr || found->kind == WinceDc::Kind::kMemory || !WinceRemoveDc(dc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return 1;
}
