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

// Pixels in memory, as drawing sees them: 32-bit rows (bytes blue, green,
// red and a fourth byte) or 16-bit 5-6-5 rows, row 0 at the top, stride
// bytes apart. Colours go in and out as 0x00RRGGBB.
struct WinceSurface {
  uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  size_t stride = 0;
  int depth = 32;  // 32 or 16

  uint32_t Get(int x, int y) const {
    const uint8_t* row = bits + static_cast<size_t>(y) * stride;
    if (depth == 16) {
      uint32_t v = static_cast<uint32_t>(row[2 * x] | row[2 * x + 1] << 8);
      // Widened so that a full channel becomes 255.
      return WincePixel(static_cast<uint8_t>((v >> 11) * 255 / 31), static_cast<uint8_t>((v >> 5 & 63) * 255 / 63),
                        static_cast<uint8_t>((v & 31) * 255 / 31));
    }
    const uint8_t* p = row + 4 * static_cast<size_t>(x);
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  }
  void Put(int x, int y, uint32_t pixel) {
    uint8_t* row = bits + static_cast<size_t>(y) * stride;
    if (depth == 16) {
      uint32_t v = (pixel >> 19 & 31) << 11 | (pixel >> 10 & 63) << 5 | (pixel >> 3 & 31);
      row[2 * x] = static_cast<uint8_t>(v);
      row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      return;
    }
    uint8_t* p = row + 4 * static_cast<size_t>(x);
    p[0] = static_cast<uint8_t>(pixel);
    p[1] = static_cast<uint8_t>(pixel >> 8);
    p[2] = static_cast<uint8_t>(pixel >> 16);
    p[3] = static_cast<uint8_t>(pixel >> 24);
  }
};

// A device bitmap: width x height pixels, row 0 at the top. A decoded
// resource holds 32-bit rows without padding whatever its source's depth (the
// depth is kept because the bitmap reports it); a DIB section holds its rows
// in its own format, padded to 4 bytes, in memory its creator writes. Its
// pixels are not guarded: like the platform's, a bitmap is drawn on by one
// thread at a time.
class WinceDeviceBitmap : public WinceGdiObject {
 public:
  // All pixels 0 (black). Throws std::bad_alloc when the pixels do not fit.
  WinceDeviceBitmap(int width, int height, int bits_per_pixel);
  // A DIB section of depth 32 or 16.
  static std::shared_ptr<WinceDeviceBitmap> NewSection(int width, int height, int depth);

  int width() const { return width_; }
  int height() const { return height_; }
  int bits_per_pixel() const { return bits_per_pixel_; }
  // Row y (0 <= y < height) of a 32-bit bitmap, width pixels.
  uint32_t* Row(int y) { return reinterpret_cast<uint32_t*>(Bits() + static_cast<size_t>(y) * stride_); }
  const uint32_t* Row(int y) const {
    return reinterpret_cast<const uint32_t*>(Bits() + static_cast<size_t>(y) * stride_);
  }
  uint8_t* Bits() { return reinterpret_cast<uint8_t*>(pixels_.data()); }
  const uint8_t* Bits() const { return reinterpret_cast<const uint8_t*>(pixels_.data()); }
  WinceSurface Surface();

  // The DC it is selected into (a bitmap is in one at most), or null.
  const void* selected_in = nullptr;

  int Describe(int size, void* buffer) const override;

 private:
  WinceDeviceBitmap(int width, int height, int bits_per_pixel, int depth, size_t stride, bool section);

  int width_;
  int height_;
  int bits_per_pixel_;
  int depth_;  // of the rows in memory
  size_t stride_;
  bool section_;
  std::vector<uint32_t> pixels_;
};

// Decodes a packed DIB (the form of an RT_BITMAP resource: the header, the
// colour table or masks, the rows) of size bytes, reading nothing past them.
// 0 and the bitmap, or the error LoadBitmapW fails with.
DWORD WinceDecodePackedDib(const uint8_t* data, size_t size, std::shared_ptr<WinceDeviceBitmap>* bitmap);
