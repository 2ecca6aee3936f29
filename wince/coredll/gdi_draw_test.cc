// Drawing on memory DCs: DIB sections in the three formats, FillRect,
// Polyline, BitBlt and StretchBlt between formats, resource bitmaps, and the
// failures of bad handles and formats.
#include <doctest/doctest.h>

#include <cstring>
#include <vector>

#include "testing/test_device.h"
#include "wince/coredll/module_test_support.h"
#include "wince_device.h"
#include "windows.h"

namespace {

// Where the resource bitmap test installs its library before loading it by the path InstallLibrary
// returns.
constexpr const char* kMarkerPath = "Program Files/Ombrix Search/marker.dll";

// The header the off-screen bitmaps use: 40 bytes and three masks (which
// BI_RGB ignores), top-down.
struct DibInfo {
  BITMAPINFOHEADER header;
  DWORD masks[3];
};
// CreateDIBSection gets a DibInfo cast to BITMAPINFO*, so the masks must follow the header with no
// padding: 40 + 3 * 4 = 52.
static_assert(sizeof(DibInfo) == 52, "header and masks");

// Negates the height, since a negative biHeight means top-down rows: Info(4, 3, ...) stores -3,
// and a caller wanting a bottom-up header passes a negative height. The masks are 5-6-5 for 16
// bits and 8-8-8 for any other depth, so a test of wrong masks must overwrite them afterwards.
DibInfo Info(int width, int height, int bits, DWORD compression) {
  DibInfo info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = width;
  info.header.biHeight = -height;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(bits);
  info.header.biCompression = compression;
  if (bits == 16) {
    info.masks[0] = 0xF800;
    info.masks[1] = 0x07E0;
    info.masks[2] = 0x001F;
  } else {
    info.masks[0] = 0xFF0000;
    info.masks[1] = 0x00FF00;
    info.masks[2] = 0x0000FF;
  }
  return info;
}

// A DIB section selected into a memory DC of its own; both go at the end.
class Canvas {
 public:
  // Failures are not checked here: a step that fails leaves its handle null, and ok() reports it.
  // The tests also count on the new section's pixels being zero.
  Canvas(int width, int height, int bits = 32, DWORD compression = BI_RGB) : width_(width), bits_(bits) {
    DibInfo info = Info(width, height, bits, compression);
    bitmap_ = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels_, nullptr, 0);
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, bitmap_);
  }
  // The order matters: the DC's first bitmap goes back in, so that the section is selected nowhere
  // when it is deleted.
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  // Tests REQUIRE this before reading pixels, because pixels_ stays null when no section was made.
  // A null old_ means the bitmap was not selected.
  bool ok() const { return bitmap_ != nullptr && dc_ != nullptr && old_ != nullptr; }
  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  uint8_t* bytes() const { return static_cast<uint8_t*>(pixels_); }
  // Bytes per row, rounded up to a multiple of 4. Width 3 at 16 bits: 6 bytes, (6 + 3) / 4 = 2,
  // times 4 = 8.
  size_t stride() const { return (static_cast<size_t>(width_) * bits_ / 8 + 3) / 4 * 4; }
  // 0x00RRGGBB of a 32-bit pixel (its fourth byte in the top byte).
  uint32_t At(int x, int y) const {
    // Valid on 32-bit canvases and for points inside them; there is no range check. Blue is the
    // lowest byte in memory, so bytes CC 66 33 00 read as 0x003366CC.
    const uint8_t* p = bytes() + y * stride() + 4 * x;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  }
  // The raw 16-bit pixel of a 5-6-5 canvas, low byte first, not widened to 8-bit channels.
  uint16_t At16(int x, int y) const {
    const uint8_t* p = bytes() + y * stride() + 2 * x;
    return static_cast<uint16_t>(p[0] | p[1] << 8);
  }
  // The brush goes to FillRect by handle and is never selected into the DC, so it can be deleted
  // at once. The CHECK also holds when the rect covers no pixel: FillRect still returns 1 then.
  void Fill(const RECT& rect, COLORREF colour) const {
    HBRUSH brush = CreateSolidBrush(colour);
    CHECK(FillRect(dc_, &rect, brush) == 1);
    DeleteObject(brush);
  }

 private:
  int width_;
  int bits_;
  // Points into the section's own memory, so it is good until the destructor deletes bitmap_.
  void* pixels_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HDC dc_ = nullptr;
  // The bitmap the DC started with, kept so that the destructor can put it back.
  HGDIOBJ old_ = nullptr;
};

}  // namespace

