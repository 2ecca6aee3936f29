// The renderer read back from pixels: the 32-bit section and its header, the
// cached brush, borders, copies, tiling, the frames of the search row built
// from a library whose pieces have one colour each, the font stack, the
// window's paint, back-buffer mode and the resources' caches.
#include "vusk/winm/common/renderer.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/platform/winm/internal/resource_loader_test_support.h"
#include "testing/test_device.h"
#include "vusk/winm/common/widget_test_support.h"
#include "vusk/winm/common/winmtextfield.h"
#include "wince_device.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
// Serves as the backdrop for the drawn frames: their inside is white, so a pixel a frame leaves
// untouched would not show on a white canvas.
constexpr COLORREF kGrey = RGB(128, 128, 128);

// The colours of the test library's pieces (draw_frames.py).
constexpr COLORREF kFieldTopLeft = RGB(200, 0, 0);
constexpr COLORREF kFieldTopRight = RGB(0, 200, 0);
constexpr COLORREF kFieldBottomLeft = RGB(0, 0, 200);
constexpr COLORREF kFieldBottomRight = RGB(200, 200, 0);
constexpr COLORREF kFieldBottom = RGB(200, 0, 200);
constexpr COLORREF kFieldTop = RGB(0, 200, 200);
constexpr COLORREF kFieldLeft = RGB(100, 0, 0);
constexpr COLORREF kFieldRight = RGB(0, 100, 0);
constexpr COLORREF kButtonTopRight = RGB(0, 0, 100);
constexpr COLORREF kButtonBottomRight = RGB(100, 100, 0);
constexpr COLORREF kButtonBottom = RGB(100, 0, 100);
constexpr COLORREF kButtonTop = RGB(0, 100, 100);
constexpr COLORREF kButtonRight = RGB(48, 152, 248);
constexpr COLORREF kSmallIcon = RGB(248, 152, 48);
constexpr COLORREF kLargeIcon = RGB(152, 48, 248);

// A device whose plug-in library is the frame library, with the resource
// loader over it.
class FramesDevice : public PluginLibraryDevice {
 public:
  // OMBRIX_TEST_FRAMES_LIB comes from the build. Tests that use the plain TestDevice get no frame
  // pieces, and their frames stay white.
  FramesDevice() : PluginLibraryDevice(OMBRIX_TEST_FRAMES_LIB) {}
};

// The pixel as a COLORREF.
COLORREF At(const OffscreenBitmap& bitmap, int x, int y) {
  // Rows are 32-bit pixels without padding, so a pixel's offset is (y * width + x) * 4; in a
  // bitmap 3 wide, (0, 1) starts at byte 12. There is no range check: x and y must lie inside, and
  // the bitmap must have been created.
  const uint8_t* p = bitmap.pixels() + (static_cast<size_t>(y) * bitmap.width() + x) * 4;
  // Memory holds blue, green, red and a fourth byte, which is left out here. A test that cares
  // about the fourth byte has to read pixels() itself.
  return RGB(p[2], p[1], p[0]);
}

// Every pixel, row by row.
std::vector<COLORREF> AllPixels(const OffscreenBitmap& bitmap) {
  // The order matches that of PlacesPicture, so a whole picture can be compared with one ==. Pixel
  // (x, y) sits at index y * width + x.
  std::vector<COLORREF> out;
  for (int y = 0; y < bitmap.height(); ++y) {
    for (int x = 0; x < bitmap.width(); ++x) out.push_back(At(bitmap, x, y));
  }
  return out;
}

// A created bitmap filled with one colour.
struct Canvas {
  // Filling goes through a renderer, so creating a canvas also uses the resources' drawing
  // objects. Tests that count brushes or pens take their starting count after this.
  Canvas(RendererResources* resources, int width, int height, COLORREF colour = kWhite) : bitmap(width, height) {
    // A failed Create ends the test here, before the fill could draw into a bitmap without pixels.
    REQUIRE(bitmap.Create());
    Fill(resources, colour);
  }
  void Fill(RendererResources* resources, COLORREF colour) {
    // The renderer lives just for this fill. Deleting it gives the DC its former font back, so the
    // next renderer on this bitmap starts from a clean state.
    Renderer* renderer = NewBitmapRenderer(resources, bitmap);
    renderer->FillRect(bitmap.bounds(), colour);
    delete renderer;
  }
  OffscreenBitmap bitmap;
};

// A bitmap selected into no DC whose columns have the given colours, rows
// alike; the caller deletes it.
HBITMAP ColumnsBitmap(const std::vector<COLORREF>& columns, int height) {
  // The width is the number of colours given; the vector must not be empty, as a section of width
  // 0 cannot be made.
  int width = static_cast<int>(columns.size());
  Dib32Info info = MakeDib32Info(width, height);
  void* bits = nullptr;
  // Dib32Info begins with the same header as BITMAPINFO and adds the masks behind it, hence the
  // cast. The bits belong to the bitmap and go with it when the caller deletes it.
  HBITMAP bitmap = CreateSection(reinterpret_cast<const BITMAPINFO*>(&info), &bits);
  REQUIRE(bitmap != nullptr);
  auto* p = static_cast<uint8_t*>(bits);
  for (int y = 0; y < height; ++y) {
    // p runs on from one row to the next without a jump, which is right because 4 bytes per pixel
    // leave no row padding. The height is negative in the header, so the first row written is the
    // top one.
    for (int x = 0; x < width; ++x, p += 4) {
      p[0] = GetBValue(columns[x]);
      p[1] = GetGValue(columns[x]);
      p[2] = GetRValue(columns[x]);
      p[3] = 0;
    }
  }
  return bitmap;
}

// A rect of one colour in a picture.
struct Place {
  // Right and bottom are exclusive, as in a RECT: left 0 and right 9 cover columns 0 to 8.
  int left, top, right, bottom;
  COLORREF colour;
};

// A white w x h picture, row by row, with the places painted in order.
std::vector<COLORREF> PlacesPicture(int w, int h, const std::vector<Place>& places) {
  std::vector<COLORREF> out;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      COLORREF expected = kWhite;
      // No break, so the last place that holds the pixel wins. With {0, 0, 2, 1} red and then {1,
      // 0, 3, 1} blue, a 3 x 1 picture is red, blue, blue. ButtonExpected lists its icon last for
      // this reason.
      for (const Place& p : places) {
        if (x >= p.left && x < p.right && y >= p.top && y < p.bottom) expected = p.colour;
      }
      out.push_back(expected);
    }
  }
  return out;
}

// The font the DC has selected.
HGDIOBJ SelectedFont(HDC dc) {
  // SelectObject returns what was selected before, so a stock font is put in for a moment to learn
  // the current one. The second call puts it back, and the DC ends as it began.
  HGDIOBJ current = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  SelectObject(dc, current);
  return current;
}

}  // namespace

