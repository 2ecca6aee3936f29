// The table of GDI object handles, the device bitmap, and the calls that
// describe and delete any GDI object.
#include <cstring>

#include "wince/coredll/gdi_internal.h"
#include "wince/coredll/gdi_stock.h"
#include "wince/coredll/object_table.h"
#include "wince_device.h"
#include "wince_errors.h"

namespace {

// Values step by 4 from 2^30: far above the table handles (from 0x1000), far
// below the addresses that serve as kernel handles, and within 31 bits.
// Never destroyed: objects may be deleted from static destructors.
auto* g_objects = new WinceObjectTable<WinceGdiObject>(uintptr_t{1} << 30, (uintptr_t{1} << 28) - 1);

uintptr_t KeyOf(HGDIOBJ handle) { return reinterpret_cast<uintptr_t>(handle); }

}  // namespace

HGDIOBJ WinceAddGdiObject(std::shared_ptr<WinceGdiObject> object) {
  uintptr_t key = g_objects->Add(std::move(object));
  if (key == 0) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return reinterpret_cast<HGDIOBJ>(key);
}

std::shared_ptr<WinceGdiObject> WinceFindGdiObject(HGDIOBJ handle) { return g_objects->Find(KeyOf(handle)); }

bool WinceRemoveGdiObject(HGDIOBJ handle) { return g_objects->Remove(KeyOf(handle)); }

WinceDeviceBitmap::WinceDeviceBitmap(int width, int height, int bits_per_pixel)
    : WinceDeviceBitmap(width, height, bits_per_pixel, 32, static_cast<size_t>(width) * 4, false) {}

WinceDeviceBitmap::WinceDeviceBitmap(int width, int height, int bits_per_pixel, int depth, size_t stride,
                                     bool section)
    : width_(width),
      height_(height),
      bits_per_pixel_(bits_per_pixel),
      depth_(depth),
      stride_(stride),
      section_(section),
      pixels_((stride * static_cast<size_t>(height) + 3) / 4) {}

std::shared_ptr<WinceDeviceBitmap> WinceDeviceBitmap::NewSection(int width, int height, int depth) {
  size_t stride = (static_cast<size_t>(width) * static_cast<size_t>(depth) / 8 + 3) / 4 * 4;
  return std::shared_ptr<WinceDeviceBitmap>(new WinceDeviceBitmap(width, height, depth, depth, stride, true));
}

WinceSurface WinceDeviceBitmap::Surface() {
  WinceSurface surface;
  surface.bits = Bits();
  surface.width = width_;
  surface.height = height_;
  surface.stride = stride_;
  surface.depth = depth_;
  return surface;
}

int WinceDeviceBitmap::Describe(int size, void* buffer) const {
  if (buffer == nullptr) return sizeof(BITMAP);
  if (size < static_cast<int>(sizeof(BITMAP))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  BITMAP answer{};
  answer.bmWidth = width_;
  answer.bmHeight = height_;
  // Rows of a device bitmap are counted in whole 16-bit words; a section's
  // rows are its memory's.
  answer.bmWidthBytes = section_ ? static_cast<LONG>(stride_)
                                 : static_cast<LONG>((int64_t{width_} * bits_per_pixel_ + 15) / 16 * 2);
  answer.bmPlanes = 1;
  answer.bmBitsPixel = static_cast<WORD>(bits_per_pixel_);
  if (section_) answer.bmBits = const_cast<uint8_t*>(Bits());
  std::memcpy(buffer, &answer, sizeof answer);
  return sizeof answer;
}

extern "C" int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) {
  if (DWORD e = WinceFaultHit("GetObjectW")) {
    SetLastError(e);
    return 0;
  }
  std::shared_ptr<WinceGdiObject> found = WinceFindGdiObject(object);
  if (found == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return found->Describe(size, buffer);
}

extern "C" BOOL DeleteObject(HGDIOBJ object) {
  if (DWORD e = WinceFaultHit("DeleteObject")) {
    SetLastError(e);
    return FALSE;
  }
  if (WinceIsStockObject(object)) return TRUE;
  if (!WinceRemoveGdiObject(object)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
