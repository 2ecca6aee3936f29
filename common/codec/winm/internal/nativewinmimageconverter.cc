// PNG decoding over libpng, image composition and device bitmaps.
#include "common/codec/winm/public/nativewinmimageconverter.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <utility>

#include "common/base/public/gmemory.h"
#include "common/base/public/logging.h"

// Decodes PNG data into a RawImage, composes one image over another and turns an image into a
// device bitmap. has_alpha selects the layout that the steps share: four bytes a pixel with red
// first, or two bytes a pixel in 5-6-5. A RawImage owns its pixel buffer, which comes from
// GAllocate and goes back through GFree. Decoding runs libpng inside one guarded call, and the
// buffers it fills are converted and released only after that call has returned, whether it
// succeeded or jumped out on an error.
RawImage::~RawImage() { GFree(pixels); }

// Nulling pixels after the free keeps the destructor, or a second Clear, from releasing the same
// block again.
void RawImage::Clear() {
  GFree(pixels);
  pixels = nullptr;
  width = 0;
  height = 0;
  has_alpha = 0;
  stride = 0;
}

// Ownership moves with the pointers and no pixel is copied, so each destructor frees the buffer
// its image ended up with.
void RawImage::Swap(RawImage* other) {
  std::swap(width, other->width);
  std::swap(height, other->height);
  std::swap(has_alpha, other->has_alpha);
  std::swap(stride, other->stride);
  std::swap(pixels, other->pixels);
}

