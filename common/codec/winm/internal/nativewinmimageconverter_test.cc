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
#include "testing/test_device.h"
#include "wince_device.h"

using png_fixture::Rgba;

namespace {

// Checks the converter from PNG bytes to device bitmap against values worked out independently of
// it. Patterns from the fixture writer are encoded, decoded and compared pixel by pixel, with the
// expected straight colours first premultiplied or packed the way the decoder should store them.
// The blending and bitmap cases skip PNG altogether and fill a RawImage by hand. Pixels are
// compared as Rgba values, as 5-6-5 words, or as 32-bit values with red in the low byte, the form
// BlendPixel takes.
void Decode(const std::string& png, RawImage* image) {
  DecodePng(reinterpret_cast<const uint8_t*>(png.data()), static_cast<int>(png.size()), image);
}

// Only for images with alpha, where a pixel is 4 bytes; 5-6-5 images are read with PackedAt.
Rgba PixelAt(const RawImage& image, int x, int y) {
  const uint8_t* p = image.pixels + static_cast<size_t>(image.stride) * y + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}

uint16_t PackedAt(const RawImage& image, int x, int y) {
  uint16_t packed;
  memcpy(&packed, image.pixels + static_cast<size_t>(image.stride) * y + 2 * x, sizeof(packed));
  return packed;
}

// Repeats the decoder's rounding: alpha 128 scales by 129 / 256, so 200 becomes 100, and alpha 255
// scales by exactly 1.
Rgba Premultiplied(Rgba c) {
  uint32_t t = c.a + (c.a >> 7);
  return {static_cast<uint8_t>(c.r * t >> 8), static_cast<uint8_t>(c.g * t >> 8), static_cast<uint8_t>(c.b * t >> 8),
          c.a};
}

// Drops low bits like the decoder, so Rgba 255, 0, 0 gives 0xF800.
uint16_t Packed565(Rgba c) { return static_cast<uint16_t>((c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3)); }

struct Format {
  int colour_type;
  std::vector<int> depths;
  bool may_have_key;  // a tRNS chunk is allowed
};

// The types with an alpha channel of their own allow no tRNS chunk, hence their false.
const Format kFormats[] = {
    {png_fixture::kGray, {1, 2, 4, 8, 16}, true},   {png_fixture::kRgb, {8, 16}, true},
    {png_fixture::kPalette, {1, 2, 4, 8}, true},    {png_fixture::kGrayAlpha, {8, 16}, false},
    {png_fixture::kRgba, {8, 16}, false},
};

// Checks every field and pixel of image against what the picture holds.
void CheckDecoded(const png_fixture::Picture& picture, const RawImage& image) {
  // Ends the test case here when decoding failed, since the loops below would read through a null
  // pointer.
  REQUIRE(image.pixels != nullptr);
  bool alpha = png_fixture::HasAlpha(picture);
  CHECK(image.width == picture.width);
  CHECK(image.height == picture.height);
  CHECK(image.has_alpha == (alpha ? 1 : 0));
  CHECK(image.stride == (alpha ? 4 : 2) * picture.width);
  // Mismatches are counted and checked once, so a broken format gives one failure instead of one
  // for each pixel.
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
        // Leaves 11 type and depth pairs with and without transparency and 4 without, 26 pictures
        // in all, each encoded twice.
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
        // Only the encoding changes; the samples stay, so the same expected pixels apply to both
        // images.
        picture.interlaced = true;
        Decode(png_fixture::Encode(picture), &interlaced);
        CheckDecoded(picture, interlaced);
        REQUIRE(interlaced.pixels != nullptr);
        REQUIRE(plain.pixels != nullptr);
        // Sound as a byte comparison because CheckDecoded has already confirmed that both images
        // have the same size and stride.
        CHECK(memcmp(plain.pixels, interlaced.pixels, static_cast<size_t>(plain.stride) * plain.height) == 0);
      }
    }
  }
}

TEST_CASE("opaque colours stay exact and alpha 128 halves red 200 to 100") {
  RawImage image;
  // The first pixel scales by 128 + 1 = 129, and 200 * 129 >> 8 = 100. The opaque one scales by
  // 256 >> 8, which changes nothing.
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
    // Compared with the image field directly, and also decides the expected stride.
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
    // For a width of 40, 4 bytes a pixel make 160 and 2 bytes make 80.
    CHECK(image.stride == (c.has_alpha ? 160 : 80));
  }
}