TEST_CASE("FillRect writes blue, green, red, 0 and spares the right column and bottom row") {
  Canvas canvas(4, 3);
  REQUIRE(canvas.ok());
  canvas.Fill(RECT{0, 0, 3, 2}, RGB(51, 102, 204));
  // RGB(51, 102, 204) is red 0x33, green 0x66, blue 0xCC; the surface pixel 0x003366CC lies in
  // memory lowest byte first.
  const uint8_t expected[4] = {0xCC, 0x66, 0x33, 0x00};
  CHECK(std::memcmp(canvas.bytes(), expected, 4) == 0);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      CAPTURE(x);
      CAPTURE(y);
      CHECK(canvas.At(x, y) == (x < 3 && y < 2 ? 0x3366CCu : 0u));
    }
  }
}

// The first rect is cut to (0, 0)-(2, 2) and the second to the single pixel (2, 2), so (2, 0)
// stays zero. The 100000 is still below the 2^24 limit FillRect puts on coordinates; larger values
// would be refused instead of clipped.
TEST_CASE("a rect half outside the bitmap writes only the part inside") {
  Canvas canvas(3, 3);
  REQUIRE(canvas.ok());
  canvas.Fill(RECT{-5, -5, 2, 2}, RGB(255, 0, 0));
  canvas.Fill(RECT{2, 2, 100000, 100000}, RGB(0, 0, 255));
  CHECK(canvas.At(0, 0) == 0xFF0000);
  CHECK(canvas.At(1, 1) == 0xFF0000);
  CHECK(canvas.At(2, 0) == 0);
  CHECK(canvas.At(2, 2) == 0x0000FF);
  // Empty and reversed rects draw nothing.
  canvas.Fill(RECT{1, 1, 1, 3}, RGB(0, 255, 0));
  canvas.Fill(RECT{2, 2, 1, 1}, RGB(0, 255, 0));
  // (1, 2) lies in the column of the empty rect {1, 1, 1, 3}, so it would turn green if the right
  // edge were included.
  CHECK(canvas.At(1, 2) == 0);
}

TEST_CASE("Polyline draws each line without its last point, in the pen's colour") {
  Canvas canvas(6, 6);
  REQUIRE(canvas.ok());
  const POINT line[] = {{0, 0}, {4, 0}};
  CHECK(Polyline(canvas.dc(), line, 2));
  std::vector<uint32_t> row;
  for (int x = 0; x < 6; ++x) row.push_back(canvas.At(x, 0));
  CHECK(row == std::vector<uint32_t>{0, 0, 0, 0, 0, 0});  // the default pen is black on black
  // A white ground makes both the drawn pixels and the spared ones visible from here on.
  canvas.Fill(RECT{0, 0, 6, 6}, RGB(255, 255, 255));
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
  HGDIOBJ old = SelectObject(canvas.dc(), pen);
  CHECK(old == GetStockObject(BLACK_PEN));
  CHECK(Polyline(canvas.dc(), line, 2));
  row.clear();
  for (int x = 0; x < 6; ++x) row.push_back(canvas.At(x, 0));
  // The line from x = 0 to x = 4 sets 0 to 3; x = 4 is its end point and keeps the white ground.
  CHECK(row == std::vector<uint32_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFFFFFF, 0xFFFFFF});
  // A border's right side: down the column, its last row left out; the
  // corner point between two lines is drawn once.
  const POINT corner[] = {{5, 1}, {5, 4}, {2, 4}};
  // The first line sets (5, 1) to (5, 3) and stops short of the corner; the second starts at the
  // corner and sets (5, 4), (4, 4) and (3, 4). Only the end of the whole chain, (2, 4), stays
  // white.
  CHECK(Polyline(canvas.dc(), corner, 3));
  CHECK(canvas.At(5, 1) == 0xFF);
  CHECK(canvas.At(5, 3) == 0xFF);
  CHECK(canvas.At(5, 4) == 0xFF);
  CHECK(canvas.At(3, 4) == 0xFF);
  CHECK(canvas.At(2, 4) == 0xFFFFFF);
  // The pen is taken out of the DC before it is deleted; selecting the old one hands back the
  // handle being replaced.
  CHECK(SelectObject(canvas.dc(), old) == pen);
  CHECK(DeleteObject(pen));
}