namespace {

struct PngSource {
  const uint8_t* data;
  size_t size;
  // Never passes size, which keeps the subtraction in PngReadCallback from wrapping around.
  size_t offset;
};

void PngReadCallback(png_structp png, png_bytep out, png_size_t length) {
  PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
  // png_error does not return, so the copy runs only when the whole request can be met.
  if (length > source->size - source->offset) png_error(png, "Not enough data to read for png");
  memcpy(out, source->data + source->offset, length);
  source->offset += length;
}

// libpng requires that an error handler never return. The jump lands in ReadGuarded, where setjmp
// then answers 1; the message is dropped.
[[noreturn]] void PngErrorCallback(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void PngWarningCallback(png_structp, png_const_charp) {}

// Paired with PngRelease, so libpng's own blocks come from and return to the same allocator.
png_voidp PngAllocate(png_structp, png_alloc_size_t size) { return GAllocate(size); }

void PngRelease(png_structp, png_voidp block) { GFree(block); }

// Everything a decode holds, plain data only: libpng's errors jump over the
// frames that fill it, so nothing here may need a destructor.
struct PngDecode {
  // DecodePng zeroes the whole struct first and releases from it afterwards, so a pointer must be
  // stored here as soon as it exists or an error jump would leak it.
  png_structp png;
  png_infop info;
  png_infop end_info;
  // Points into row_buffer or pixels, one entry per row; the array itself is a separate block.
  png_bytep* rows;
  uint8_t* row_buffer;  // 3 bytes per pixel, for images without alpha
  uint8_t* pixels;
  int32_t width;
  int32_t height;
  bool has_alpha;
};

// Brings each accepted format to 8-bit RGB or RGBA. A 4-bit gray image with a tRNS chunk, for
// instance, is widened to 8 bits, tripled to RGB and given alpha, which makes 4 channels.
void RequestTransforms(PngDecode* d) {
  png_structp png = d->png;
  png_infop info = d->info;
  int colour_type = png_get_color_type(png, info);
  int depth = png_get_bit_depth(png, info);
  if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
    if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
  }
  // Any transparency chunk gives the image an alpha channel, whatever its
  // colour type.
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  // Keeps the high byte of a sample: 0x1234 becomes 0x12.
  if (depth == 16) png_set_strip_16(png);
}

// The libpng calls of a decode; an error jumps out of here.
void ReadPng(PngDecode* d) {
  png_structp png = d->png;
  png_infop info = d->info;
  png_read_info(png, info);
  png_uint_32 width = png_get_image_width(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  // Checked before the casts and the size products below, so those work on sides between 1 and
  // kMaxPngSide.
  if (width == 0 || height == 0 || width > kMaxPngSide || height > kMaxPngSide) png_error(png, "size");
  d->width = static_cast<int32_t>(width);
  d->height = static_cast<int32_t>(height);
  RequestTransforms(d);
  // Answers 7 for an Adam7 image and 1 for a plain one. It has to come before
  // png_read_update_info, which settles the output layout.
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  int channels = png_get_channels(png, info);
  size_t row_bytes = png_get_rowbytes(png, info);
  // The channel count and row length now describe the transformed rows. Unless they match exactly,
  // the row pointers and the later conversion would step through memory wrongly.
  if (png_get_bit_depth(png, info) != 8 || (channels != 3 && channels != 4) ||
      row_bytes != static_cast<size_t>(channels) * width) {
    png_error(png, "layout");
  }
  d->has_alpha = channels == 4;
  // This is the stride of the finished image, not of libpng's rows: 13 pixels take 52 bytes with
  // alpha and 26 without, while the RGB rows take 39.
  size_t stride = static_cast<size_t>(d->has_alpha ? 4 : 2) * width;
  d->pixels = static_cast<uint8_t*>(GAllocate(stride * height));
  // Rows with alpha are read straight into the output and converted there.
  uint8_t* target = d->pixels;
  if (!d->has_alpha) target = d->row_buffer = static_cast<uint8_t*>(GAllocate(row_bytes * height));
  d->rows = static_cast<png_bytep*>(GAllocate(sizeof(png_bytep) * height));
  // With alpha, row_bytes equals stride, so the rows already lie where the finished image needs
  // them.
  for (png_uint_32 y = 0; y < height; ++y) d->rows[y] = target + row_bytes * y;
  // The same rows are passed again on each pass, because a later interlace pass adds pixels to
  // what earlier ones left there.
  for (int pass = 0; pass < passes; ++pass) png_read_rows(png, d->rows, nullptr, height);
  // Reads the chunks after the image data too, so an error there fails the decode although the
  // pixels are in.
  png_read_end(png, d->end_info);
}

// Answers whether the decode got through; setjmp lives in a frame of its own
// that keeps no values across the jump.
bool ReadGuarded(PngDecode* d) {
  // Answers 0 when set up and 1 when an error jumps back, so ReadPng runs once.
  if (setjmp(png_jmpbuf(d->png))) return false;
  ReadPng(d);
  return true;
}

void Premultiply(uint8_t* pixels, size_t count) {
  for (size_t i = 0; i < count; ++i, pixels += 4) {
    // Maps alpha 255 to 256 so that opaque colours pass unchanged. Alpha 128 gives 129, and red
    // 200 becomes 200 * 129 >> 8 = 100.
    uint32_t t = pixels[3] + (pixels[3] >> 7);
    pixels[0] = static_cast<uint8_t>(pixels[0] * t >> 8);
    pixels[1] = static_cast<uint8_t>(pixels[1] * t >> 8);
    pixels[2] = static_cast<uint8_t>(pixels[2] * t >> 8);
  }
}

void PackRgb565(const uint8_t* rgb, uint8_t* out, size_t count) {
  uint16_t* packed = reinterpret_cast<uint16_t*>(out);
  for (size_t i = 0; i < count; ++i, rgb += 3) {
    // The low bits are cut off, not rounded: (255, 0, 0) packs to 0xF800 and a red of 7 to 0.
    packed[i] = static_cast<uint16_t>((rgb[0] >> 3) << 11 | (rgb[1] >> 2) << 5 | (rgb[2] >> 3));
  }
}

}  // namespace

// The old image is dropped first and the fields are filled only at the very end, so after any
// failure the caller finds a cleared image with null pixels.
void DecodePng(const uint8_t* bytes, int length, RawImage* image) {
  image->Clear();
  if (bytes == nullptr || length <= 0) return;
  PngSource source{bytes, static_cast<size_t>(length), 0};
  PngDecode d{};
  d.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, PngErrorCallback, PngWarningCallback, nullptr,
                                   PngAllocate, PngRelease);
  if (d.png == nullptr) return;
  d.info = png_create_info_struct(d.png);
  d.end_info = png_create_info_struct(d.png);
  bool ok = false;
  if (d.info != nullptr && d.end_info != nullptr) {
    png_set_read_fn(d.png, &source, PngReadCallback);
    png_set_user_limits(d.png, kMaxPngSide, kMaxPngSide);
    ok = ReadGuarded(&d);
  }
  // Runs after success and failure alike. It frees only what libpng made; the row table and pixel
  // buffers are released separately below.
  png_destroy_read_struct(&d.png, &d.info, &d.end_info);
  GFree(d.rows);
  size_t count = static_cast<size_t>(d.width) * static_cast<size_t>(d.height);
  // The alpha image is converted in place, while the opaque one is packed from row_buffer into
  // pixels, which is why row_buffer is freed only after this.
  if (ok && d.has_alpha) Premultiply(d.pixels, count);
  if (ok && !d.has_alpha) PackRgb565(d.row_buffer, d.pixels, count);
  GFree(d.row_buffer);
  if (!ok) {
    GFree(d.pixels);
    return;
  }
  image->width = d.width;
  image->height = d.height;
  image->has_alpha = d.has_alpha ? 1 : 0;
  image->stride = (d.has_alpha ? 4 : 2) * d.width;
  // Ownership passes to the image, whose destructor will free the block.
  image->pixels = d.pixels;
}

