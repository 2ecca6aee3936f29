// Fuzz target for the PNG decoder: every input is decoded; a decoded image
// must have the sizes it claims and colours premultiplied by its alpha.
#include <cstddef>
#include <cstdint>

#include "common/codec/winm/public/nativewinmimageconverter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RawImage image;
  DecodePng(data, static_cast<int>(size), &image);
  if (image.pixels == nullptr) return 0;
  if (image.width < 1 || image.width > kMaxPngSide || image.height < 1 || image.height > kMaxPngSide) __builtin_trap();
  if (image.stride != (image.has_alpha ? 4 : 2) * image.width) __builtin_trap();
  if (!image.has_alpha) return 0;
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* p = image.pixels + static_cast<size_t>(image.stride) * y;
    for (int x = 0; x < image.width; ++x, p += 4) {
      if (p[0] > p[3] || p[1] > p[3] || p[2] > p[3]) __builtin_trap();
    }
  }
  return 0;
}
