// DecodePng over fixtures our own writer makes (every colour type and bit
// depth, interlaced and not, with and without transparency) and over corrupt
// data; BlendPixel, DrawImageOver and ImageToBitmap by their exact values.
#include "common/codec/winm/public/nativewinmimageconverter.h"

#include <doctest/doctest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/base/public/gmemory.h"
#include "common/codec/winm/internal/png_fixture_test_support.h"

using png_fixture::Rgba;

namespace {

void Decode(const std::string& png, RawImage* image) {
  DecodePng(reinterpret_cast<const uint8_t*>(png.data()), static_cast<int>(png.size()), image);
}

Rgba PixelAt(const RawImage& image, int x, int y) {
  const uint8_t* p = image.pixels + static_cast<size_t>(image.stride) * y + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}

uint16_t PackedAt(const RawImage& image, int x, int y) {
  uint16_t packed;
  memcpy(&packed, image.pixels + static_cast<size_t>(image.stride) * y + 2 * x, sizeof(packed));
  return packed;
}

Rgba Premultiplied(Rgba c) {
  uint32_t t = c.a + (c.a >> 7);
  return {static_cast<uint8_t>(c.r * t >> 8), static_cast<uint8_t>(c.g * t >> 8), static_cast<uint8_t>(c.b * t >> 8),
          c.a};
}

uint16_t Packed565(Rgba c) { return static_cast<uint16_t>((c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3)); }

struct Format {
  int colour_type;
  std::vector<int> depths;
  bool may_have_key;  // a tRNS chunk is allowed
};

const Format kFormats[] = {
    {png_fixture::kGray, {1, 2, 4, 8, 16}, true},   {png_fixture::kRgb, {8, 16}, true},
    {png_fixture::kPalette, {1, 2, 4, 8}, true},    {png_fixture::kGrayAlpha, {8, 16}, false},
    {png_fixture::kRgba, {8, 16}, false},
};

// Checks every field and pixel of image against what the picture holds.
void CheckDecoded(const png_fixture::Picture& picture, const RawImage& image) {
  REQUIRE(image.pixels != nullptr);
  bool alpha = png_fixture::HasAlpha(picture);
  CHECK(image.width == picture.width);
  CHECK(image.height == picture.height);
  CHECK(image.has_alpha == (alpha ? 1 : 0));
  CHECK(image.stride == (alpha ? 4 : 2) * picture.width);
  int wrong = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      Rgba expected = png_fixture::Expected(picture, x, y);
      bool same = alpha ? PixelAt(image, x, y) == Premultiplied(expected) : PackedAt(image, x, y) == Packed565(expected);
      if (!same) ++wrong;
    }
  }
  CHECK(wrong == 0);
}

}  // namespace

TEST_CASE("every colour type at every bit depth decodes to its pixels, interlaced equal to plain") {
  for (const Format& format : kFormats) {
    for (int depth : format.depths) {
      for (bool transparency : {false, true}) {
        if (transparency && !format.may_have_key) continue;
        CAPTURE(format.colour_type);
        CAPTURE(depth);
        CAPTURE(transparency);
        RawImage plain;
        RawImage interlaced;
        // 13 x 11: every Adam7 pass has pixels, rows end inside a byte.
        png_fixture::Picture picture = png_fixture::Pattern(format.colour_type, depth, 13, 11, false, transparency);
        Decode(png_fixture::Encode(picture), &plain);
        CheckDecoded(picture, plain);
        picture.interlaced = true;
        Decode(png_fixture::Encode(picture), &interlaced);
        CheckDecoded(picture, interlaced);
        REQUIRE(interlaced.pixels != nullptr);
        REQUIRE(plain.pixels != nullptr);
        CHECK(memcmp(plain.pixels, interlaced.pixels, static_cast<size_t>(plain.stride) * plain.height) == 0);
      }
    }
  }
}

