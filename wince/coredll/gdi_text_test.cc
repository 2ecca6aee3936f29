// Fonts and text: the system font's description, faces mapped to DejaVu,
// the documented extents of a few texts, and text drawn in a rect.
#include <doctest/doctest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testing/test_device.h"
#include "wince/coredll/screen_test_support.h"
#include "wince_device.h"
#include "windows.h"

namespace {

// Exercises font creation, text measuring, drawing and family listing through the GDI calls, with
// exact pixel numbers as the expected results. MakeFont turns a few attributes into a font handle,
// and Extent measures a string in whatever font the DC has selected at that moment. The face given
// to MakeFont must be shorter than LF_FACESIZE, because its own length decides how much is copied
// and the zeroed structure supplies the terminator. Tests that measure or draw create a TestDevice
// before they ask for a DC.
HFONT MakeFont(const char16_t* face, LONG height, LONG weight = FW_NORMAL, BYTE underline = 0) {
  LOGFONTW description{};
  description.lfHeight = height;
  description.lfWeight = weight;
  description.lfUnderline = underline;
  description.lfCharSet = DEFAULT_CHARSET;
  std::memcpy(description.lfFaceName, face, std::char_traits<char16_t>::length(face) * 2);
  return CreateFontIndirectW(&description);
}

// A limit of 0 with null fit and extents pointers asks for the total size alone. The length is
// passed explicitly, so an empty string is a valid input: width 0, but still a full line high.
SIZE Extent(HDC dc, const std::u16string& text) {
  SIZE size{};
  CHECK(GetTextExtentExPointW(dc, text.c_str(), static_cast<int>(text.size()), 0, nullptr, nullptr, &size));
  return size;
}

}  // namespace

TEST_CASE("the system font is DejaVu Sans at 12 pixels, weight 400") {
  LOGFONTW font{};
  // GetObjectW answers the number of bytes it wrote, so success equals the structure's size and
  // failure is 0.
  CHECK(GetObjectW(GetStockObject(SYSTEM_FONT), sizeof font, &font) == static_cast<int>(sizeof font));
  // A negative height is an em size in pixels, here 12; a positive one would be a cell height.
  CHECK(font.lfHeight == -12);
  CHECK(font.lfWeight == 400);
  CHECK(std::u16string(font.lfFaceName) == u"DejaVu Sans");
  // A buffer of 4 bytes is refused outright, not filled in part.
  CHECK(GetObjectW(GetStockObject(SYSTEM_FONT), 4, &font) == 0);
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
  // A created font answers its own description, its face cut to 31 units.
  std::u16string long_face(40, u'x');
  HFONT made = MakeFont(u"", -20, 700, 1);
  LOGFONTW description{};
  description.lfHeight = -20;
  // All 32 units of the name are filled, which leaves no terminator. The font must therefore keep
  // 31 of them and end the name itself.
  std::copy(long_face.begin(), long_face.begin() + LF_FACESIZE, description.lfFaceName);
  HFONT cut = CreateFontIndirectW(&description);
  CHECK(GetObjectW(cut, sizeof font, &font) == static_cast<int>(sizeof font));
  CHECK(std::u16string(font.lfFaceName) == std::u16string(31, u'x'));
  // Read after the other font, this shows that each handle keeps its own description.
  CHECK(GetObjectW(made, sizeof font, &font) == static_cast<int>(sizeof font));
  CHECK(font.lfHeight == -20);
  CHECK(font.lfWeight == 700);
  CHECK(font.lfUnderline == 1);
  CHECK(DeleteObject(made));
  CHECK(DeleteObject(cut));
  CHECK(CreateFontIndirectW(nullptr) == nullptr);
}