TEST_CASE("BitBlt converts between 5-6-5 and 32-bit sections") {
  Canvas wide(2, 1, 32, BI_ALPHABITFIELDS);
  Canvas narrow(2, 1, 16, BI_BITFIELDS);
  REQUIRE(wide.ok());
  REQUIRE(narrow.ok());
  // Two 16-bit pixels fill exactly 4 bytes, so the row has no padding and the four bytes below are
  // the whole bitmap.
  CHECK(narrow.stride() == 4);
  narrow.bytes()[0] = 0x00;  // 0xF800: full red
  narrow.bytes()[1] = 0xF8;
  narrow.bytes()[2] = 0x1F;  // 0x001F: full blue
  narrow.bytes()[3] = 0x00;
  CHECK(BitBlt(wide.dc(), 0, 0, 2, 1, narrow.dc(), 0, 0, SRCCOPY));
  // Five bits of full red must widen to 0xFF, not to 0xF8, which a plain shift by 3 would give.
  CHECK(wide.At(0, 0) == 0xFF0000);
  CHECK(wide.At(1, 0) == 0x0000FF);
  // And back: 8-bit channels cut to 5, 6 and 5 bits.
  wide.Fill(RECT{0, 0, 1, 1}, RGB(0, 255, 0));
  wide.Fill(RECT{1, 0, 2, 1}, RGB(255, 255, 255));
  CHECK(BitBlt(narrow.dc(), 0, 0, 2, 1, wide.dc(), 0, 0, SRCCOPY));
  // Green 255 cut to 6 bits is 63, and 63 << 5 is 0x07E0.
  CHECK(narrow.At16(0, 0) == 0x07E0);
  CHECK(narrow.At16(1, 0) == 0xFFFF);
}

TEST_CASE("BitBlt copies a part and leaves target pixels whose source lies outside") {
  Canvas source(2, 2);
  Canvas target(4, 4);
  REQUIRE(source.ok());
  REQUIRE(target.ok());
  source.Fill(RECT{0, 0, 2, 2}, RGB(1, 2, 3));
  target.Fill(RECT{0, 0, 4, 4}, RGB(9, 9, 9));
  // The 4 x 4 copy at (1, 1) is first clipped to the 3 x 3 target pixels that exist. Of these,
  // target (3, 3) would read source (2, 2), outside the 2 x 2 bitmap, so it is skipped and keeps
  // its 0x090909.
  CHECK(BitBlt(target.dc(), 1, 1, 4, 4, source.dc(), 0, 0, SRCCOPY));
  CHECK(target.At(0, 0) == 0x090909);
  CHECK(target.At(1, 1) == 0x010203);
  CHECK(target.At(2, 2) == 0x010203);
  CHECK(target.At(3, 3) == 0x090909);
  // Both DCs are good, so the refusal comes from the raster operation alone, before any pixel is
  // written.
  CHECK_FALSE(BitBlt(target.dc(), 0, 0, 1, 1, source.dc(), 0, 0, 0x00EE0086));  // not SRCCOPY
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
}