TEST_CASE("an off-screen bitmap is a top-down 32-bit section with the 56-byte BI_RGB header") {
  TestDevice device;
  Dib32Info info = MakeDib32Info(5, 3);
  // The 40 bytes of the header plus four masks of 4 bytes each.
  CHECK(sizeof info == 56);
  CHECK(info.header.biSize == 40);
  CHECK(info.header.biWidth == 5);
  // The negative height makes the section top-down, so row 0 is first in memory. At and
  // ColumnsBitmap both count on this; a positive height would turn their pictures upside down.
  CHECK(info.header.biHeight == -3);
  CHECK(info.header.biPlanes == 1);
  CHECK(info.header.biBitCount == 32);
  CHECK(info.header.biCompression == static_cast<DWORD>(BI_RGB));
  CHECK(info.header.biSizeImage == 5 * 3 * 4);
  // The masks put red in bits 16 to 23 and blue in the lowest byte. In little-endian memory this
  // is the order blue, green, red that At reads.
  CHECK(info.masks[0] == 0x00FF0000);
  CHECK(info.masks[1] == 0x0000FF00);
  CHECK(info.masks[2] == 0x000000FF);
  CHECK(info.masks[3] == 0);

  OffscreenBitmap bitmap(5, 3);
  CHECK(bitmap.pixels() == nullptr);
  REQUIRE(bitmap.Create());
  CHECK(SameRect(bitmap.bounds(), RECT{0, 0, 5, 3}));
  BITMAP described{};
  // GetObjectW returns the number of bytes it wrote, so equality with the structure's size means
  // that the whole description was filled in.
  REQUIRE(GetObjectW(bitmap.dib(), sizeof described, &described) == static_cast<int>(sizeof described));
  CHECK(described.bmWidth == 5);
  CHECK(described.bmHeight == 3);
  CHECK(described.bmBitsPixel == 32);
  // 5 pixels of 4 bytes with nothing added, the stride on which the offsets in At rest.
  CHECK(described.bmWidthBytes == 20);
  CHECK(described.bmBits == bitmap.pixels());

  // The handle is saved because the bitmap no longer gives it out after Release. Deleting it once
  // more has to fail, which shows that Release really deleted the section.
  HBITMAP dib = bitmap.dib();
  bitmap.Release();
  CHECK(bitmap.pixels() == nullptr);
  CHECK(bitmap.dc() == nullptr);
  CHECK_FALSE(DeleteObject(dib));
}

TEST_CASE("an off-screen bitmap the system refuses holds nothing") {
  TestDevice device;
  // A section cannot have width 0, so this failure comes from the size itself and needs no armed
  // fault.
  OffscreenBitmap empty(0, 4);
  CHECK_FALSE(empty.Create());
  CHECK(empty.pixels() == nullptr);
  CHECK(empty.dc() == nullptr);
  // The second argument counts calls from the arming on: 2 lets one CreateCompatibleDC succeed and
  // refuses the next.
  WinceFaultArm("CreateCompatibleDC", 2, ERROR_NOT_ENOUGH_MEMORY, false);
  OffscreenBitmap refused(4, 4);
  CHECK_FALSE(refused.Create());
  // The DC is what was refused, yet the section handle must be null too: a failed Create keeps no
  // part of the bitmap.
  CHECK(refused.dib() == nullptr);
  // Armed faults outlive the objects of the test, so they are cleared before a later test could
  // run into them.
  WinceFaultClearAll();
}

TEST_CASE("FillRect writes blue, green, red and 0, and creates a brush only for a new colour") {
  TestDevice device;
  RendererResources resources(false);
  OffscreenBitmap bitmap(3, 2);
  REQUIRE(bitmap.Create());
  // Every byte gets 0x77, the fourth of each pixel too. A 0 found there later was therefore
  // written by the fill and not left over from the bitmap's creation.
  std::memset(bitmap.pixels(), 0x77, 3 * 2 * 4);
  Renderer* renderer = NewBitmapRenderer(&resources, bitmap);
  // The counter is not reset by the test, so the checks compare with this starting value.
  int before = WinceFaultCount("CreateSolidBrush");
  renderer->FillRect(RECT{0, 0, 2, 1}, RGB(51, 102, 204));
  // Same colour as the fill before, so the brush is reused and the count grows by one for both.
  renderer->FillRect(RECT{0, 1, 1, 2}, RGB(51, 102, 204));
  CHECK(WinceFaultCount("CreateSolidBrush") == before + 1);
  const uint8_t* p = bitmap.pixels();
  // RGB(51, 102, 204) is 0x33, 0x66, 0xCC and lies in memory backwards, followed by 0. The eight
  // bytes are the two pixels of the first fill; the third pixel still has its 0x77, since right is
  // exclusive.
  CHECK(std::vector<uint8_t>(p, p + 8) == std::vector<uint8_t>{0xCC, 0x66, 0x33, 0x00, 0xCC, 0x66, 0x33, 0x00});
  CHECK(At(bitmap, 2, 0) == RGB(0x77, 0x77, 0x77));
  CHECK(At(bitmap, 0, 1) == RGB(51, 102, 204));

  renderer->FillRect(RECT{1, 1, 3, 2}, RGB(1, 2, 3));
  // FillPixel shares the cached brush with FillRect, so two calls in a new colour add one brush.
  renderer->FillPixel(2, 0, RGB(1, 2, 3));
  CHECK(WinceFaultCount("CreateSolidBrush") == before + 2);
  CHECK(At(bitmap, 1, 1) == RGB(1, 2, 3));
  CHECK(At(bitmap, 2, 0) == RGB(1, 2, 3));
  // Only the latest colour is kept. Going back to the first one costs a third brush, so
  // alternating between two colours creates one at each change.
  renderer->FillRect(RECT{0, 0, 1, 1}, RGB(51, 102, 204));
  CHECK(WinceFaultCount("CreateSolidBrush") == before + 3);
  delete renderer;
}

TEST_CASE("DrawBorder draws each side asked for inside the rect") {
  TestDevice device;
  RendererResources resources(false);
  struct Case {
    uint32_t sides;
    std::vector<std::string> rows;  // '#' black, '.' white
  };
  // The sides are bits that can be combined. On a rect of 4 x 3 the right border has to land in
  // column 3 and the bottom one in row 2, the last ones inside; a line drawn at the rect's right
  // or bottom value would fall outside the bitmap and be lost.
  const Case cases[] = {
      {kBorderAll, {"####", "#..#", "####"}},
      {kBorderTop, {"####", "....", "...."}},
      {kBorderRight, {"...#", "...#", "...#"}},
      {kBorderBottom, {"....", "....", "####"}},
      {kBorderLeft, {"#...", "#...", "#..."}},
      {0, {"....", "....", "...."}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.sides);
    // A fresh canvas for each case keeps one border from hiding what another failed to draw.
    Canvas canvas(&resources, 4, 3);
    Renderer* renderer = NewBitmapRenderer(&resources, canvas.bitmap);
    renderer->DrawBorder(canvas.bitmap.bounds(), kBlack, c.sides);
    delete renderer;
    std::vector<COLORREF> expected;
    for (const std::string& row : c.rows) {
      for (char pixel : row) expected.push_back(pixel == '#' ? kBlack : kWhite);
    }
    CHECK(AllPixels(canvas.bitmap) == expected);
  }
}