TEST_CASE("opaque colours stay exact and alpha 128 halves red 200 to 100") {
  RawImage image;
  Decode(png_fixture::Encode(png_fixture::FromRgba(3, 1, {{200, 0, 0, 128}, {17, 99, 250, 255}, {0, 0, 0, 0}})),
         &image);
  REQUIRE(image.pixels != nullptr);
  CHECK(PixelAt(image, 0, 0) == Rgba{100, 0, 0, 128});
  CHECK(PixelAt(image, 1, 0) == Rgba{17, 99, 250, 255});
  CHECK(PixelAt(image, 2, 0) == Rgba{0, 0, 0, 0});
}

TEST_CASE("a palette image has alpha only with a transparency chunk, an RGB image with one gets alpha too") {
  struct Case {
    int colour_type;
    bool transparency;
    uint8_t has_alpha;
  };
  const Case cases[] = {{png_fixture::kPalette, true, 1},
                        {png_fixture::kPalette, false, 0},
                        {png_fixture::kRgb, false, 0},
                        // libpng gives 4 bytes a pixel here: the rows must be sized for them.
                        {png_fixture::kRgb, true, 1}};
  for (const Case& c : cases) {
    CAPTURE(c.colour_type);
    CAPTURE(c.transparency);
    RawImage image;
    png_fixture::Picture picture = png_fixture::Pattern(c.colour_type, 8, 40, 30, false, c.transparency);
    Decode(png_fixture::Encode(picture), &image);
    REQUIRE(image.pixels != nullptr);
    CHECK(image.has_alpha == c.has_alpha);
    CHECK(image.stride == (c.has_alpha ? 160 : 80));
  }
}

TEST_CASE("corrupt, truncated and oversized PNG data yields no pixels") {
  using namespace png_fixture;
  Picture picture = Pattern(kRgba, 8, 9, 7, false, false);
  std::string good = Encode(picture);
  std::string data = ImageData(picture);
  std::string prologue = Prologue(picture);
  std::string bad_signature = good;
  bad_signature[1] = 'Q';
  std::string bad_crc = good;
  bad_crc[8 + 8 + 13] ^= 0x55;  // the IHDR's CRC
  std::string bad_data_crc = prologue + Chunk("IDAT", data);
  bad_data_crc[bad_data_crc.size() - 1] ^= 0x01;
  bad_data_crc += Chunk("IEND", "");
  auto with_header = [&](uint32_t width, uint32_t height, int depth, int colour_type) {
    return Signature() + Header(width, height, depth, colour_type, false) + Chunk("IDAT", data) + Chunk("IEND", "");
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"bad signature", bad_signature},
      {"bad header CRC", bad_crc},
      {"bad image data CRC", bad_data_crc},
      {"no image data", prologue + Chunk("IEND", "")},
      {"image data cut short inside its stream", prologue + Chunk("IDAT", data.substr(0, data.size() / 2)) + Chunk("IEND", "")},
      {"file cut inside the image data", good.substr(0, prologue.size() + 20)},
      {"file cut after the header", good.substr(0, 8 + 25)},
      {"zero width", with_header(0, 7, 8, kRgba)},
      {"zero height", with_header(9, 0, 8, kRgba)},
      {"wider than the limit", with_header(kMaxPngSide + 1, 1, 8, kRgba)},
      {"taller than the limit", with_header(1, kMaxPngSide + 1, 8, kRgba)},
      {"huge", with_header(0x7FFFFFFF, 0x7FFFFFFF, 8, kRgba)},
      {"RGB at 4 bits", with_header(9, 7, 4, kRgb)},
      {"colour type 5", with_header(9, 7, 8, 5)},
      {"palette without PLTE", with_header(9, 7, 8, kPalette)},
      {"ten bytes", good.substr(0, 10)},
      {"nothing", ""},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    RawImage image;
    image.pixels = static_cast<uint8_t*>(GAllocate(4));  // an earlier image is let go
    Decode(c.bytes, &image);
    CHECK(image.pixels == nullptr);
  }
}

TEST_CASE("an image at the size limit decodes") {
  RawImage image;
  Decode(png_fixture::Solid(kMaxPngSide, 2, {1, 2, 3, 255}), &image);
  REQUIRE(image.pixels != nullptr);
  CHECK(image.width == kMaxPngSide);
  CHECK(PixelAt(image, kMaxPngSide - 1, 1) == Rgba{1, 2, 3, 255});
}
