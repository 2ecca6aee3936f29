// Bitmap resources: every depth and row order decoded to its pixels, malformed
// and truncated resources refused, and LoadBitmapW on the test library.
#include <doctest/doctest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "testing/test_device.h"
#include "wince/coredll/gdi_internal.h"
#include "wince/coredll/module_test_support.h"
#include "wince_device.h"
#include "windows.h"

namespace {

// Builds packed DIBs byte by byte and checks what the decoder makes of them, then loads resources
// of test libraries through LoadBitmapW. Small maker functions return Dib descriptions that a test
// may alter before Build turns them into bytes; Decode runs WinceDecodePackedDib on the bytes and
// copies the pixels out, top row first. DepthCases pairs well-formed descriptions with their
// expected pixels and feeds two tests: one decodes the bytes whole, the other cuts them at each
// shorter length. The LoadBitmapW tests need a TestDevice and an installed library before they
// load a module.
typedef std::vector<uint8_t> Bytes;

// Writes the low 16 bits, low byte first; higher bits of v are dropped.
void Put16(Bytes* b, uint32_t v) {
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes* b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A packed DIB as a resource holds it: the 40-byte header, the masks, zeros
// up to header_size, the colour table (0x00RRGGBB values), then the rows in
// their stored order, each padded to whole DWORDs.
struct Dib {
  // The fields are not checked against each other, so a test can describe a broken bitmap. A
  // negative height means the rows are stored top first.
  int width = 0;
  int height = 0;
  int bits = 24;
  uint32_t compression = BI_RGB;
  uint32_t colours_used = 0;
  uint32_t header_size = 40;
  std::vector<uint32_t> masks;
  std::vector<uint32_t> palette;
  std::vector<Bytes> rows;

  Bytes Build() const {
    Bytes b;
    Put32(&b, header_size);
    Put32(&b, static_cast<uint32_t>(width));
    Put32(&b, static_cast<uint32_t>(height));
    // The plane count lands at byte 12, where the malformed-bitmap test patches it.
    Put16(&b, 1);
    Put16(&b, static_cast<uint32_t>(bits));
    Put32(&b, compression);
    // Twelve bytes, 20 to 31, that put colours_used at byte 32, where the decoder reads it.
    for (int i = 0; i < 3; ++i) Put32(&b, 0);  // image size, resolution
    Put32(&b, colours_used);
    Put32(&b, 0);
    // The masks start at byte 40 whatever header_size says. With 108 they fill bytes 40 to 51 and
    // the zeros below run on to 108; with 40 or 24 no zeros are added.
    for (uint32_t m : masks) Put32(&b, m);
    while (b.size() < header_size) b.push_back(0);
    // Low byte first, 0x112233 is stored as 33 22 11 00: blue, green, red, then the unused byte.
    for (uint32_t c : palette) Put32(&b, c);
    for (const Bytes& row : rows) {
      // The padding loop looks at the total length, not the row's. That works because what
      // precedes the rows is whole DWORDs: a 6-byte row gets 2 zeros.
      b.insert(b.end(), row.begin(), row.end());
      while (b.size() % 4 != 0) b.push_back(0);
    }
    return b;
  }
};

// The decoded pixels, top row first, from an exactly sized heap copy so that
// a read past the end is caught.
struct Decoded {
  // On an error the other fields keep their zeros and rows stays empty.
  DWORD error = 0;
  int width = 0;
  int height = 0;
  int bits = 0;
  std::vector<std::vector<uint32_t>> rows;
};

// Decodes the first size bytes; size must not exceed bytes.size(), as that many are copied.
Decoded Decode(const Bytes& bytes, size_t size) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
  if (size > 0) std::memcpy(copy.get(), bytes.data(), size);
  std::shared_ptr<WinceDeviceBitmap> bitmap;
  Decoded d;
  d.error = WinceDecodePackedDib(copy.get(), size, &bitmap);
  if (d.error != 0) {
    // A refused bitmap must leave the output pointer as it was.
    CHECK(bitmap.get() == nullptr);
    return d;
  }
  REQUIRE(bitmap.get() != nullptr);
  d.width = bitmap->width();
  d.height = bitmap->height();
  d.bits = bitmap->bits_per_pixel();
  // The pixels are copied because the bitmap is released when this function returns.
  for (int y = 0; y < d.height; ++y) d.rows.emplace_back(bitmap->Row(y), bitmap->Row(y) + d.width);
  return d;
}
Decoded Decode(const Bytes& bytes) { return Decode(bytes, bytes.size()); }

// In the 0x00RRGGBB form these serve both as colour table entries for Build and as expected
// decoded pixels.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kBlack = 0, kWhite = 0xFFFFFF;

// A table of 256 colours, each telling its index.
std::vector<uint32_t> Ramp() {
  std::vector<uint32_t> colours;
  // Red rises while blue falls, so a wrong index or swapped channels change the result: index 7
  // gives (7, 0, 248).
  for (uint32_t i = 0; i < 256; ++i)
    colours.push_back(WincePixel(static_cast<uint8_t>(i), 0, static_cast<uint8_t>(255 - i)));
  return colours;
}

// Leaves colours_used at 0. Up to 8 bits the decoder then expects a full table, two entries for a
// 1-bit bitmap; at greater depths it expects none.
Dib MakeDib(int width, int height, int bits, std::vector<Bytes> rows, std::vector<uint32_t> palette = {}) {
  Dib d;
  d.width = width;
  d.height = height;
  d.bits = bits;
  d.rows = std::move(rows);
  d.palette = std::move(palette);
  return d;
}
Dib WithMasks(Dib d, std::vector<uint32_t> masks) {
  d.compression = BI_BITFIELDS;
  d.masks = std::move(masks);
  return d;
}

// Bottom row 1 0 1, top row 0 1 0.
Dib Palette1() { return MakeDib(3, 2, 1, {{0xA0}, {0x40}}, {0x112233, 0xAABBCC}); }
// Indices 2 1 0 5 1, where 5 lies past the table.
Dib Palette4() {
  // The nibbles are 2 1 0 5 1 and a sixth, 0, that lies beyond the width of 5 and must not show
  // up.
  Dib d = MakeDib(5, 1, 4, {{0x21, 0x05, 0x10}}, {kRed, kGreen, kBlue});
  // With 0 here the decoder would look for 16 entries and take the row bytes for colours.
  d.colours_used = 3;
  return d;
}
Dib Palette8TopDown() { return MakeDib(2, -2, 8, {{0, 255}, {7, 128}}, Ramp()); }
// The pixels are 0x7C00, 0x03E0, 0x001F and 0x4210. The last has 16 of 31 in each channel, which
// scales to 132.
Dib Rgb555() { return MakeDib(4, 1, 16, {{0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x10, 0x42}}); }
Dib Rgb565() {
  // The third pixel, 0x0020, is the lowest step of the 6-bit green: (255 + 31) / 63 = 4.
  return WithMasks(MakeDib(4, 1, 16, {{0x00, 0xF8, 0xE0, 0x07, 0x20, 0x00, 0xFF, 0xFF}}), {0xF800, 0x07E0, 0x001F});
}
Dib Rgb565LargeHeader() {
  Dib d = Rgb565();
  // The masks now lie inside the header, so the row must be found at 108 and not 12 bytes later.
  d.header_size = 108;
  d.height = -1;
  return d;
}
// Bottom row red, green; top row blue, (48, 32, 16).
Dib Rgb24() { return MakeDib(2, 2, 24, {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 0x10, 0x20, 0x30}}); }
Dib Rgb24TopDown() {
  Dib d = Rgb24();
  d.height = -2;
  return d;
}
// The first stored row is the bottom one; its bytes read as 0x40302010, and without masks the 0x40
// has to survive.
Dib Rgb32() { return MakeDib(1, 2, 32, {{0x10, 0x20, 0x30, 0x40}, {255, 255, 255, 0}}); }
// Red in the first byte.
Dib Rgb32Masks() {
  // The first pixel reads as 0x04030201: red 1, green 2, blue 3. No mask covers the fourth byte,
  // so it is dropped.
  return WithMasks(MakeDib(2, 1, 32, {{1, 2, 3, 4, 255, 0, 0, 255}}), {0x000000FF, 0x0000FF00, 0x00FF0000});
}