TEST_CASE("StretchBlt of 2 x 2 to 4 x 4 doubles each pixel") {
  Canvas source(2, 2);
  Canvas target(4, 4);
  REQUIRE(source.ok());
  REQUIRE(target.ok());
  source.Fill(RECT{0, 0, 1, 1}, RGB(255, 0, 0));
  source.Fill(RECT{1, 0, 2, 1}, RGB(0, 255, 0));
  source.Fill(RECT{0, 1, 1, 2}, RGB(0, 0, 255));
  source.Fill(RECT{1, 1, 2, 2}, RGB(255, 255, 255));
  // The call returns the previous mode, which is the default of a new DC. BILINEAR is set on
  // purpose: the result below must still be unblended pixels.
  CHECK(SetStretchBltMode(target.dc(), BILINEAR) == BLACKONWHITE);
  CHECK(StretchBlt(target.dc(), 0, 0, 4, 4, source.dc(), 0, 0, 2, 2, SRCCOPY));
  const uint32_t expected[2][2] = {{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFFFF}};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      CAPTURE(x);
      CAPTURE(y);
      // Copy maps target x to x * 2 / 4 in whole numbers: 0 and 1 give source column 0, 2 and 3
      // give column 1. Rows work the same way.
      CHECK(target.At(x, y) == expected[y / 2][x / 2]);
    }
  }
}

TEST_CASE("a resource bitmap selects and blits as it is") {
  TestDevice device;
  std::u16string path = InstallLibrary(device, WINCE_TEST_MARKER_LIB, kMarkerPath);
  // Loaded as data, the library offers its resources without its code being run.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  REQUIRE(module != nullptr);
  HBITMAP logo = LoadBitmapW(module, u"logo");
  REQUIRE(logo != nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, logo);
  REQUIRE(old != nullptr);
  Canvas target(3, 2);
  REQUIRE(target.ok());
  CHECK(BitBlt(target.dc(), 0, 0, 3, 2, dc, 0, 0, SRCCOPY));
  CHECK(target.At(0, 0) == 0xFF0000);
  CHECK(target.At(2, 0) == 0x0000FF);
  CHECK(target.At(2, 1) == 0xFF0000);
  // A bitmap is in one DC at a time.
  HDC other = CreateCompatibleDC(dc);
  // The logo is still selected in dc, so the second DC is refused it; putting dc's old bitmap back
  // below frees it.
  CHECK(SelectObject(other, logo) == nullptr);
  CHECK(GetLastError() == ERROR_INVALID_HANDLE);
  CHECK(SelectObject(dc, old) == logo);
  CHECK(SelectObject(other, logo) != nullptr);
  // The logo is still selected here. Deleting the DC lets go of it, which is why DeleteObject can
  // follow without selecting another bitmap first.
  CHECK(DeleteDC(other));
  CHECK(DeleteDC(dc));
  CHECK(DeleteObject(logo));
  FreeLibrary(module);
}

TEST_CASE("a DIB section describes its memory and rows padded to 4 bytes") {
  DibInfo info = Info(3, 2, 16, BI_BITFIELDS);
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  REQUIRE(section != nullptr);
  BITMAP b{};
  CHECK(GetObjectW(section, sizeof b, &b) == static_cast<int>(sizeof b));
  CHECK(b.bmWidth == 3);
  CHECK(b.bmHeight == 2);
  // Three 16-bit pixels take 6 bytes, padded to 8.
  CHECK(b.bmWidthBytes == 8);
  CHECK(b.bmBitsPixel == 16);
  CHECK(b.bmBits == bits);
  CHECK(DeleteObject(section));
}