TEST_CASE("the cached pen is replaced for another colour and the DC gets its own pen back") {
  TestDevice device;
  RendererResources resources(false);
  Canvas canvas(&resources, 4, 3);
  Renderer* renderer = NewBitmapRenderer(&resources, canvas.bitmap);
  // Taken after the canvas is filled, so the count covers the borders drawn below and nothing
  // earlier.
  int before = WinceFaultCount("CreatePen");
  renderer->DrawBorder(canvas.bitmap.bounds(), RGB(9, 9, 9), kBorderTop);
  renderer->DrawBorder(canvas.bitmap.bounds(), RGB(9, 9, 9), kBorderBottom);
  CHECK(WinceFaultCount("CreatePen") == before + 1);
  renderer->DrawBorder(canvas.bitmap.bounds(), RGB(7, 7, 7), kBorderLeft);
  CHECK(WinceFaultCount("CreatePen") == before + 2);
  // Pixel (0, 1) lies on the left border alone, while (3, 0) lies on the top border alone. Neither
  // is shared by two borders, so each colour can be traced to one call.
  CHECK(At(canvas.bitmap, 0, 1) == RGB(7, 7, 7));
  CHECK(At(canvas.bitmap, 3, 0) == RGB(9, 9, 9));
  // The stock black pen is selected again: a line drawn now is black.
  POINT points[2] = {{1, 1}, {3, 1}};
  // Polyline leaves out its end point, so this paints (1, 1) and (2, 1), both white until now. Had
  // the renderer left its pen selected, the line would have the colour of the last border.
  Polyline(renderer->drawing_dc(), points, 2);
  CHECK(At(canvas.bitmap, 1, 1) == kBlack);
  delete renderer;
}

TEST_CASE("BlitBitmap copies in order and BlitBitmapMirrored puts the last source column first") {
  TestDevice device;
  RendererResources resources(false);
  // The source gets a red, a green and a blue column. With three different colours a reversed or
  // shifted copy cannot look like the right one.
  Canvas source(&resources, 3, 2);
  {
    Renderer* renderer = NewBitmapRenderer(&resources, source.bitmap);
    renderer->FillRect(RECT{0, 0, 1, 2}, RGB(255, 0, 0));
    renderer->FillRect(RECT{1, 0, 2, 2}, RGB(0, 255, 0));
    renderer->FillRect(RECT{2, 0, 3, 2}, RGB(0, 0, 255));
    delete renderer;
  }
  Canvas plain(&resources, 5, 2);
  Canvas mirrored(&resources, 5, 2);
  Renderer* renderer = NewBitmapRenderer(&resources, plain.bitmap);
  // The target starts at column 1 of 5, which leaves a white column on either side to show a copy
  // that runs too far.
  renderer->BlitBitmap(source.bitmap, RECT{0, 0, 3, 2}, RECT{1, 0, 4, 2});
  delete renderer;
  renderer = NewBitmapRenderer(&resources, mirrored.bitmap);
  // Source columns 2, 1, 0 go to target columns 1, 2, 3. The middle one stays put, so the outer
  // two show whether the copy was mirrored.
  renderer->BlitBitmapMirrored(source.bitmap, RECT{0, 0, 3, 2}, RECT{1, 0, 4, 2});
  delete renderer;
  for (int y = 0; y < 2; ++y) {
    CAPTURE(y);
    CHECK(At(plain.bitmap, 0, y) == kWhite);
    CHECK(At(plain.bitmap, 1, y) == RGB(255, 0, 0));
    CHECK(At(plain.bitmap, 2, y) == RGB(0, 255, 0));
    CHECK(At(plain.bitmap, 3, y) == RGB(0, 0, 255));
    CHECK(At(plain.bitmap, 4, y) == kWhite);
    CHECK(At(mirrored.bitmap, 0, y) == kWhite);
    CHECK(At(mirrored.bitmap, 1, y) == RGB(0, 0, 255));
    CHECK(At(mirrored.bitmap, 2, y) == RGB(0, 255, 0));
    CHECK(At(mirrored.bitmap, 3, y) == RGB(255, 0, 0));
    CHECK(At(mirrored.bitmap, 4, y) == kWhite);
  }
}

TEST_CASE("a failing column ends the mirrored copy, and rects of different sizes still copy the source's size") {
  TestDevice device;
  RendererResources resources(false);
  Canvas source(&resources, 3, 1, RGB(5, 5, 5));
  Canvas target(&resources, 3, 1);
  Renderer* renderer = NewBitmapRenderer(&resources, target.bitmap);
  // The mirrored copy makes one BitBlt per column, starting at the target's left. The first
  // succeeds, the second is refused, and the third must not be tried: a loop that went on would
  // colour the last pixel as well.
  WinceFaultArm("BitBlt", 2, ERROR_INVALID_HANDLE, false);
  renderer->BlitBitmapMirrored(source.bitmap, RECT{0, 0, 3, 1}, RECT{0, 0, 3, 1});
  CHECK(AllPixels(target.bitmap) == std::vector<COLORREF>{RGB(5, 5, 5), kWhite, kWhite});
  // The fault was spent on one call, so this copy works without clearing it. The source rect is 2
  // wide and the target rect 1 wide; columns 1 and 2 are both written, so the target gives just
  // the position, and its size does not clip the copy.
  renderer->BlitBitmap(source.bitmap, RECT{0, 0, 2, 1}, RECT{1, 0, 2, 1});
  CHECK(AllPixels(target.bitmap) == std::vector<COLORREF>{RGB(5, 5, 5), RGB(5, 5, 5), RGB(5, 5, 5)});
  delete renderer;
}

TEST_CASE("DrawImage copies the top-left part and DrawImagePart stretches when the sizes differ") {
  TestDevice device;
  RendererResources resources(false);
  HBITMAP image = ColumnsBitmap({RGB(1, 1, 1), RGB(2, 2, 2), RGB(3, 3, 3)}, 2);
  Canvas canvas(&resources, 6, 2);
  Renderer* renderer = NewBitmapRenderer(&resources, canvas.bitmap);
  // The rect is smaller than the image and nothing is scaled: the 2 x 1 corner of the 3 x 2 image
  // is copied, colours 1 and 2.
  renderer->DrawImage(image, RECT{0, 0, 2, 1});
  // One source pixel of colour 3 is stretched to 3 x 2. With a single colour in the source,
  // smoothing between pixels cannot change the result.
  renderer->DrawImagePart(image, RECT{2, 0, 3, 1}, RECT{3, 0, 6, 2});
  // A null image is accepted and draws nothing, so the first three pixels of the lower row stay
  // white.
  renderer->DrawImage(nullptr, RECT{0, 1, 3, 2});
  // The stretched copy asked for the bilinear mode.
  CHECK(SetStretchBltMode(renderer->drawing_dc(), COLORONCOLOR) == BILINEAR);
  delete renderer;
  CHECK(AllPixels(canvas.bitmap) == std::vector<COLORREF>{RGB(1, 1, 1), RGB(2, 2, 2), kWhite, RGB(3, 3, 3),
                                                          RGB(3, 3, 3), RGB(3, 3, 3), kWhite, kWhite, kWhite,
                                                          RGB(3, 3, 3), RGB(3, 3, 3), RGB(3, 3, 3)});
  DeleteObject(image);
}