TEST_CASE("corrupt, truncated and oversized PNG data yields no pixels") {
  using namespace png_fixture;
  // The source of the damaged files below. Its compressed data is for 9 x 7 RGBA pixels, also
  // where a header claims something else.
  Picture picture = Pattern(kRgba, 8, 9, 7, false, false);
  std::string good = Encode(picture);
  std::string data = ImageData(picture);
  std::string prologue = Prologue(picture);
  std::string bad_signature = good;
  bad_signature[1] = 'Q';
  std::string bad_crc = good;
  // 8 bytes of signature, 8 of chunk length and type and 13 of header data put the first CRC byte
  // at index 29.
  bad_crc[8 + 8 + 13] ^= 0x55;  // the IHDR's CRC
  std::string bad_data_crc = prologue + Chunk("IDAT", data);
  // Must come before IEND is added, while the last byte still belongs to the CRC of the image
  // data.
  bad_data_crc[bad_data_crc.size() - 1] ^= 0x01;
  bad_data_crc += Chunk("IEND", "");
  // Builds the chunk with a matching CRC, so the file is refused for its header values and not for
  // a checksum.
  auto with_header = [&](uint32_t width, uint32_t height, int depth, int colour_type) {
    return Signature() + Header(width, height, depth, colour_type, false) + Chunk("IDAT", data) + Chunk("IEND", "");
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The cuts are placed by size: 8 + 25 keeps the signature and the whole IHDR chunk, and the
  // prologue plus 20 keeps the IDAT length and type and 12 bytes of its data.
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
    // Null also shows that the block given to the image beforehand is no longer attached to it.
    CHECK(image.pixels == nullptr);
  }
}

TEST_CASE("an image at the size limit decodes") {
  RawImage image;
  // Two rows keep the image small while its width sits exactly at the limit. The fixture writes
  // colour type 6, so the image has alpha although each pixel is opaque.
  Decode(png_fixture::Solid(kMaxPngSide, 2, {1, 2, 3, 255}), &image);
  REQUIRE(image.pixels != nullptr);
  CHECK(image.width == kMaxPngSide);
  // The last pixel of the last row, which a wrong stride would misplace.
  CHECK(PixelAt(image, kMaxPngSide - 1, 1) == Rgba{1, 2, 3, 255});
}