TEST_CASE("formats and sizes the device does not make are refused") {
  struct Case {
    const char* name;
    int width, height, bits;
    DWORD compression;
    DWORD red_mask;
  };
  // Each row is meant to be wrong in one way. Heights pass through Info, which flips the sign, so
  // -2 becomes the positive biHeight of a bottom-up bitmap. The 16384 x 16384 case asks for 2^28
  // pixels, 1 GiB at 4 bytes each.
  const Case cases[] = {
      {"zero width", 0, 2, 32, BI_RGB, 0xFF0000},
      {"negative width", -2, 2, 32, BI_RGB, 0xFF0000},
      {"zero height", 2, 0, 32, BI_RGB, 0xFF0000},
      {"bottom-up", 2, -2, 32, BI_RGB, 0xFF0000},
      {"oversized", 20000, 2, 32, BI_RGB, 0xFF0000},
      {"too many pixels", 16384, 16384, 32, BI_RGB, 0xFF0000},
      {"24 bits", 2, 2, 24, BI_RGB, 0xFF0000},
      {"16 bits 5-5-5", 2, 2, 16, BI_RGB, 0xF800},
      {"other masks", 2, 2, 32, BI_BITFIELDS, 0x0000FF},
      {"16 bits other masks", 2, 2, 16, BI_BITFIELDS, 0x7C00},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    DibInfo info = Info(c.width, c.height, c.bits, c.compression);
    // Only the red mask varies; green and blue keep what Info chose for the depth.
    info.masks[0] = c.red_mask;
    // A non-null start value shows that a refused call sets the pointer to null instead of leaving
    // it alone.
    void* bits = reinterpret_cast<void*>(1);
    // Cleared so that an error left by the case before cannot satisfy the check below.
    SetLastError(0);
    CHECK(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0) ==
          nullptr);
    CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
    CHECK(bits == nullptr);
  }
  // BI_RGB ignores whatever masks follow the header.
  DibInfo info = Info(2, 2, 32, BI_RGB);
  info.masks[0] = 0x12345678;
  // The pointer for the pixel memory is optional: a null one does not fail the call.
  HBITMAP section = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, nullptr, nullptr, 0);
  CHECK(section != nullptr);
  CHECK(DeleteObject(section));
  CHECK(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0) == nullptr);
}

TEST_CASE("deleted and wrong handles fail with the platform's values") {
  Canvas canvas(2, 2);
  REQUIRE(canvas.ok());
  HDC gone = CreateCompatibleDC(nullptr);
  REQUIRE(DeleteDC(gone));
  HBRUSH brush = CreateSolidBrush(RGB(1, 1, 1));
  REQUIRE(DeleteObject(brush));
  RECT all{0, 0, 2, 2};

  SetLastError(0);
  CHECK_FALSE(DeleteDC(gone));
  CHECK(GetLastError() == ERROR_INVALID_HANDLE);
  CHECK(SelectObject(gone, GetStockObject(WHITE_BRUSH)) == nullptr);
  CHECK(FillRect(gone, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))) == 0);
  // Here the DC is good and the brush is the deleted one; FillRect looks up the DC first, then the
  // brush.
  CHECK(FillRect(canvas.dc(), &all, brush) == 0);
  CHECK(GetLastError() == ERROR_INVALID_HANDLE);
  CHECK(FillRect(canvas.dc(), nullptr, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))) == 0);
  // Copy resolves both DCs before it touches a pixel, so a deleted DC on either side fails the
  // call.
  CHECK_FALSE(BitBlt(canvas.dc(), 0, 0, 1, 1, gone, 0, 0, SRCCOPY));
  CHECK_FALSE(BitBlt(gone, 0, 0, 1, 1, canvas.dc(), 0, 0, SRCCOPY));
  CHECK(CreateCompatibleDC(gone) == nullptr);
  CHECK(SelectObject(canvas.dc(), nullptr) == nullptr);
  CHECK(SelectObject(canvas.dc(), brush) == nullptr);
  const POINT one[] = {{0, 0}};
  CHECK_FALSE(Polyline(canvas.dc(), one, 1));
  // The failure value depends on the call: CLR_INVALID for a colour, since 0 is a valid one
  // (black), but 0 for the modes.
  CHECK(SetTextColor(gone, 0) == CLR_INVALID);
  CHECK(SetBkMode(gone, TRANSPARENT) == 0);
  // From here the arguments are wrong rather than the handles: an unknown mode, pen style and
  // stock index.
  CHECK(SetStretchBltMode(canvas.dc(), 9) == 0);
  CHECK(CreatePen(5, 1, 0) == nullptr);
  CHECK(GetStockObject(99) == nullptr);
  // Stock objects survive DeleteObject.
  CHECK(DeleteObject(GetStockObject(WHITE_BRUSH)));
  CHECK(FillRect(canvas.dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))) == 1);
  CHECK(canvas.At(1, 1) == 0xFFFFFF);
  // A window's DC is not for DeleteDC, nor a memory DC for ReleaseDC.
  HDC screen = GetDC(nullptr);
  CHECK_FALSE(DeleteDC(screen));
  CHECK(ReleaseDC(nullptr, canvas.dc()) == 0);
  // Returning 1 also shows that the refused DeleteDC left the screen DC alive.
  CHECK(ReleaseDC(nullptr, screen) == 1);
}