struct DepthCase {
  const char* name;
  Dib dib;
  std::vector<std::vector<uint32_t>> rows;  // top first
};

// The truncation test uses these too, so a new case must decode when whole and fail with
// ERROR_INVALID_DATA at each shorter length. A compressed bitmap would not fit, since it answers
// ERROR_NOT_SUPPORTED.
std::vector<DepthCase> DepthCases() {
  return {
      {"1 bit", Palette1(), {{0x112233, 0xAABBCC, 0x112233}, {0xAABBCC, 0x112233, 0xAABBCC}}},
      {"4 bits, short colour table", Palette4(), {{kBlue, kGreen, kRed, kBlack, kGreen}}},
      {"8 bits, top-down",
       Palette8TopDown(),
       {{WincePixel(0, 0, 255), WincePixel(255, 0, 0)}, {WincePixel(7, 0, 248), WincePixel(128, 0, 127)}}},
      {"16 bits 5-5-5", Rgb555(), {{kRed, kGreen, kBlue, WincePixel(132, 132, 132)}}},
      {"16 bits 5-6-5 masks", Rgb565(), {{kRed, kGreen, WincePixel(0, 4, 0), kWhite}}},
      {"16 bits 5-6-5 masks in a larger header", Rgb565LargeHeader(), {{kRed, kGreen, WincePixel(0, 4, 0), kWhite}}},
      {"24 bits", Rgb24(), {{kBlue, WincePixel(0x30, 0x20, 0x10)}, {kRed, kGreen}}},
      {"24 bits, top-down", Rgb24TopDown(), {{kRed, kGreen}, {kBlue, WincePixel(0x30, 0x20, 0x10)}}},
      {"32 bits keep their fourth byte", Rgb32(), {{kWhite}, {0x40302010}}},
      {"32 bits with masks", Rgb32Masks(), {{WincePixel(1, 2, 3), kRed}}},
  };
}

}  // namespace