// A change of these numbers is a change of the device's text metrics, which
// the UI's layouts depend on (wince/README.md).
TEST_CASE("the documented extents of a few texts") {
  TestDevice device;
  HDC dc = CreateCompatibleDC(nullptr);
  struct Case {
    const char16_t* face;
    LONG height;
    LONG weight;
    const char16_t* text;
    LONG width;
    LONG line;
  };
  // Rows are meant to be compared with each other. Weights 600 and 700 give the same 106 because
  // both select the bold face, and the three dots take 12 as three advances of 4.
  const Case cases[] = {
      {u"DejaVu Sans", -12, FW_NORMAL, u"a", 7, 15},
      {u"DejaVu Sans", -12, FW_NORMAL, u"...", 12, 15},
      {u"DejaVu Sans", -12, FW_NORMAL, u"Search the web", 95, 15},
      {u"dejavu sans", -12, FW_NORMAL, u"Search the web", 95, 15},
      {u"Tahoma", -12, FW_NORMAL, u"Search the web", 95, 15},  // a face the device lacks
      {u"DejaVu Sans", -12, FW_SEMIBOLD, u"Search the web", 106, 15},
      {u"DejaVu Sans", -12, FW_BOLD, u"Search the web", 106, 15},
      {u"DejaVu Sans", -20, FW_NORMAL, u"Search the web", 155, 24},
      {u"DejaVu Sans", 14, FW_NORMAL, u"Search the web", 95, 15},  // a cell of 14 is an em of 12
      {u"DejaVu Serif", -12, FW_NORMAL, u"Search the web", 96, 15},
      {u"DejaVu Sans Mono", -12, FW_NORMAL, u"Search the web", 98, 15},
      {u"DejaVu Sans", -12, FW_NORMAL, u"", 0, 15},
  };
  for (const Case& c : cases) {
    // Narrows the name unit by unit for the failure message, which works because the table's faces
    // are all ASCII.
    CAPTURE(std::string(c.face, c.face + std::char_traits<char16_t>::length(c.face)));
    CAPTURE(c.height);
    CAPTURE(c.weight);
    HFONT font = MakeFont(c.face, c.height, c.weight);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size = Extent(dc, c.text);
    CHECK(size.cx == c.width);
    CHECK(size.cy == c.line);
    // The font has to leave the DC before it is deleted. This also puts the system font back,
    // which the check after the loop measures with.
    SelectObject(dc, old);
    DeleteObject(font);
  }
  // A new DC measures in the system font.
  CHECK(Extent(dc, u"Search the web").cx == 95);
  DeleteDC(dc);
}

TEST_CASE("GetTextExtentExPointW answers what fits and the width after each unit") {
  TestDevice device;
  HDC dc = CreateCompatibleDC(nullptr);
  // Five UTF-16 units but four characters, since the emoji is a surrogate pair; hence the five
  // extents.
  const std::u16string text = u"aa\U0001F600a";
  int fit = -1;
  int extents[5] = {};
  SIZE size{};
  REQUIRE(GetTextExtentExPointW(dc, text.c_str(), 5, 14, &fit, extents, &size));
  // Two letters of 7 fill the limit of 14 exactly, and the next character would pass it. The limit
  // affects only this count: the extents and the size still cover the whole text.
  CHECK(fit == 2);
  CHECK(extents[0] == 7);
  CHECK(extents[1] == 14);
  CHECK(extents[2] == extents[3]);  // both units of the pair
  CHECK(extents[3] > 14);
  CHECK(extents[4] == extents[3] + 7);
  CHECK(size.cx == extents[4]);
  // A lone surrogate and a character DejaVu lacks still measure.
  const char16_t odd[] = {0xD800, 0xE000};
  CHECK(GetTextExtentExPointW(dc, odd, 2, 0, nullptr, nullptr, &size));
  CHECK(size.cx > 0);
  // Text may not be null when the count is above 0, and the size result is required too.
  CHECK_FALSE(GetTextExtentExPointW(dc, nullptr, 1, 0, nullptr, nullptr, &size));
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
  CHECK_FALSE(GetTextExtentExPointW(dc, text.c_str(), 1, 0, nullptr, nullptr, nullptr));
  CHECK_FALSE(GetTextExtentExPointW(nullptr, text.c_str(), 1, 0, nullptr, nullptr, &size));
  CHECK(GetLastError() == ERROR_INVALID_HANDLE);
  DeleteDC(dc);
}