TEST_CASE("a brush deleted while selected lives until the DC lets go of it") {
  Canvas canvas(2, 2);
  REQUIRE(canvas.ok());
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
  HGDIOBJ old = SelectObject(canvas.dc(), brush);
  CHECK(old == GetStockObject(WHITE_BRUSH));
  CHECK(DeleteObject(brush));
  // The DC keeps the handle together with a shared reference to the object, so it can still hand
  // back the deleted brush's handle when another brush replaces it.
  CHECK(SelectObject(canvas.dc(), old) == brush);
}

TEST_CASE("every drawing call asks the fault table") {
  TestDevice device;
  Canvas canvas(2, 2);
  REQUIRE(canvas.ok());
  // The canvas is built before this loop because its constructor uses two of the calls armed here.
  for (const char* call : {"CreateCompatibleDC", "CreateDIBSection", "CreateSolidBrush", "FillRect", "BitBlt"}) {
    CAPTURE(call);
    WinceFaultArm(call, 1, ERROR_NOT_ENOUGH_MEMORY, false);
  }
  CHECK(CreateCompatibleDC(nullptr) == nullptr);
  CHECK(GetLastError() == ERROR_NOT_ENOUGH_MEMORY);
  DibInfo info = Info(2, 2, 32, BI_RGB);
  CHECK(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, nullptr, nullptr, 0) ==
        nullptr);
  CHECK(CreateSolidBrush(0) == nullptr);
  RECT all{0, 0, 2, 2};
  // FillRect asks for a fault before it looks at its arguments, so it fails although DC, rect and
  // brush are all good. A stock brush is used because it does not go through CreateSolidBrush.
  CHECK(FillRect(canvas.dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))) == 0);
  CHECK_FALSE(BitBlt(canvas.dc(), 0, 0, 1, 1, canvas.dc(), 0, 0, SRCCOPY));
  CHECK(GetLastError() == ERROR_NOT_ENOUGH_MEMORY);
  // Disarms the calls so that no fault is left for a later test.
  WinceFaultClearAll();
}

TEST_CASE("the bitmap every memory DC starts with selects back into several DCs") {
  DibInfo info = Info(1, 1, 32, BI_RGB);
  HBITMAP one = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, nullptr, nullptr, 0);
  HBITMAP two = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, nullptr, nullptr, 0);
  HDC a = CreateCompatibleDC(nullptr);
  HDC b = CreateCompatibleDC(nullptr);
  HGDIOBJ start_a = SelectObject(a, one);
  HGDIOBJ start_b = SelectObject(b, two);
  REQUIRE(start_a != nullptr);
  // Both DCs start with the same bitmap handle, so the rule of one DC per bitmap cannot apply to
  // it.
  CHECK(start_a == start_b);
  CHECK(SelectObject(a, start_a) == one);
  CHECK(SelectObject(b, start_b) == two);
  // A section given back is free for another DC, and then only for it.
  CHECK(SelectObject(a, two) == start_a);
  // two is now selected in a, so b is refused and keeps the bitmap it had.
  CHECK(SelectObject(b, two) == nullptr);
  CHECK(DeleteDC(a));
  // Deleting a has freed two without selecting it out first. Getting start_b back proves that the
  // refused call above did not disturb b's selection.
  CHECK(SelectObject(b, two) == start_b);
  CHECK(DeleteDC(b));
  CHECK(DeleteObject(one));
  CHECK(DeleteObject(two));
}
