// Bitmap resources: the packed DIB of an RT_BITMAP resource decoded into a
// device bitmap, and LoadBitmapW.
#include <cstdint>
#include <new>
#include <vector>

#include "wince/coredll/gdi_internal.h"
#include "wince/coredll/modules_internal.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_modules.h"

namespace {

// Turns the packed DIB of a bitmap resource into a device bitmap of 32-bit pixels. LoadBitmapW
// finds the resource and hands its bytes to WinceDecodePackedDib, which has ReadLayout check the
// header and sizes once and then asks PixelAt for one pixel after another. PixelAt reads row bytes
// without checking bounds, so it may run only on a Layout that ReadLayout accepted. The Layout
// points into the caller's bytes, which must outlive the decoding. Errors travel as DWORD codes, 0
// for success, and LoadBitmapW turns them into the last error.
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kMasksSize = 12;
// Compressed forms that are bitmaps all the same, only none this decoder reads.
constexpr uint32_t kRle8 = 1, kRle4 = 2, kJpeg = 4, kPng = 5;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | uint32_t{Get16(p + 2)} << 16; }

// One colour channel of a packed pixel, scaled to 8 bits so that the
// channel's full value becomes 255.
class Channel {
 public:
  // False for a mask that is empty or has gaps.
  bool Set(uint32_t mask) {
    // Without a set bit the shift loop below would find no place to stop.
    if (mask == 0) return false;
    shift_ = 0;
    while ((mask >> shift_ & 1) == 0) ++shift_;
    uint32_t bits = mask >> shift_;
    // An unbroken run of ones shares no bit with its successor: 0x1F & 0x20 is 0, while 0xF00F &
    // 0xF010 leaves 0xF000.
    if ((bits & (bits + 1)) != 0) return false;
    mask_ = mask;
    max_ = bits;
    return true;
  }
  uint8_t Of(uint32_t pixel) const {
    uint64_t value = (pixel & mask_) >> shift_;
    // Half the maximum is added to round to nearest: 16 in a 5-bit channel gives (4080 + 15) / 31
    // = 132.
    return static_cast<uint8_t>((value * 255 + max_ / 2) / max_);
  }

 private:
  uint32_t mask_ = 0;
  uint32_t shift_ = 0;
  uint64_t max_ = 1;
};

struct Layout {
  int width = 0;
  int rows = 0;
  bool top_down = false;
  int bits = 0;
  bool masked = false;  // 16 and 32 bits through channel masks
  Channel red, green, blue;
  std::vector<uint32_t> palette;
  const uint8_t* pixels = nullptr;
  size_t stride = 0;
};

// Everything the header promises, checked against the size.
DWORD ReadLayout(const uint8_t* data, size_t size, Layout* layout) {
  if (size < 4) return ERROR_INVALID_DATA;
  uint32_t header_size = Get32(data);
  if (header_size == kCoreHeaderSize) return ERROR_NOT_SUPPORTED;
  if (header_size < kInfoHeaderSize || header_size > size) return ERROR_INVALID_DATA;
  int32_t width = static_cast<int32_t>(Get32(data + 4));
  int32_t height = static_cast<int32_t>(Get32(data + 8));
  uint16_t planes = Get16(data + 12);
  uint16_t bits = Get16(data + 14);
  uint32_t compression = Get32(data + 16);
  uint32_t colours_used = Get32(data + 32);
  // INT32_MIN has no positive counterpart, so negating it for the row count would overflow.
  if (width <= 0 || height == 0 || height == INT32_MIN || planes != 1) return ERROR_INVALID_DATA;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return ERROR_INVALID_DATA;
  if (compression == kRle8 || compression == kRle4 || compression == kJpeg || compression == kPng) {
    return ERROR_NOT_SUPPORTED;
  }
  bool bitfields = compression == BI_BITFIELDS;
  if (compression != BI_RGB && !(bitfields && (bits == 16 || bits == 32))) return ERROR_INVALID_DATA;

  layout->width = width;
  layout->rows = height < 0 ? -height : height;
  layout->top_down = height < 0;
  layout->bits = bits;
  // The masks follow a plain info header, and sit at the same place inside
  // the larger headers.
  size_t table_at = header_size;
  if (bitfields) {
    // The header check proved only 40 bytes; the three masks end at byte 52.
    if (size < kInfoHeaderSize + kMasksSize) return ERROR_INVALID_DATA;
    if (!layout->red.Set(Get32(data + 40)) || !layout->green.Set(Get32(data + 44)) ||
        !layout->blue.Set(Get32(data + 48))) {
      return ERROR_INVALID_DATA;
    }
    if (bits == 16 && (Get32(data + 40) | Get32(data + 44) | Get32(data + 48)) > 0xFFFF) return ERROR_INVALID_DATA;
    // After a 40-byte header the table starts behind the masks, at 52; a 108-byte header already
    // contains them, so 108 stands.
    if (table_at < kInfoHeaderSize + kMasksSize) table_at = kInfoHeaderSize + kMasksSize;
    layout->masked = true;
  } else if (bits == 16) {
    layout->red.Set(0x7C00);
    layout->green.Set(0x03E0);
    layout->blue.Set(0x001F);
    layout->masked = true;
  }

  // Deeper bitmaps may carry a colour table too, which only their drawing on
  // palette screens uses; it is skipped.
  uint64_t colours = colours_used;
  if (bits <= 8) {
    if (colours > (uint64_t{1} << bits)) return ERROR_INVALID_DATA;
    // A count of zero means the full table, 256 entries at 8 bits.
    if (colours == 0) colours = uint64_t{1} << bits;
  }
  uint64_t pixels_at = table_at + 4 * colours;
  if (pixels_at > size) return ERROR_INVALID_DATA;
  for (uint64_t i = 0; i < colours && bits <= 8; ++i) {
    const uint8_t* quad = data + table_at + 4 * i;
    layout->palette.push_back(WincePixel(quad[2], quad[1], quad[0]));
  }
  // Rows are padded to whole DWORDs: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 * 4 = 12
  // bytes.
  uint64_t stride = (uint64_t{static_cast<uint32_t>(width)} * bits + 31) / 32 * 4;
  uint64_t available = size - pixels_at;
  // The last row's padding has to be present too.
  if (stride > available || stride * static_cast<uint64_t>(layout->rows) > available) return ERROR_INVALID_DATA;
  layout->pixels = data + pixels_at;
  layout->stride = static_cast<size_t>(stride);
  return 0;
}