TEST_CASE("TileImage repeats along x or y, the last tile overhanging, and an image without size draws nothing") {
  TestDevice device;
  RendererResources resources(false);
  constexpr COLORREF a = RGB(10, 0, 0), b = RGB(20, 0, 0), c = RGB(30, 0, 0);
  HBITMAP image = ColumnsBitmap({a, b, c}, 1);
  {
    Canvas canvas(&resources, 11, 2);
    Renderer* renderer = NewBitmapRenderer(&resources, canvas.bitmap);
    // The arguments are the tile's width and height, then x, y, width and height of the strip. A
    // strip of 8 from x = 1 takes tiles at 1, 4 and 7; the last is copied whole and ends in column
    // 9, one past the strip. Callers have to paint over the overhang or have no use for what lies
    // there.
    renderer->TileImage(image, 3, 1, 1, 1, 8, 1);
    delete renderer;
    std::vector<COLORREF> expected(11, kWhite);
    expected.insert(expected.end(), {kWhite, a, b, c, a, b, c, a, b, c, kWhite});
    CHECK(AllPixels(canvas.bitmap) == expected);
  }
  {
    HBITMAP tall = ColumnsBitmap({a}, 2);
    Canvas canvas(&resources, 3, 5);
    Renderer* renderer = NewBitmapRenderer(&resources, canvas.bitmap);
    // Here the strip is as wide as the tile, so the tiles follow each other downwards. A height of
    // 3 takes two tiles of 2 and covers rows 0 to 3, and row 4 stays white.
    renderer->TileImage(tall, 1, 2, 1, 0, 1, 3);
    delete renderer;
    DeleteObject(tall);
    for (int y = 0; y < 5; ++y) {
      CAPTURE(y);
      CHECK(At(canvas.bitmap, 1, y) == (y < 4 ? a : kWhite));
      CHECK(At(canvas.bitmap, 0, y) == kWhite);
      CHECK(At(canvas.bitmap, 2, y) == kWhite);
    }
  }
  // Repeating a tile with a side of 0 would never reach the strip's end. Both sizes must leave the
  // canvas alone, whichever way the strip runs.
  for (auto size : {std::make_pair(0, 1), std::make_pair(3, 0)}) {
    Canvas canvas(&resources, 6, 1);
    Renderer* renderer = NewBitmapRenderer(&resources, canvas.bitmap);
    renderer->TileImage(image, size.first, size.second, 0, 0, 6, 0);
    renderer->TileImage(image, size.first, size.second, 0, 0, 3, 1);
    delete renderer;
    CHECK(AllPixels(canvas.bitmap) == std::vector<COLORREF>(6, kWhite));
  }
  DeleteObject(image);
}

TEST_CASE("DrawText draws the text in its colour, vertically centred within the rect, an ampersand as itself") {
  TestDevice device;
  RendererResources resources(false);
  Canvas canvas(&resources, 60, 30);
  Renderer* renderer = NewBitmapRenderer(&resources, canvas.bitmap);
  renderer->DrawText(GString::FromUtf8("M&M"), RECT{5, 0, 55, 30}, RGB(255, 0, 0));
  delete renderer;
  // The starting values lie outside or at the far end, so the first inked pixel replaces them.
  // bottom still at -1 means that no ink was found, which the REQUIRE below catches before the
  // positions are judged. Rows above the ink number top, rows below it 29 - bottom: ink in rows 9
  // to 20 gives 9 and 9.
  int top = 30, bottom = -1, left = 60;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 60; ++x) {
      if (At(canvas.bitmap, x, y) == kWhite) continue;
      // Smoothed edges are blends of red and white, in which red stays high while green falls.
      // Comparing the two channels accepts the blends and still rejects text in another colour.
      CHECK(GetRValue(At(canvas.bitmap, x, y)) >= GetGValue(At(canvas.bitmap, x, y)));
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      left = std::min(left, x);
    }
  }
  REQUIRE(bottom >= 0);
  CHECK(left >= 5);
  // The rect begins at 5, and up to two columns are allowed for the blank space a glyph may have
  // on its left.
  CHECK(left <= 7);
  // Centred: the ink lies about as far from the top as from the bottom.
  CHECK(std::abs(top - (29 - bottom)) <= 5);

  // An ampersand is a character of the text, not a prefix mark.
  Canvas ampersand(&resources, 20, 20);
  renderer = NewBitmapRenderer(&resources, ampersand.bitmap);
  // Taken as a prefix mark, a lone ampersand would draw nothing at all, so any ink proves that it
  // was treated as text.
  renderer->DrawText(GString::FromUtf8("&"), ampersand.bitmap.bounds(), kBlack);
  delete renderer;
  CHECK(AllPixels(ampersand.bitmap) != std::vector<COLORREF>(400, kWhite));
}

TEST_CASE("the font stack selects each pushed font and the end selects the first saved one back") {
  TestDevice device;
  RendererResources resources(false);
  OffscreenBitmap bitmap(4, 4);
  REQUIRE(bitmap.Create());
  // Read before a renderer exists: this is the font the DC must have again after the renderer's
  // end.
  HGDIOBJ original = SelectedFont(bitmap.dc());
  Renderer* renderer = NewBitmapRenderer(&resources, bitmap);
  // Creating the renderer already selects the default font, so drawing text needs no push before
  // it.
  CHECK(SelectedFont(bitmap.dc()) == resources.default_font()->GetHandle());
  WinmFont* underlined = resources.GetUnderlinedFont();
  renderer->PushFont(underlined);
  CHECK(SelectedFont(bitmap.dc()) == underlined->GetHandle());
  renderer->PopFont();
  CHECK(SelectedFont(bitmap.dc()) == resources.default_font()->GetHandle());
  // Left pushed on purpose. The destructor has to go back past this font and the default one to
  // the original; undoing a single step would leave the default font in the DC.
  renderer->PushFont(underlined);
  delete renderer;
  CHECK(SelectedFont(bitmap.dc()) == original);

  // A pop without a push is expected never to happen; it changes nothing.
  renderer = NewBitmapRenderer(&resources, bitmap);
  renderer->PopFont();
  renderer->PopFont();
  // The two pops lead back to the DC's original font, not to the default font chosen at creation.
  // The destructor then has to leave that as it is.
  CHECK(SelectedFont(bitmap.dc()) == original);
  delete renderer;
  CHECK(SelectedFont(bitmap.dc()) == original);
}

TEST_CASE("the underlined font is made once and follows the default font's size") {
  TestDevice device;
  RendererResources resources(false);
  WinmFont* underlined = resources.GetUnderlinedFont();
  CHECK(resources.GetUnderlinedFont() == underlined);
  LOGFONTW description{};
  REQUIRE(GetObjectW(underlined->GetHandle(), sizeof description, &description) == sizeof description);
  CHECK(description.lfUnderline == 1);
  CHECK(underlined->GetSize() == resources.default_font()->GetSize());
  // The change is made on the default font alone. The underlined one is asked for again before its
  // size is read, and the same object must then report 21, so pointers held by callers stay good
  // across a change of size.
  resources.default_font()->SetSize(21);
  CHECK(resources.GetUnderlinedFont() == underlined);
  CHECK(underlined->GetSize() == 21);
  // The description is read afresh from the current handle, since a new size can mean a new system
  // font. The underline has to survive that.
  REQUIRE(GetObjectW(underlined->GetHandle(), sizeof description, &description) == sizeof description);
  CHECK(description.lfUnderline == 1);
}