namespace {

// An RGBA pixel as BlendPixel takes it: red in the low byte.
constexpr uint32_t Pixel(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

// A width x height image with alpha, each pixel from pixel_at(x, y).
template <typename F>
void FillRgba(RawImage* image, int width, int height, F pixel_at) {
  // Clearing first lets an image be filled again without losing its old buffer. Values are stored
  // as given, with no premultiplying.
  image->Clear();
  image->width = width;
  image->height = height;
  image->has_alpha = 1;
  image->stride = 4 * width;
  image->pixels = static_cast<uint8_t*>(GAllocate(static_cast<size_t>(image->stride) * height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t v = pixel_at(x, y);
      uint8_t* p = image->pixels + static_cast<size_t>(image->stride) * y + 4 * x;
      // The low byte goes first, which puts red at p[0] as the converter expects.
      for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
  }
}

// Turns stored bytes back into the form Pixel builds, so results can be compared with BlendPixel
// directly.
uint32_t ValueAt(const RawImage& image, int x, int y) {
  Rgba c = PixelAt(image, x, y);
  return Pixel(c.r, c.g, c.b, c.a);
}

}  // namespace

TEST_CASE("BlendPixel: an opaque top, a transparent top or bottom, and two half-transparent pixels") {
  struct Case {
    uint32_t top;
    uint32_t bottom;
    uint32_t blended;
  };
  // The first three pairs take the early returns and must come back bit for bit; only the last
  // runs through the arithmetic.
  const Case cases[] = {
      {Pixel(1, 2, 3, 255), Pixel(9, 9, 9, 200), Pixel(1, 2, 3, 255)},
      {Pixel(1, 2, 3, 0), Pixel(9, 8, 7, 200), Pixel(9, 8, 7, 200)},
      {Pixel(1, 2, 3, 100), Pixel(9, 8, 7, 0), Pixel(1, 2, 3, 100)},
      // alpha 255 - 127 * 127 / 255 = 192; red (100 * 129 >> 8) * 255 / 192,
      // blue ((200 * 129 >> 8) * 128 >> 8) * 255 / 192.
      {Pixel(100, 0, 0, 128), Pixel(0, 0, 200, 128), Pixel(66, 0, 66, 192)},
  };
  for (const Case& c : cases) {
    CAPTURE(c.top);
    CHECK(BlendPixel(c.top, c.bottom) == c.blended);
  }
}

TEST_CASE("an overlay from (-4, -4) to (12, 12) on a 32 x 32 base gives 36 x 36 with the base shifted by 4") {
  RawImage base;
  RawImage overlay;
  RawImage out;
  // Coordinates serve as colours in both images, so a pixel taken from the wrong place shows up as
  // a wrong value. The left half of the overlay is transparent, the right half has alpha 128.
  FillRgba(&base, 32, 32, [](int x, int y) { return Pixel(x, y, 7, 255); });
  FillRgba(&overlay, 16, 16, [](int x, int y) { return Pixel(200, x, y, x < 8 ? 0 : 128); });
  DrawImageOver(overlay, base, RECT{-4, -4, 12, 12}, &out);
  REQUIRE(out.pixels != nullptr);
  // The right edge is max(12, 32) = 32, plus the shift of 4.
  CHECK(out.width == 36);
  CHECK(out.height == 36);
  CHECK(out.has_alpha == 1);
  CHECK(out.stride == 144);
  CHECK(ValueAt(out, 0, 0) == Pixel(200, 0, 0, 0));        // the overlay only
  CHECK(ValueAt(out, 4, 4) == Pixel(0, 0, 7, 255));        // a transparent overlay pixel over the base
  // Output (14, 14) is base (10, 10) after the shift, and 10 - (-4) = 14 in the overlay.
  CHECK(ValueAt(out, 14, 14) == BlendPixel(Pixel(200, 14, 14, 128), Pixel(10, 10, 7, 255)));
  CHECK(ValueAt(out, 35, 35) == Pixel(31, 31, 7, 255));    // the base only
  CHECK(ValueAt(out, 20, 1) == 0);                          // neither
}

TEST_CASE("a 5-6-5 base is widened to opaque colours") {
  RawImage base;
  base.width = 3;
  base.height = 1;
  // Two bytes for each of 3 pixels. has_alpha keeps its initial value, which has to be 0 for the
  // base to be read as 5-6-5.
  base.stride = 6;
  base.pixels = static_cast<uint8_t*>(GAllocate(6));
  const uint16_t packed[3] = {0xF800, 0x07E0, 0x0841};  // red, green, and 1/31, 2/63, 1/31
  memcpy(base.pixels, packed, sizeof(packed));
  RawImage overlay;
  RawImage out;
  // The single overlay pixel is fully transparent, so (0, 0) shows the widened base through the
  // blend, while the other two pixels lie outside the rectangle.
  FillRgba(&overlay, 1, 1, [](int, int) { return Pixel(0, 0, 0, 0); });
  DrawImageOver(overlay, base, RECT{0, 0, 1, 1}, &out);
  CHECK(ValueAt(out, 0, 0) == Pixel(255, 0, 0, 255));
  CHECK(ValueAt(out, 1, 0) == Pixel(0, 255, 0, 255));
  // 1 * 255 / 31 and 2 * 255 / 63 both come to 8 in whole numbers.
  CHECK(ValueAt(out, 2, 0) == Pixel(8, 8, 8, 255));
}

TEST_CASE("an overlay smaller than its rectangle is read only within itself, and every output pixel is written") {
  RawImage base;
  RawImage overlay;
  RawImage out;
  FillRgba(&base, 4, 4, [](int, int) { return Pixel(1, 1, 1, 255); });
  FillRgba(&overlay, 2, 2, [](int, int) { return Pixel(9, 9, 9, 255); });
  // Rows of overlay memory after its own would be read at (4, 4)-(5, 5).
  DrawImageOver(overlay, base, RECT{2, 2, 6, 6}, &out);
  REQUIRE(out.pixels != nullptr);
  // The rectangle ends at 6 and the base at 4, so the output is as large as the rectangle needs,
  // even though the overlay covers only part of it.
  CHECK(out.width == 6);
  CHECK(out.height == 6);
  CHECK(ValueAt(out, 2, 2) == Pixel(9, 9, 9, 255));
  CHECK(ValueAt(out, 3, 3) == Pixel(9, 9, 9, 255));
  CHECK(ValueAt(out, 3, 0) == Pixel(1, 1, 1, 255));
  // Inside the rectangle but past the overlay's 2 x 2 pixels and past the base, so it must have
  // been written as zero.
  CHECK(ValueAt(out, 5, 5) == 0);
  CHECK(ValueAt(out, 4, 1) == 0);
}

namespace {

// The pixel memory of a DIB section and its row length.
const uint8_t* SectionBits(HBITMAP bitmap, BITMAP* description) {
  // For a DIB section GetObjectW also fills in bmBits, the address of the pixels. The full size as
  // an answer confirms that the structure was filled.
  REQUIRE(GetObjectW(bitmap, sizeof(BITMAP), description) == static_cast<int>(sizeof(BITMAP)));
  return static_cast<const uint8_t*>(description->bmBits);
}

}  // namespace

TEST_CASE("ImageToBitmap composites premultiplied (100, 0, 0, 128) over white into 0x00B17F7F") {
  TestDevice device;
  RawImage image;
  // One half-transparent and one opaque pixel, so the blend and the unchanged case are both seen.
  FillRgba(&image, 2, 1, [](int x, int) { return x == 0 ? Pixel(100, 0, 0, 128) : Pixel(1, 2, 3, 255); });
  HBITMAP bitmap = ImageToBitmap(&image, RGB(255, 255, 255));
  REQUIRE(bitmap != nullptr);
  BITMAP description;
  const uint8_t* bits = SectionBits(bitmap, &description);
  CHECK(description.bmWidth == 2);
  CHECK(description.bmHeight == 1);
  CHECK(description.bmBitsPixel == 32);
  uint32_t first;
  uint32_t second;
  memcpy(&first, bits, 4);
  memcpy(&second, bits + 4, 4);
  // Red is (100 * 129 >> 8) + (255 * 128 >> 8) = 50 + 127 = 0xB1; green and blue are the 127 from
  // the background, 0x7F.
  CHECK(first == 0x00B17F7Fu);
  // At alpha 255 the colour is multiplied by 256 and shifted back, and white adds 255 >> 8 = 0.
  CHECK(second == 0x00010203u);
  // The image itself was composited in place.
  CHECK(ValueAt(image, 0, 0) == Pixel(0x7F, 0x7F, 0xB1, 0));
  // The bitmap belongs to the caller, so the test deletes it.
  CHECK(DeleteObject(bitmap));
}

TEST_CASE("a 5-6-5 image of width 3 is copied into rows of 8 bytes") {
  TestDevice device;
  RawImage image;
  image.width = 3;
  image.height = 2;
  // Six is no multiple of 4, which sends ImageToBitmap down its row-by-row copy.
  image.stride = 6;
  image.pixels = static_cast<uint8_t*>(GAllocate(12));
  const uint16_t packed[6] = {0xF800, 0x07E0, 0x001F, 0x1111, 0x2222, 0x3333};
  memcpy(image.pixels, packed, sizeof(packed));
  HBITMAP bitmap = ImageToBitmap(&image, RGB(0, 0, 0));
  REQUIRE(bitmap != nullptr);
  BITMAP description;
  const uint8_t* bits = SectionBits(bitmap, &description);
  CHECK(description.bmBitsPixel == 16);
  CHECK(description.bmWidthBytes == 8);
  CHECK(memcmp(bits, packed, 6) == 0);
  // The second row starts at byte 8 in the bitmap but at byte 6, the fourth value, in the source.
  // A single block copy would put it 2 bytes too early.
  CHECK(memcmp(bits + 8, packed + 3, 6) == 0);
  CHECK(DeleteObject(bitmap));
}

TEST_CASE("ImageToBitmap answers no bitmap when the system gives none") {
  TestDevice device;
  RawImage image;
  FillRgba(&image, 2, 2, [](int, int) { return Pixel(1, 2, 3, 255); });
  WinceFaultArm("CreateDIBSection", 1, ERROR_NOT_ENOUGH_MEMORY, false);
  // The refused section has to come back as null, not as a bitmap without pixels.
  CHECK(ImageToBitmap(&image, RGB(0, 0, 0)) == nullptr);
  // An image without pixels is turned away before any bitmap is requested.
  RawImage empty;
  CHECK(ImageToBitmap(&empty, RGB(0, 0, 0)) == nullptr);
}