TEST_CASE("every depth and row order decodes to its pixels") {
  for (const DepthCase& c : DepthCases()) {
    CAPTURE(std::string(c.name));
    Decoded d = Decode(c.dib.Build());
    REQUIRE(d.error == 0);
    CHECK(d.width == c.dib.width);
    CHECK(d.height == (c.dib.height < 0 ? -c.dib.height : c.dib.height));
    // The bitmap reports the depth of its source, though its rows hold 32-bit values.
    CHECK(d.bits == c.dib.bits);
    CHECK(d.rows == c.rows);
  }
}

TEST_CASE("a resource cut anywhere short is refused without reading past it") {
  for (const DepthCase& c : DepthCases()) {
    CAPTURE(std::string(c.name));
    Bytes bytes = c.dib.Build();
    // The full length is left out because it decodes. Lengths under 4 fail before the header size
    // is read, those under the header size right after it, longer ones at the masks, the table or
    // the rows.
    for (size_t size = 0; size < bytes.size(); ++size) {
      CAPTURE(size);
      CHECK(Decode(bytes, size).error == ERROR_INVALID_DATA);
    }
  }
}

TEST_CASE("malformed and compressed bitmaps are refused") {
  struct Case {
    const char* name;
    Dib dib;
    DWORD error;
  };
  // Works on a copy, so each case departs from a well-formed bitmap by its own change alone.
  auto with = [](Dib d, void (*change)(Dib*)) {
    change(&d);
    return d;
  };
  // Some cases reach a single check. The mask 0x1F0000 has no gap and fails only for lying above
  // 16 bits. A table of 0xFFFFFFFF colours needs 64-bit arithmetic: in 32 bits, 40 + 4 *
  // 0xFFFFFFFF would wrap to 36 and seem to fit.
  const Case cases[] = {
      {"no width", with(Rgb24(), [](Dib* d) { d->width = 0; }), ERROR_INVALID_DATA},
      {"negative width", with(Rgb24(), [](Dib* d) { d->width = -2; }), ERROR_INVALID_DATA},
      {"no height", with(Rgb24(), [](Dib* d) { d->height = 0; }), ERROR_INVALID_DATA},
      {"the least height", with(Rgb24(), [](Dib* d) { d->height = INT32_MIN; }), ERROR_INVALID_DATA},
      {"rows far beyond the data", with(Rgb24(), [](Dib* d) { d->height = 0x7FFFFFFF; }), ERROR_INVALID_DATA},
      {"a row far beyond the data", with(Rgb32(), [](Dib* d) { d->width = 0x7FFFFFFF; }), ERROR_INVALID_DATA},
      {"2 bits", with(Rgb24(), [](Dib* d) { d->bits = 2; }), ERROR_INVALID_DATA},
      {"0 bits", with(Rgb24(), [](Dib* d) { d->bits = 0; }), ERROR_INVALID_DATA},
      {"a short header", with(Rgb24(), [](Dib* d) { d->header_size = 24; }), ERROR_INVALID_DATA},
      {"a colour table longer than the depth reaches", with(Palette1(), [](Dib* d) { d->colours_used = 3; }),
       ERROR_INVALID_DATA},
      {"a colour table longer than the data", with(Rgb24(), [](Dib* d) { d->colours_used = 0xFFFFFFFF; }),
       ERROR_INVALID_DATA},
      {"masks on 24 bits", with(Rgb24(), [](Dib* d) { d->compression = BI_BITFIELDS; }), ERROR_INVALID_DATA},
      {"an empty mask", with(Rgb565(), [](Dib* d) { d->masks[1] = 0; }), ERROR_INVALID_DATA},
      {"a mask with a gap", with(Rgb565(), [](Dib* d) { d->masks[0] = 0xF00F; }), ERROR_INVALID_DATA},
      {"a mask past 16 bits", with(Rgb565(), [](Dib* d) { d->masks[2] = 0x1F0000; }), ERROR_INVALID_DATA},
      {"an unknown compression", with(Rgb24(), [](Dib* d) { d->compression = 9; }), ERROR_INVALID_DATA},
      {"run-length 8 bits", with(Palette8TopDown(), [](Dib* d) { d->compression = 1; }), ERROR_NOT_SUPPORTED},
      {"run-length 4 bits", with(Palette4(), [](Dib* d) { d->compression = 2; }), ERROR_NOT_SUPPORTED},
      {"PNG", with(Rgb24(), [](Dib* d) { d->compression = 5; }), ERROR_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    CAPTURE(std::string(c.name));
    CHECK(Decode(c.dib.Build()).error == c.error);
  }

  Bytes planes = Rgb24().Build();
  planes[12] = 2;
  CHECK(Decode(planes).error == ERROR_INVALID_DATA);
  Bytes long_header = Rgb24().Build();
  // The file is 40 + 2 * 8 = 56 bytes long, so the header claims 57, one byte more than there is.
  long_header[0] = static_cast<uint8_t>(long_header.size() + 1);
  CHECK(Decode(long_header).error == ERROR_INVALID_DATA);
  // The old 12-byte header is a bitmap too, only not one this decoder reads.
  Bytes core = {12, 0, 0, 0, 1, 0, 1, 0, 1, 0, 24, 0, 0, 0, 255, 0};
  // The 12-byte size is recognised before the 40-byte minimum is applied, hence not
  // ERROR_INVALID_DATA.
  CHECK(Decode(core).error == ERROR_NOT_SUPPORTED);
}

namespace {

constexpr const char* kMarkerPath = "Program Files/Ombrix Search/marker.dll";

BITMAP Describe(HBITMAP bitmap) {
  BITMAP b;
  // Filled with a non-zero pattern so that a field GetObjectW leaves unwritten cannot pass for the
  // zero or null expected below.
  std::memset(&b, 0xAB, sizeof b);
  CHECK(GetObjectW(bitmap, sizeof b, &b) == static_cast<int>(sizeof b));
  return b;
}

}  // namespace

TEST_CASE("LoadBitmapW decodes a bitmap of a loaded library or a data file") {
  TestDevice device;
  std::u16string path = InstallLibrary(device, WINCE_TEST_MARKER_LIB, kMarkerPath);
  // Without flags the file is loaded as a library, with the flag as plain data; resources must be
  // found both ways.
  for (DWORD flags : {DWORD{0}, DWORD{LOAD_LIBRARY_AS_DATAFILE}}) {
    CAPTURE(flags);
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, flags);
    REQUIRE(module != nullptr);

    HBITMAP tiny = LoadBitmapW(module, MAKEINTRESOURCEW(10016));
    REQUIRE(tiny != nullptr);
    auto bitmap = WinceFindGdiObjectOf<WinceDeviceBitmap>(tiny);
    REQUIRE(bitmap.get() != nullptr);
    for (int y = 0; y < 2; ++y)
      CHECK(std::vector<uint32_t>(bitmap->Row(y), bitmap->Row(y) + 2) == std::vector<uint32_t>{0xFF0000, 0x00FF00});
    BITMAP b = Describe(tiny);
    CHECK(b.bmType == 0);
    CHECK(b.bmWidth == 2);
    CHECK(b.bmHeight == 2);
    // Two pixels of 3 bytes stay at 6 and the logo's 3 bytes become 4: the reported row width is
    // rounded to 2 bytes, not to the 4 of the stored DIB.
    CHECK(b.bmWidthBytes == 6);
    CHECK(b.bmPlanes == 1);
    CHECK(b.bmBitsPixel == 24);
    CHECK(b.bmBits == nullptr);

    // By name, letter case ignored; a top-down bitmap answers a positive height.
    HBITMAP logo = LoadBitmapW(module, u"logo");
    REQUIRE(logo != nullptr);
    CHECK(logo != tiny);
    bitmap = WinceFindGdiObjectOf<WinceDeviceBitmap>(logo);
    REQUIRE(bitmap.get() != nullptr);
    CHECK(std::vector<uint32_t>(bitmap->Row(0), bitmap->Row(0) + 3) ==
          std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x0000FF});
    CHECK(std::vector<uint32_t>(bitmap->Row(1), bitmap->Row(1) + 3) ==
          std::vector<uint32_t>{0x0000FF, 0x0000FF, 0xFF0000});
    b = Describe(logo);
    CHECK(b.bmWidth == 3);
    CHECK(b.bmHeight == 2);
    CHECK(b.bmWidthBytes == 4);
    CHECK(b.bmBitsPixel == 8);

    CHECK(DeleteObject(tiny));
    CHECK(DeleteObject(logo));
    CHECK(FreeLibrary(module));
  }
}