TEST_CASE("the search field's frame is built at the screen's larger side with every piece in its place") {
  FramesDevice device;
  RendererResources resources(false);
  // The larger side is given second here and first in other tests. The frame comes out 40 wide
  // either way, enough for the screen in both orientations.
  resources.set_screen_size(ScreenSizeOverride{30, 40});
  const OffscreenBitmap* frame = resources.GetSearchFieldFrame(20);
  REQUIRE(frame != nullptr);
  CHECK(frame->width() == 40);
  CHECK(frame->height() == 20);
  const int w = 40, h = 20;
  // Corners come first and the edges fill what is left between them. For 40 x 20 the left edge
  // covers rows 8 to 11, the right edge rows 3 to 17, the top edge columns 9 to 37 with 3 rows,
  // and the bottom edge the same columns in row 19 alone. The inside is white.
  CHECK(AllPixels(*frame) == PlacesPicture(w, h,
                                           {
                                               {0, 0, 9, 8, kFieldTopLeft},
                                               {w - 2, 0, w, 3, kFieldTopRight},
                                               {0, h - 8, 9, h, kFieldBottomLeft},
                                               {w - 2, h - 2, w, h, kFieldBottomRight},
                                               {0, 8, 3, h - 8, kFieldLeft},
                                               {w - 2, 3, w, h - 2, kFieldRight},
                                               {9, 0, w - 2, 3, kFieldTop},
                                               {9, h - 1, w - 2, h, kFieldBottom},
                                           }));
  // Asking again for the same height returns the same bitmap instead of building another.
  CHECK(resources.GetSearchFieldFrame(20) == frame);
  // A new height needs a new frame, because the lower corners move down with it. The test reads
  // the new pointer from here on and leaves the earlier one alone.
  const OffscreenBitmap* taller = resources.GetSearchFieldFrame(24);
  REQUIRE(taller != nullptr);
  CHECK(taller->width() == 40);
  CHECK(taller->height() == 24);
  CHECK(At(*taller, 0, 23) == kFieldBottomLeft);
}

TEST_CASE("a frame whose pieces are missing stays white") {
  TestDevice device;
  RendererResources resources(false);
  // 20 x 10 is the whole frame, the 200 white pixels compared below. The frame itself must still
  // be given out, so drawing works without the pieces.
  resources.set_screen_size(ScreenSizeOverride{20, 10});
  const OffscreenBitmap* frame = resources.GetSearchFieldFrame(10);
  REQUIRE(frame != nullptr);
  CHECK(AllPixels(*frame) == std::vector<COLORREF>(200, kWhite));
}

namespace {

// The field's frame drawn into rect of a grey canvas of width x height.
std::vector<COLORREF> FieldDrawn(bool right_to_left, int width, const RECT& rect) {
  // New resources for each call, because the direction is fixed when they are constructed.
  RendererResources resources(right_to_left);
  resources.set_screen_size(ScreenSizeOverride{40, 30});
  // The canvas is 20 high, which is also the height of the rects the tests pass in; width is that
  // of the canvas, not of the rect.
  Canvas canvas(&resources, width, 20, kGrey);
  Renderer* renderer = NewBitmapRenderer(&resources, canvas.bitmap);
  renderer->DrawSearchFieldFrame(rect);
  delete renderer;
  return AllPixels(canvas.bitmap);
}

}  // namespace

TEST_CASE("DrawSearchFieldFrame copies the caps and the frame's middle columns, mirrored when right-to-left") {
  FramesDevice device;
  RendererResources resources(false);
  resources.set_screen_size(ScreenSizeOverride{40, 30});
  const OffscreenBitmap* frame = resources.GetSearchFieldFrame(20);
  REQUIRE(frame != nullptr);
  struct Case {
    int canvas_width;
    RECT rect;
  };
  // Widths of 18, 28 and 44: the two caps of 9 with nothing between them, the caps with 10 middle
  // columns, and a field wider than the frame's 40 columns.
  const Case cases[] = {{30, RECT{5, 0, 23, 20}}, {30, RECT{2, 0, 30, 20}}, {44, RECT{0, 0, 44, 20}}};
  for (const Case& c : cases) {
    CAPTURE(c.rect.left);
    CAPTURE(c.rect.right);
    int width = c.rect.right - c.rect.left;
    std::vector<COLORREF> ltr = FieldDrawn(false, c.canvas_width, c.rect);
    std::vector<COLORREF> rtl = FieldDrawn(true, c.canvas_width, c.rect);
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < c.canvas_width; ++x) {
        CAPTURE(x);
        CAPTURE(y);
        // Column within the field; negative or at least width means outside, where the grey must
        // remain.
        int i = x - c.rect.left;
        COLORREF expected = kGrey;
        if (i >= 0 && i < width) {
          // Caps from the frame's ends; the middle from its columns 9 on.
          int column = i < 9 ? i : i >= width - 9 ? 40 - (width - i) : i;
          // For a width of 28, i = 18 is a middle column and takes frame column 18, while i = 19
          // begins the right cap and takes 40 - (28 - 19) = 31. The last one, i = 27, takes 39, so
          // the right cap ends where the frame ends.
          expected = column < 40 ? At(*frame, column, y) : kGrey;
        }
        CHECK(ltr[static_cast<size_t>(y * c.canvas_width + x)] == expected);
        // Mirroring happens within the rect, not the canvas. For the rect from 5 to 23, x = 5
        // pairs with 22; pixels outside the rect are compared with themselves.
        int mirror = i >= 0 && i < width ? c.rect.left + width - 1 - i : x;
        CHECK(rtl[static_cast<size_t>(y * c.canvas_width + x)] ==
              ltr[static_cast<size_t>(y * c.canvas_width + mirror)]);
      }
    }
  }
}

TEST_CASE("DrawSearchFieldFrame 18 pixels wide copies the two caps only") {
  FramesDevice device;
  RECT rect{5, 0, 23, 20};
  std::vector<COLORREF> ltr = FieldDrawn(false, 30, rect);
  std::vector<COLORREF> rtl = FieldDrawn(true, 30, rect);
  // The row length of 30 is fixed in here and has to match the canvas width given to FieldDrawn
  // above.
  auto at = [](const std::vector<COLORREF>& pixels, int x, int y) { return pixels[static_cast<size_t>(y * 30 + x)]; };
  // The left cap's edge runs down columns 0 to 2 of the frame; the right
  // cap's down its last two.
  CHECK(at(ltr, 5, 10) == kFieldLeft);
  CHECK(at(ltr, 7, 10) == kFieldLeft);
  CHECK(at(ltr, 8, 10) == kWhite);
  // Canvas columns 13 and 14 are the seam: 13 is frame column 8, the last of the left corner
  // piece, and 14 is frame column 31, already part of the top edge.
  CHECK(at(ltr, 13, 0) == kFieldTopLeft);
  CHECK(at(ltr, 14, 0) == kFieldTop);
  // Canvas column 21 is frame column 38, the first of the two that the right edge fills.
  CHECK(at(ltr, 21, 10) == kFieldRight);
  CHECK(at(ltr, 22, 0) == kFieldTopRight);
  CHECK(at(ltr, 4, 10) == kGrey);
  CHECK(at(ltr, 23, 10) == kGrey);
  // Right-to-left: the left cap at the right end, the right cap at the left.
  CHECK(at(rtl, 22, 10) == kFieldLeft);
  CHECK(at(rtl, 20, 10) == kFieldLeft);
  // x on the canvas mirrors to 27 - x, so 19 corresponds to 8, the first white column beside the
  // left edge.
  CHECK(at(rtl, 19, 10) == kWhite);
  CHECK(at(rtl, 22, 0) == kFieldTopLeft);
  CHECK(at(rtl, 5, 0) == kFieldTopRight);
  CHECK(at(rtl, 6, 10) == kFieldRight);
  CHECK(at(rtl, 7, 10) == kWhite);
}