uint32_t PixelAt(const Layout& layout, const uint8_t* row, int x) {
  switch (layout.bits) {
    case 1:
    case 4:
    case 8: {
      size_t bit = static_cast<size_t>(x) * layout.bits;
      // The leftmost pixel sits in the highest bits: at 4 bits, byte 0x21 gives 2 for x = 0 (shift
      // 4) and 1 for x = 1 (shift 0).
      unsigned index = row[bit / 8] >> (8 - layout.bits - bit % 8) & ((1u << layout.bits) - 1);
      // An index past a short colour table draws black.
      return index < layout.palette.size() ? layout.palette[index] : 0;
    }
    case 16: {
      uint32_t v = Get16(row + 2 * x);
      return WincePixel(layout.red.Of(v), layout.green.Of(v), layout.blue.Of(v));
    }
    case 24: {
      const uint8_t* p = row + 3 * x;
      return WincePixel(p[2], p[1], p[0]);
    }
    default: {
      uint32_t v = Get32(row + 4 * static_cast<size_t>(x));
      return layout.masked ? WincePixel(layout.red.Of(v), layout.green.Of(v), layout.blue.Of(v)) : v;
    }
  }
}

}  // namespace

// Writes *bitmap only on success, so a caller's pointer is unchanged after an error.
DWORD WinceDecodePackedDib(const uint8_t* data, size_t size, std::shared_ptr<WinceDeviceBitmap>* bitmap) {
  Layout layout;
  if (DWORD e = ReadLayout(data, size, &layout)) return e;
  std::shared_ptr<WinceDeviceBitmap> decoded;
  try {
    decoded = std::make_shared<WinceDeviceBitmap>(layout.width, layout.rows, layout.bits);
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  for (int r = 0; r < layout.rows; ++r) {
    const uint8_t* source = layout.pixels + static_cast<size_t>(r) * layout.stride;
    // Bottom-up data stores the lowest row first: of two rows, stored row 0 becomes Row(1).
    uint32_t* target = decoded->Row(layout.top_down ? r : layout.rows - 1 - r);
    for (int x = 0; x < layout.width; ++x) target[x] = PixelAt(layout, source, x);
  }
  *bitmap = std::move(decoded);
  return 0;
}

extern "C" HBITMAP LoadBitmapW(HINSTANCE module, LPCWSTR name) {
  if (DWORD e = WinceFaultHit("LoadBitmapW")) {
    SetLastError(e);
    return nullptr;
  }
  const ResourceTable* table = WinceModuleResources(module);
  // The last error is left as WinceModuleResources set it.
  if (table == nullptr) return nullptr;
  const ResourceEntry* entry = table->Find(RT_BITMAP, name);
  if (entry == nullptr) {
    // Tells a module without a single bitmap from one that merely lacks this name.
    SetLastError(table->HasType(RT_BITMAP) ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  std::shared_ptr<WinceDeviceBitmap> bitmap;
  if (DWORD e = WinceDecodePackedDib(entry->data, entry->size, &bitmap)) {
    SetLastError(e);
    return nullptr;
  }
  return static_cast<HBITMAP>(WinceAddGdiObject(std::move(bitmap)));
}