TEST_CASE("LoadBitmapW fails for what is no bitmap of the module") {
  TestDevice device;
  std::u16string marker_path = InstallLibrary(device, WINCE_TEST_MARKER_LIB, kMarkerPath);
  std::u16string plain_path = InstallLibrary(device, WINCE_TEST_PLAIN_LIB, "Windows/plain.dll");
  HMODULE marker = LoadLibraryExW(marker_path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  HMODULE plain = LoadLibraryExW(plain_path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  REQUIRE(marker != nullptr);
  REQUIRE(plain != nullptr);
  struct Case {
    const char* name;
    HMODULE module;
    LPCWSTR bitmap;
    DWORD error;
  };
  // Names are looked up within a type, so id 7 of another type counts as a missing name. A null
  // module stands for the program itself, and the address of a local object serves as a handle
  // that is no module.
  const Case cases[] = {
      {"a missing id", marker, MAKEINTRESOURCEW(10017), ERROR_RESOURCE_NAME_NOT_FOUND},
      {"a missing name", marker, u"ABSENT", ERROR_RESOURCE_NAME_NOT_FOUND},
      {"a resource of another type", marker, MAKEINTRESOURCEW(7), ERROR_RESOURCE_NAME_NOT_FOUND},
      {"a truncated bitmap", marker, MAKEINTRESOURCEW(10300), ERROR_INVALID_DATA},
      {"a library without resources", plain, MAKEINTRESOURCEW(10016), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"the program, which holds no bitmap", nullptr, MAKEINTRESOURCEW(1), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"no module", reinterpret_cast<HMODULE>(&device), MAKEINTRESOURCEW(10016), ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    CAPTURE(std::string(c.name));
    // Cleared so that the code left by the case before cannot satisfy the check.
    SetLastError(0);
    CHECK(LoadBitmapW(c.module, c.bitmap) == nullptr);
    CHECK(GetLastError() == c.error);
  }
  FreeLibrary(marker);
  FreeLibrary(plain);
}

TEST_CASE("LoadBitmapW fails as the fault table says") {
  TestDevice device;
  std::u16string path = InstallLibrary(device, WINCE_TEST_MARKER_LIB, kMarkerPath);
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  REQUIRE(module != nullptr);
  // Armed for the second call: the first must succeed, and the third shows that the fault does not
  // stay on.
  WinceFaultArm("LoadBitmapW", 2, ERROR_NOT_ENOUGH_MEMORY, false);
  HBITMAP first = LoadBitmapW(module, MAKEINTRESOURCEW(10016));
  CHECK(first != nullptr);
  CHECK(LoadBitmapW(module, MAKEINTRESOURCEW(10016)) == nullptr);
  CHECK(GetLastError() == ERROR_NOT_ENOUGH_MEMORY);
  HBITMAP third = LoadBitmapW(module, MAKEINTRESOURCEW(10016));
  CHECK(third != nullptr);
  DeleteObject(first);
  DeleteObject(third);
  FreeLibrary(module);
}