namespace {

// The button's frame of width x height drawn at the canvas's origin.
std::vector<COLORREF> ButtonDrawn(RendererResources* resources, int width, int height) {
  // The canvas has exactly the size of the button, so grey left anywhere would show that the frame
  // does not cover its rect.
  Canvas canvas(resources, width, height, kGrey);
  Renderer* renderer = NewBitmapRenderer(resources, canvas.bitmap);
  renderer->DrawButtonFrame(canvas.bitmap.bounds());
  delete renderer;
  return AllPixels(canvas.bitmap);
}

// The expected button: pieces at the right, the icon of the side centred.
std::vector<COLORREF> ButtonExpected(int w, int h, int icon, COLORREF icon_colour) {
  // Both halves are rounded down before the subtraction. A width of 41 with an icon of 13 gives 20
  // - 6 = 14. Halving the difference instead would move the icon by one for an even side and an
  // odd icon: 40 gives 14 this way and 13 the other.
  int icon_x = w / 2 - icon / 2, icon_y = h / 2 - icon / 2;
  // No piece closes the left side: the top and bottom edges start at column 0 and run up to the
  // corners at the right.
  return PlacesPicture(w, h,
                       {
                           {w - 9, 0, w, 8, kButtonTopRight},
                           {w - 9, h - 8, w, h, kButtonBottomRight},
                           {w - 2, 8, w, h - 8, kButtonRight},
                           {0, 0, w - 9, 3, kButtonTop},
                           {0, h - 1, w - 9, h, kButtonBottom},
                           {icon_x, icon_y, icon_x + icon, icon_y + icon, icon_colour},
                       });
}

}  // namespace

TEST_CASE("DrawButtonFrame draws the pieces at the right with the icon of the screen's size in the middle") {
  FramesDevice device;
  {
    // The screen of 480 x 640 brings the icon of 26 pixels, the one of 240 x 320 below the icon of
    // 13. The second case also uses odd sides, where rounding matters for the icon's place.
    RendererResources resources(false);
    resources.set_screen_size(ScreenSizeOverride{480, 640});
    CHECK(ButtonDrawn(&resources, 60, 40) == ButtonExpected(60, 40, 26, kLargeIcon));
  }
  {
    RendererResources resources(false);
    resources.set_screen_size(ScreenSizeOverride{240, 320});
    CHECK(ButtonDrawn(&resources, 41, 31) == ButtonExpected(41, 31, 13, kSmallIcon));
  }
}

TEST_CASE("the button's frame is built again for another width or height, and mirrored when right-to-left") {
  FramesDevice device;
  RendererResources resources(false);
  resources.set_screen_size(ScreenSizeOverride{480, 640});
  const OffscreenBitmap* first = resources.GetButtonFrame(60, 40);
  REQUIRE(first != nullptr);
  // Unchanged width and height return the same bitmap, so repeated paints do not build the frame
  // again.
  CHECK(resources.GetButtonFrame(60, 40) == first);
  // Same height, narrower: a frame keyed on the height alone would put the
  // top edge where the corner belongs.
  CHECK(ButtonDrawn(&resources, 50, 40) == ButtonExpected(50, 40, 26, kLargeIcon));
  // Now the height changes while the width stays, the other half of the key. A frame kept from the
  // call before would have its lower corner four rows too low.
  CHECK(ButtonDrawn(&resources, 50, 36) == ButtonExpected(50, 36, 26, kLargeIcon));

  RendererResources mirrored(true);
  mirrored.set_screen_size(ScreenSizeOverride{480, 640});
  std::vector<COLORREF> drawn = ButtonDrawn(&mirrored, 50, 36);
  std::vector<COLORREF> expected = ButtonExpected(50, 36, 26, kLargeIcon);
  for (int y = 0; y < 36; ++y) {
    for (int x = 0; x < 50; ++x) {
      CAPTURE(x);
      CAPTURE(y);
      // Here the button fills the canvas, so column x pairs with 49 - x over the full width. The
      // corners must appear at the left, and the icon keeps its place because it is centred.
      CHECK(drawn[static_cast<size_t>(y * 50 + x)] == expected[static_cast<size_t>(y * 50 + 49 - x)]);
    }
  }
}

namespace {

// A shown top-level window at a rect of the screen, painted grey by its
// class; its paint messages are left to the test.
class PaintWindow {
 public:
  explicit PaintWindow(const RECT& rect) {
    WNDCLASSW c{};
    // The tests run no message loop while this window exists, so the default procedure does not
    // get to validate the invalid area before the renderer begins its paint.
    c.lpfnWndProc = &DefWindowProcW;
    c.lpszClassName = u"RendererPaint";
    RegisterClassW(&c);
    // The tests count on a client area that fills the given rect: for 10, 20, 40, 30 they expect a
    // paint rect of 30 x 10.
    window_ = CreateWindowExW(0, u"RendererPaint", u"", WS_VISIBLE, rect.left, rect.top, rect.right - rect.left,
                              rect.bottom - rect.top, nullptr, nullptr, nullptr, nullptr);
    REQUIRE(window_ != nullptr);
  }
  ~PaintWindow() {
    // The window goes first, since a class cannot be unregistered while a window of it exists.
    // Freeing the name lets the next test register it again.
    DestroyWindow(window_);
    UnregisterClassW(u"RendererPaint", nullptr);
  }
  // A copy would destroy the same window a second time.
  PaintWindow(const PaintWindow&) = delete;
  PaintWindow& operator=(const PaintWindow&) = delete;
  HWND window() const { return window_; }

 private:
  HWND window_ = nullptr;
};

// The screen's pixels in rect, through CopyScreenToBitmap.
std::vector<COLORREF> ScreenShot(const RECT& rect) {
  // rect is in screen coordinates, while the picture starts at its own origin: index 0 is the
  // pixel at rect.left, rect.top.
  OffscreenBitmap shot(rect.right - rect.left, rect.bottom - rect.top);
  REQUIRE(shot.Create());
  HDC screen = GetDC(nullptr);
  CHECK(CopyScreenToBitmap(screen, shot.dc(), rect));
  ReleaseDC(nullptr, screen);
  return AllPixels(shot);
}

}  // namespace

TEST_CASE("a window renderer paints the window and ends the paint when destroyed, also when nothing was drawn") {
  TestDevice device;
  RendererResources resources(false);
  PaintWindow paint(RECT{10, 20, 40, 30});
  // The pass without drawing comes first, so that the blue from the second pass is what the screen
  // shot finds at the end.
  for (bool draws : {false, true}) {
    CAPTURE(draws);
    // Without an invalid area the paint would have an empty rect. Marking the whole window gives
    // the full 30 x 10 in both passes.
    InvalidateRect(paint.window(), nullptr, FALSE);
    Renderer* renderer = NewWindowRenderer(&resources, paint.window());
    // target_rect is the window's place on the screen, paint_rect the area to paint in the
    // window's own coordinates. Fills have to use the latter, or they would land 10 columns and 20
    // rows too far.
    CHECK(SameRect(renderer->target_rect(), RECT{10, 20, 40, 30}));
    CHECK(SameRect(renderer->paint_rect(), RECT{0, 0, 30, 10}));
    HDC dc = renderer->target_dc();
    REQUIRE(dc != nullptr);
    CHECK(renderer->drawing_dc() == dc);
    if (draws) renderer->FillRect(renderer->paint_rect(), RGB(0, 0, 255));
    // SetBkMode returns the previous mode, or 0 for a DC that is not valid. It is used as a probe:
    // nonzero while the paint runs and 0 once the renderer has ended it.
    CHECK(SetBkMode(dc, TRANSPARENT) != 0);
    delete renderer;
    // The paint's DC is gone.
    CHECK(SetBkMode(dc, TRANSPARENT) == 0);
  }
  CHECK(ScreenShot(RECT{10, 20, 40, 30}) == std::vector<COLORREF>(300, RGB(0, 0, 255)));
  // The single pixel diagonally outside the window's top-left corner, which the fill must not
  // reach.
  std::vector<COLORREF> around = ScreenShot(RECT{9, 19, 10, 20});
  CHECK(around != std::vector<COLORREF>{RGB(0, 0, 255)});
}