TEST_CASE("DrawTextW draws in the text colour, centred in the rect and clipped to it") {
  TestDevice device("screen.width = 60\nscreen.height = 30\n");
  HDC dc = GetDC(nullptr);
  RECT all{0, 0, 60, 30};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc, &all, white);
  SetTextColor(dc, RGB(0, 0, 0));
  // The call answers the previous mode, so this also checks that the DC started out opaque.
  CHECK(SetBkMode(dc, TRANSPARENT) == OPAQUE);
  RECT box{5, 0, 35, 30};
  // The answer is measured from the rect's top to the text's bottom. A line of 15 centred in 30
  // rows starts at row 7 (7.5 rounded down), which gives 22.
  CHECK(DrawTextW(dc, u"Wxyz Wxyz", -1, &box, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX) == 7 + 15);
  // Ink lies inside the rect only, within the centred line (rows 7 to 21).
  std::vector<uint32_t> pixels = ScreenPixels(all);
  int inked = 0;
  bool black = false;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 60; ++x) {
      uint32_t p = pixels[static_cast<size_t>(y) * 60 + x];
      // Anything not pure white counts as ink, so the grey edges of smoothed glyphs must stay
      // inside the rect as well.
      if (p == 0xFFFFFF) continue;
      ++inked;
      black = black || p == 0;
      CHECK((x >= 5 && x < 35 && y >= 7 && y < 22));
    }
  }
  // Without these two checks a call that drew nothing would pass the loop. The black pixel shows
  // that full coverage gives the text colour itself.
  CHECK(inked > 20);
  CHECK(black);
  // Opaque, the text's box is filled white first; without DT_NOPREFIX a
  // lone ampersand is not drawn.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
  // Grey differs from both the white box and the black text, so the corner pixel alone tells
  // whether a box was filled.
  FillRect(dc, &all, grey);
  SetBkMode(dc, OPAQUE);
  RECT left{0, 0, 60, 30};
  CHECK(DrawTextW(dc, u"&", 1, &left, 0) == 15);
  CHECK(ScreenPixels(RECT{0, 0, 1, 1}) == std::vector<uint32_t>{0x808080});
  // A doubled ampersand stands for one literal ampersand. It has a width, so its box now covers
  // the corner pixel.
  CHECK(DrawTextW(dc, u"&&", 2, &left, 0) == 15);
  CHECK(ScreenPixels(RECT{0, 0, 1, 1}) == std::vector<uint32_t>{0xFFFFFF});
  CHECK(DrawTextW(dc, u"x", 1, &left, 0x10000) == 0);  // DT_CALCRECT and the like are not made
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
  DeleteObject(grey);
  DeleteObject(white);
  ReleaseDC(nullptr, dc);
}

TEST_CASE("EnumFontFamiliesW lists the profile's families, or the DejaVu ones") {
  TestDevice device;
  HDC dc = CreateCompatibleDC(nullptr);
  // The lambda captures nothing, so it can serve as a plain callback pointer; the list of names
  // reaches it through lparam. Its 1 asks for the next family.
  auto collect = [](const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD type, LPARAM lparam) -> int {
    auto* names = reinterpret_cast<std::vector<std::u16string>*>(lparam);
    names->push_back(font->lfFaceName);
    CHECK(type == TRUETYPE_FONTTYPE);
    // This holds for Courier New further down as well, not just for the DejaVu families.
    CHECK(metrics->tmHeight == 15);
    return 1;
  };
  std::vector<std::u16string> names;
  // The answer is the callback's last return value, not a count: three families are listed and it
  // is still 1.
  CHECK(EnumFontFamiliesW(dc, nullptr, collect, reinterpret_cast<LPARAM>(&names)) == 1);
  CHECK(names == std::vector<std::u16string>{u"DejaVu Sans", u"DejaVu Sans Mono", u"DejaVu Serif"});
  device.WriteProfile("fonts.families = Tahoma, Courier New\n");
  names.clear();
  // The filter ignores letter case, while the name reported is spelled as in the profile.
  CHECK(EnumFontFamiliesW(dc, u"courier new", collect, reinterpret_cast<LPARAM>(&names)) == 1);
  CHECK(names == std::vector<std::u16string>{u"Courier New"});
  // A null lparam works here only because the DC is refused before the callback runs.
  CHECK(EnumFontFamiliesW(nullptr, nullptr, collect, 0) == 0);
  CHECK(GetLastError() == ERROR_INVALID_HANDLE);
  DeleteDC(dc);
}
