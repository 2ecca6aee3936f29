// The stand-in's GDI objects behind their handles, and the device bitmap that
// the rest of GDI (device contexts, BitBlt, DIB sections, text) draws on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "wince_gdi.h"

// A kind of GDI object derives from this. Its handles live in a table of their
// own: DeleteObject removes one, CloseHandle never does. The object itself
// goes when its last holder (a device context it is selected into, say) lets
// go of it.
class WinceGdiObject {
 public:
  virtual ~WinceGdiObject() = default;
  // GetObjectW for this kind: fills buffer (null: only the size needed) and
  // answers the size, or 0 with the last error set.
  virtual int Describe(int size, void* buffer) const = 0;
};

// A new handle, or null with ERROR_NOT_ENOUGH_MEMORY once the handle values are
// used up. Values are never reused in a process and lie far from the values
// of kernel and table handles.
HGDIOBJ WinceAddGdiObject(std::shared_ptr<WinceGdiObject> object);
// The object of a live handle, or null.
std::shared_ptr<WinceGdiObject> WinceFindGdiObject(HGDIOBJ handle);
template <class T>
std::shared_ptr<T> WinceFindGdiObjectOf(HGDIOBJ handle) {
  return std::dynamic_pointer_cast<T>(WinceFindGdiObject(handle));
}
// Removes a live handle; false when there is none.
bool WinceRemoveGdiObject(HGDIOBJ handle);

// A pixel of a device bitmap: 32 bits, 0xXXRRGGBB, so that in memory its bytes
// are blue, green, red and a fourth byte, as in a 32-bit DIB. Drawing leaves
// the fourth byte 0; a 32-bit source keeps its own.
inline uint32_t WincePixel(uint8_t red, uint8_t green, uint8_t blue) {
  return uint32_t{red} << 16 | uint32_t{green} << 8 | blue;
}

// A device bitmap: width x height pixels, rows of width pixels without
// padding, row 0 at the top. Whatever its source, it holds 32-bit pixels; the
// source's depth is kept because the bitmap reports it (GetObjectW). Its
// pixels are not guarded: like the platform's, a bitmap is drawn on by one
// thread at a time.
class WinceDeviceBitmap : public WinceGdiObject {
 public:
  // All pixels 0 (black). Throws std::bad_alloc when the pixels do not fit.
  WinceDeviceBitmap(int width, int height, int bits_per_pixel);

  int width() const { return width_; }
  int height() const { return height_; }
  int bits_per_pixel() const { return bits_per_pixel_; }
  // Row y (0 <= y < height), width pixels.
  uint32_t* Row(int y) { return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_); }
  const uint32_t* Row(int y) const { return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_); }

  int Describe(int size, void* buffer) const override;

 private:
  int width_;
  int height_;
  int bits_per_pixel_;
  std::vector<uint32_t> pixels_;
};

// Decodes a packed DIB (the form of an RT_BITMAP resource: the header, the
// colour table or masks, the rows) of size bytes, reading nothing past them.
// 0 and the bitmap, or the error LoadBitmapW fails with.
DWORD WinceDecodePackedDib(const uint8_t* data, size_t size, std::shared_ptr<WinceDeviceBitmap>* bitmap);
