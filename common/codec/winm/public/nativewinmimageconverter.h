// PNG data decoded through libpng into raw pixels, images drawn over one
// another (badges on icons), and raw pixels turned into device bitmaps.
#pragma once

#include <cstdint>

#include "windows.h"

// Images wider or taller than this are refused, so that a downloaded PNG
// cannot ask for a giant allocation.
constexpr int32_t kMaxPngSide = 2048;

// A decoded picture, rows top to bottom. With alpha: 4 bytes per pixel in
// the order red, green, blue, alpha (colours premultiplied by alpha when
// DecodePng made it), stride 4 * width. Without alpha: one 16-bit 5-6-5 value
// per pixel (red in the top 5 bits), stride 2 * width.
struct RawImage {
  RawImage() = default;
  RawImage(const RawImage&) = delete;
  RawImage& operator=(const RawImage&) = delete;
  ~RawImage();
  // Frees the pixels and zeroes every field.
  void Clear();
  // Exchanges every field with other.
  void Swap(RawImage* other);

  int32_t width = 0;
  int32_t height = 0;
  uint8_t has_alpha = 0;
  int32_t stride = 0;
  uint8_t* pixels = nullptr;  // owned (GAllocate)
};

// Fills image from PNG bytes (palettes, transparency and gray expanded,
// 16-bit samples reduced, interlacing handled). On failure image->pixels is
// null.
void DecodePng(const uint8_t* bytes, int length, RawImage* image);

// One RGBA pixel as a 32-bit value: red in the low byte, alpha in the top.
uint32_t BlendPixel(uint32_t top, uint32_t bottom);

// Draws overlay (with alpha) over base at rect, given in base coordinates;
// out (with alpha) grows to hold both, the base shifted by the negative
// parts of rect's left and top.
void DrawImageOver(const RawImage& overlay, const RawImage& base, const RECT& rect, RawImage* out);

// A device bitmap of image (the caller deletes it); an image with alpha is
// first composited over background in place. Null when the system gives no
// bitmap.
HBITMAP ImageToBitmap(RawImage* image, COLORREF background);