namespace {

// Puts red in the low byte and alpha in the high one, whatever the byte order or alignment.
// StorePixel is its exact inverse.
uint32_t LoadPixel(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void StorePixel(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

// A 5-6-5 pixel as an opaque RGBA value.
uint32_t WidenRgb565(uint16_t packed) {
  // Scales so that full intensity reaches 255: 31 gives 255 and 1 gives 8.
  uint32_t r = (packed >> 11) * 255u / 31u;
  uint32_t g = ((packed >> 5) & 0x3F) * 255u / 63u;
  uint32_t b = (packed & 0x1F) * 255u / 31u;
  return r | g << 8 | b << 16 | 0xFF000000u;
}

// x and y must lie inside the base, as nothing is checked here; DrawImageOver tests in_base first.
uint32_t BasePixel(const RawImage& base, int x, int y) {
  const uint8_t* row = base.pixels + static_cast<size_t>(base.stride) * y;
  if (base.has_alpha) return LoadPixel(row + 4 * x);
  uint16_t packed;
  memcpy(&packed, row + 2 * x, sizeof(packed));
  return WidenRgb565(packed);
}

}  // namespace

uint32_t BlendPixel(uint32_t top, uint32_t bottom) {
  uint32_t alpha_top = top >> 24;
  uint32_t alpha_bottom = bottom >> 24;
  // These shortcuts return a pixel bit for bit. Past them both alphas are at least 1, so the
  // combined alpha used as a divisor below is not zero.
  if (alpha_top == 255 || alpha_bottom == 0) return top;
  if (alpha_top == 0) return bottom;
  // Two alphas of 128 give 255 - 127 * 127 / 255 = 192.
  uint32_t alpha = 255 - (255 - alpha_top) * (255 - alpha_bottom) / 255;
  uint32_t result = alpha << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t ct = (top >> shift) & 0xFF;
    uint32_t cb = (bottom >> shift) & 0xFF;
    uint32_t c = ((((cb * (alpha_bottom + 1)) >> 8) * (256 - alpha_top)) >> 8) + ((ct * (alpha_top + 1)) >> 8);
    result |= (c * 255 / alpha) << shift;
  }
  return result;
}

// rect is in base coordinates, and the output grows to hold both the base and rect. out must be
// neither input, since Clear frees its pixels before the loop reads them.
void DrawImageOver(const RawImage& overlay, const RawImage& base, const RECT& rect, RawImage* out) {
  KDASSERT(base.pixels != nullptr);
  KDASSERT(overlay.pixels != nullptr);
  KDEXPECT(overlay.has_alpha);
  KDEXPECT(overlay.width == rect.right - rect.left && overlay.height == rect.bottom - rect.top);
  KDASSERT(overlay.stride == 4 * overlay.width);
  // A rect starting at -4 moves everything by 4. With a right edge of 12 and a base 32 wide, the
  // output is 32 + 4 = 36 wide.
  int shift_x = std::max<int>(0, -rect.left);
  int shift_y = std::max<int>(0, -rect.top);
  int width = std::max<int>(rect.right, base.width) + shift_x;
  int height = std::max<int>(rect.bottom, base.height) + shift_y;
  // An overlay smaller than its rectangle is read only where it has pixels.
  int overlay_right = rect.left + std::min<int>(overlay.width, rect.right - rect.left);
  int overlay_bottom = rect.top + std::min<int>(overlay.height, rect.bottom - rect.top);
  out->Clear();
  out->width = width;
  out->height = height;
  out->has_alpha = 1;
  out->stride = 4 * width;
  out->pixels = static_cast<uint8_t*>(GAllocate(static_cast<size_t>(out->stride) * height));
  for (int y = 0; y < height; ++y) {
    int base_y = y - shift_y;
    uint8_t* row = out->pixels + static_cast<size_t>(out->stride) * y;
    for (int x = 0; x < width; ++x) {
      int base_x = x - shift_x;
      bool in_base = base_x >= 0 && base_x < base.width && base_y >= 0 && base_y < base.height;
      bool in_overlay = base_x >= rect.left && base_x < overlay_right && base_y >= rect.top && base_y < overlay_bottom;
      // Where neither image reaches, zero is stored, so no byte of the fresh buffer stays unset.
      uint32_t pixel = 0;
      if (in_overlay) {
        const uint8_t* source = overlay.pixels + static_cast<size_t>(overlay.stride) * (base_y - rect.top);
        pixel = LoadPixel(source + 4 * (base_x - rect.left));
        if (in_base) pixel = BlendPixel(pixel, BasePixel(base, base_x, base_y));
      } else if (in_base) {
        pixel = BasePixel(base, base_x, base_y);
      }
      StorePixel(row + 4 * x, pixel);
    }
  }
}

namespace {

// The header and the four masks that follow it.
struct BitmapDescription {
  // The masks must follow the header directly, where CreateDIBSection looks for them when the
  // compression is a bit-fields kind.
  BITMAPINFOHEADER header;
  DWORD masks[4];
};

// Each pixel over the background, alpha dropped, as 0x00RRGGBB.
void CompositeOver(RawImage* image, COLORREF background) {
  uint32_t bg[3] = {GetRValue(background), GetGValue(background), GetBValue(background)};
  for (int y = 0; y < image->height; ++y) {
    uint8_t* p = image->pixels + static_cast<size_t>(image->stride) * y;
    for (int x = 0; x < image->width; ++x, p += 4) {
      uint32_t a = p[3];
      uint8_t c[3];
      // Red 100 at alpha 128 over white gives (100 * 129 >> 8) + (255 * 128 >> 8) = 50 + 127 =
      // 177. All three channels are computed first because the stores below swap red and blue.
      for (int i = 0; i < 3; ++i) c[i] = static_cast<uint8_t>((p[i] * (a + 1) >> 8) + (bg[i] * (256 - a) >> 8));
      p[0] = c[2];
      p[1] = c[1];
      p[2] = c[0];
      p[3] = 0;
    }
  }
}

}  // namespace

// Works in place on an image with alpha and leaves its alpha bytes at 0, so a second call on it
// would yield the background alone. The caller owns the returned bitmap.
HBITMAP ImageToBitmap(RawImage* image, COLORREF background) {
  if (image->pixels == nullptr) return nullptr;
  if (image->has_alpha) CompositeOver(image, background);
  BitmapDescription description{};
  BITMAPINFOHEADER& h = description.header;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = image->width;
  // A negative height asks for a top-down bitmap, matching the row order of RawImage.
  h.biHeight = -image->height;
  h.biPlanes = 1;
  if (image->has_alpha) {
    h.biBitCount = 32;
    h.biCompression = BI_ALPHABITFIELDS;
    description.masks[0] = 0xFF0000;
    description.masks[1] = 0xFF00;
    description.masks[2] = 0xFF;
  } else {
    h.biBitCount = 16;
    h.biCompression = BI_BITFIELDS;
    description.masks[0] = 0xF800;
    description.masks[1] = 0x07E0;
    description.masks[2] = 0x001F;
  }
  h.biSizeImage = static_cast<DWORD>(image->stride) * static_cast<DWORD>(image->height);
  HDC dc = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  HBITMAP bitmap =
      CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&description), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dc != nullptr) DeleteDC(dc);
  if (bitmap == nullptr || bits == nullptr) {
    if (bitmap != nullptr) DeleteObject(bitmap);
    return nullptr;
  }
  size_t stride = static_cast<size_t>(image->stride);
  // DIB rows start on 4-byte boundaries. A 5-6-5 image of odd width does not fill its last word:
  // width 3 has 6 bytes a row and needs 8, so it is copied row by row.
  if (stride % 4 == 0) {
    memcpy(bits, image->pixels, stride * image->height);
  } else {
    size_t padded = (stride + 3) & ~static_cast<size_t>(3);
    for (int y = 0; y < image->height; ++y) {
      memcpy(static_cast<uint8_t*>(bits) + padded * y, image->pixels + stride * y, stride);
    }
  }
  return bitmap;
}