TEST_CASE("CopyScreenToBitmap copies from the rect's place on the screen and reports a failed copy") {
  TestDevice device;
  RendererResources resources(false);
  HDC screen = GetDC(nullptr);
  // The spot of 3 x 2 lies away from the screen's origin, so a copy that ignored the rect's left
  // and top would bring other pixels.
  RECT spot{50, 60, 53, 62};
  HBRUSH brush = CreateSolidBrush(RGB(9, 8, 7));
  FillRect(screen, &spot, brush);
  DeleteObject(brush);
  // One column and one row larger than the spot. Column 3 and row 2 must stay white, which shows
  // that the copy keeps to the rect's size.
  Canvas shot(&resources, 4, 3);
  CHECK(CopyScreenToBitmap(screen, shot.bitmap.dc(), RECT{50, 60, 53, 62}));
  CHECK(At(shot.bitmap, 0, 0) == RGB(9, 8, 7));
  CHECK(At(shot.bitmap, 2, 1) == RGB(9, 8, 7));
  CHECK(At(shot.bitmap, 3, 0) == kWhite);
  CHECK(At(shot.bitmap, 0, 2) == kWhite);
  // Without a source DC the copy cannot succeed, and the failure has to reach the caller as false.
  CHECK_FALSE(CopyScreenToBitmap(nullptr, shot.bitmap.dc(), spot));
  ReleaseDC(nullptr, screen);
}

namespace {

// A scene of fills, a border, text and the frames of the search row. The
// text is blended over white, which the buffer holds exactly.
void DrawScene(Renderer* renderer, const RECT& bounds) {
  renderer->FillRect(bounds, kWhite);
  // These channel values do not fit into 5 or 6 bits exactly, so a picture that went through the
  // buffer differs from the direct one.
  renderer->FillRect(RECT{0, 0, 32, 16}, RGB(250, 240, 230));
  renderer->FillRect(RECT{2, 2, 20, 12}, RGB(51, 102, 204));
  renderer->DrawBorder(RECT{1, 1, 30, 14}, RGB(3, 130, 7), kBorderAll);
  // Field and button share the line at x = 44 without overlapping, and both lie in rows 16 to 35,
  // below the fills and the text.
  renderer->DrawSearchFieldFrame(RECT{0, 16, 44, 36});
  renderer->DrawButtonFrame(RECT{44, 16, 80, 36});
  renderer->DrawText(GString::FromUtf8("Search"), RECT{34, 0, 80, 16}, RGB(20, 20, 20));
}

}  // namespace

TEST_CASE("back-buffer mode gives the direct result up to the buffer's 5-6-5 precision") {
  FramesDevice device;
  RendererResources resources(false);
  resources.set_screen_size(ScreenSizeOverride{480, 640});
  // Both canvases start black while the scene begins with a white fill, so anything that reaches
  // the target too early is plain to see.
  Canvas direct(&resources, 80, 36, kBlack);
  Canvas buffered(&resources, 80, 36, kBlack);
  Renderer* renderer = NewBitmapRenderer(&resources, direct.bitmap);
  DrawScene(renderer, direct.bitmap.bounds());
  delete renderer;
  renderer = NewBitmapRenderer(&resources, buffered.bitmap, RenderMode::kBackBuffer);
  // The renderer draws into a DC of its own in this mode. Code that draws by itself has to use
  // drawing_dc(); what it put into the target would be lost under the final copy.
  CHECK(renderer->drawing_dc() != buffered.bitmap.dc());
  DrawScene(renderer, buffered.bitmap.bounds());
  // The target sees nothing until the end.
  CHECK(AllPixels(buffered.bitmap) == std::vector<COLORREF>(80 * 36, kBlack));
  delete renderer;
  int different = 0;
  for (int y = 0; y < 36; ++y) {
    for (int x = 0; x < 80; ++x) {
      COLORREF a = At(direct.bitmap, x, y), b = At(buffered.bitmap, x, y);
      CAPTURE(x);
      CAPTURE(y);
      // Five bits for red and blue give steps of 8, six bits for green steps of 4, and these are
      // the limits allowed here. With its low three bits cleared 51 becomes 48, and 102 without
      // its low two becomes 100.
      CHECK(std::abs(GetRValue(a) - GetRValue(b)) <= 8);
      CHECK(std::abs(GetGValue(a) - GetGValue(b)) <= 4);
      CHECK(std::abs(GetBValue(a) - GetBValue(b)) <= 8);
      different += a != b;
    }
  }
  // The buffer really held 5-6-5 pixels.
  CHECK(different > 0);
  // A pixel from the white inside of the field. It must come back as full 255 in each channel, so
  // widening the buffer's largest values may not stop at 248.
  CHECK(At(buffered.bitmap, 20, 26) == kWhite);
}

TEST_CASE("a window renderer in back-buffer mode copies its buffer to the window at its end") {
  TestDevice device;
  RendererResources resources(false);
  PaintWindow paint(RECT{0, 0, 8, 4});
  InvalidateRect(paint.window(), nullptr, FALSE);
  Renderer* renderer = NewWindowRenderer(&resources, paint.window(), RenderMode::kBackBuffer);
  // Pure colours pass through the buffer unchanged, which allows exact comparison below. The
  // second fill covers the left half of the first, so the copy must show the buffer's final state.
  renderer->FillRect(RECT{0, 0, 8, 4}, RGB(255, 0, 0));
  renderer->FillRect(RECT{0, 0, 4, 4}, RGB(0, 255, 0));
  // Noted before the delete, so that the probe with SetBkMode can show that the paint was ended
  // after the copy.
  HDC dc = renderer->target_dc();
  delete renderer;
  CHECK(SetBkMode(dc, TRANSPARENT) == 0);
  std::vector<COLORREF> shot = ScreenShot(RECT{0, 0, 8, 1});
  CHECK(shot == std::vector<COLORREF>{RGB(0, 255, 0), RGB(0, 255, 0), RGB(0, 255, 0), RGB(0, 255, 0),
                                      RGB(255, 0, 0), RGB(255, 0, 0), RGB(255, 0, 0), RGB(255, 0, 0)});
}

TEST_CASE("a back buffer that cannot be made leaves the renderer drawing directly") {
  TestDevice device;
  RendererResources resources(false);
  // Made before the fault is armed; otherwise the refused section would be the canvas's own and
  // not the back buffer.
  Canvas canvas(&resources, 4, 2);
  WinceFaultArm("CreateDIBSection", 1, ERROR_NOT_ENOUGH_MEMORY, false);
  Renderer* renderer = NewBitmapRenderer(&resources, canvas.bitmap, RenderMode::kBackBuffer);
  // The fault is needed for the constructor alone and is cleared at once, before the drawing
  // begins.
  WinceFaultClearAll();
  CHECK(renderer->drawing_dc() == canvas.bitmap.dc());
  renderer->FillRect(RECT{0, 0, 1, 1}, RGB(51, 102, 204));
  // Read while the renderer still lives: the pixel is already in the target, and with its exact
  // value, which a 5-6-5 buffer could not have held for 51.
  CHECK(At(canvas.bitmap, 0, 0) == RGB(51, 102, 204));
  delete renderer;
  CHECK(At(canvas.bitmap, 1, 0) == kWhite);
}

TEST_CASE("the icon cache keeps one record per image and background and deletes them with the resources") {
  TestDevice device;
  RendererResources resources(false);
  // The width doubles as a mark by which the checks tell one record from another. Records and
  // their bitmaps pass to the cache, so the test deletes none of them.
  auto record = [](int width) {
    auto* icon = new IconRecord();
    icon->bitmap = ColumnsBitmap(std::vector<COLORREF>(static_cast<size_t>(width), kBlack), 1);
    icon->width = width;
    icon->height = 1;
    return icon;
  };
  CHECK(resources.FindIcon(13010, kWhite) == nullptr);
  const IconRecord* white = resources.CacheIcon(13010, kWhite, record(1));
  const IconRecord* grey = resources.CacheIcon(13010, kGrey, record(2));
  const IconRecord* other = resources.CacheIcon(13011, kWhite, record(3));
  CHECK(resources.FindIcon(13010, kWhite) == white);
  CHECK(resources.FindIcon(13010, kGrey) == grey);
  CHECK(resources.FindIcon(13011, kWhite) == other);
  // Image 13011 is known with white and grey is known with 13010, but this pair was not cached.
  // Both parts of the key have to match.
  CHECK(resources.FindIcon(13011, kGrey) == nullptr);
  // Same key as the first record, so this one takes its place. The pointer white is not used after
  // this.
  const IconRecord* again = resources.CacheIcon(13010, kWhite, record(4));
  CHECK(resources.FindIcon(13010, kWhite) == again);
  CHECK(again->width == 4);
  // The record already kept, handed in again, stays alive and kept.
  CHECK(resources.CacheIcon(13010, kWhite, const_cast<IconRecord*>(again)) == again);
  CHECK(resources.FindIcon(13010, kWhite) == again);
  // Reading the width touches the record itself. Had handing it in again been treated as a
  // replacement, the cache would have deleted the very record it keeps.
  CHECK(again->width == 4);
  // A null record is not entered, so a later lookup finds nothing and the caller can try again.
  CHECK(resources.CacheIcon(13012, kWhite, nullptr) == nullptr);
  CHECK(resources.FindIcon(13012, kWhite) == nullptr);
  // Many more than the first table holds.
  for (int id = 0; id < 40; ++id) resources.CacheIcon(static_cast<UINT>(id), kWhite, record(1));
  // Looked up in a second pass, after the last insertion, so that entries made before the table
  // grew are checked as well.
  for (int id = 0; id < 40; ++id) CHECK(resources.FindIcon(static_cast<UINT>(id), kWhite) != nullptr);
}

TEST_CASE("the captured screen picture is owned: a new one replaces the old") {
  TestDevice device;
  HBITMAP first = ColumnsBitmap({kBlack}, 1);
  HBITMAP second = ColumnsBitmap({kWhite}, 1);
  {
    RendererResources resources(false);
    resources.SetCapturedScreen(first);
    CHECK(resources.captured_screen() == first);
    resources.SetCapturedScreen(second);
    CHECK(resources.captured_screen() == second);
    // The handle is already invalid, because setting the second picture deleted the first. A
    // caller must not go on using or delete a bitmap it has handed over.
    CHECK_FALSE(DeleteObject(first));
  }
  // The block above ended the resources' life, and the picture held last went with them.
  CHECK_FALSE(DeleteObject(second));
}

namespace {

// The screen's pixels of a window.
std::vector<COLORREF> WindowShot(HWND window) {
  // GetWindowRect gives screen coordinates, as ScreenShot needs them. Whatever lies over the
  // window on the screen would be in the picture too.
  RECT rect{};
  GetWindowRect(window, &rect);
  return ScreenShot(rect);
}

// Looks for an exact match, so blended pixels at the edges of glyphs do not count. An empty
// picture holds no colour and gives false.
bool Holds(const std::vector<COLORREF>& pixels, COLORREF colour) {
  for (COLORREF p : pixels) {
    if (p == colour) return true;
  }
  return false;
}

}  // namespace

TEST_CASE("the text field paints its hint while it has no focus and no text") {
  TestDevice device;
  WidgetForm form;
  RendererResources resources(false);
  WinmFont font;
  constexpr COLORREF background = RGB(0, 0, 255);
  constexpr COLORREF hint = RGB(255, 255, 0);
  WinmTextField field(&font, background, hint, form.window(), nullptr, nullptr);
  field.SetRendererResources(&resources);
  field.SetHintText(GString::FromUtf8("Search"));
  field.SetRect(RECT{0, 0, 120, 24});
  field.Show();
  // Showing the field just queues its paint; the loop has to deliver it before the screen is read.
  RunWidgetLoop();
  std::vector<COLORREF> shown = WindowShot(field.GetWindow());
  CHECK(Holds(shown, background));
  CHECK(Holds(shown, hint));
  // Blue and yellow blend to no white, so white here would mean that part of the control's own
  // background was left showing around the hint.
  CHECK_FALSE(Holds(shown, kWhite));

  // Focused, the control paints itself.
  field.SetFocus();
  RunWidgetLoop();
  // The hint is painted together with its background colour, so the missing blue stands for the
  // missing hint.
  CHECK_FALSE(Holds(WindowShot(field.GetWindow()), background));

  // With text, unfocused: no hint either.
  field.SetText(GString::FromUtf8("x"));
  ::SetFocus(form.window());
  // The focus has gone back to the form, which leaves the text as the one reason for not painting
  // the hint.
  RunWidgetLoop();
  CHECK_FALSE(Holds(WindowShot(field.GetWindow()), background));

  field.SetText(GString());
  // The repaint is asked for here, so the check does not depend on whether setting an empty text
  // invalidates the window.
  InvalidateRect(field.GetWindow(), nullptr, FALSE);
  RunWidgetLoop();
  CHECK(Holds(WindowShot(field.GetWindow()), hint));
}

TEST_CASE("a text field without renderer resources or without a hint paints only itself") {
  TestDevice device;
  WidgetForm form;
  RendererResources resources(false);
  constexpr COLORREF background = RGB(0, 0, 255);
  // The two fields each lack one condition: this one has a hint but no resources, the other has
  // resources but no hint. Either lack alone must keep the field from painting the background.
  WinmTextField bare(nullptr, background, RGB(255, 255, 0), form.window(), nullptr, nullptr);
  bare.SetHintText(GString::FromUtf8("Search"));
  WinmTextField no_hint(nullptr, background, RGB(255, 255, 0), form.window(), nullptr, nullptr);
  no_hint.SetRendererResources(&resources);
  bare.SetRect(RECT{0, 0, 100, 20});
  // Ten rows below the other field, so neither screen shot can pick up pixels of its neighbour.
  no_hint.SetRect(RECT{0, 30, 100, 50});
  bare.Show();
  no_hint.Show();
  RunWidgetLoop();
  CHECK_FALSE(Holds(WindowShot(bare.GetWindow()), background));
  CHECK_FALSE(Holds(WindowShot(no_hint.GetWindow()), background));
}
