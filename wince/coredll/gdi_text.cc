// Fonts over FreeType, text extents and drawing: GetTextExtentExPointW,
// DrawTextW and EnumFontFamiliesW. The metrics rules are in wince/README.md.
#include "wince/coredll/gdi_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "wince/coredll/device_internal.h"
#include "wince/coredll/gdi_stock.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_strings.h"

namespace {

// Turns a font description into pixels: face, weight and italic flag pick a font file, the height
// picks an em size, and FreeType renders code points into coverage bitmaps cached for the process.
// GetTextExtentExPointW and DrawTextW both walk UTF-16 text as code points and add up the same
// whole-pixel advances, so the same characters measure and draw equally wide. DrawTextW then
// places its line in the rect and blends the glyphs through the clip region. Faces and glyphs are
// shared by all threads under one mutex.
constexpr int kMaxEmPixels = 256;
constexpr const char* kDefaultFontFolder = "/usr/share/fonts/truetype/dejavu";

struct Family {
  // Must be lower case: WinceFaceFile compares it with a lowered face name.
  const char16_t* name;
  const char* regular;
  const char* bold;
  const char* italic;
  const char* bold_italic;
};
// The first entry is also the fallback for a face name found nowhere in the table.
const Family kFamilies[] = {
    {u"dejavu sans", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
     "DejaVuSans-BoldOblique.ttf"},
    {u"dejavu serif", "DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-Italic.ttf",
     "DejaVuSerif-BoldItalic.ttf"},
    {u"dejavu sans mono", "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSansMono-Oblique.ttf",
     "DejaVuSansMono-BoldOblique.ttf"},
};

// One FreeType library and its faces for the process, never freed: glyphs
// are drawn until the process ends. FreeType objects are used under the
// mutex only.
class FaceCache {
 public:
  static FaceCache& Get() {
    static FaceCache* cache = new FaceCache();
    return *cache;
  }

  // Sets the face of the file to the size; null when it cannot be loaded.
  FT_Face SizedLocked(const std::string& file, int pixels) {
    // The caller holds mutex, and keeps it until it has read what it needs: one FT_Face serves
    // every size of its file, so the next call may resize it.
    if (library_ == nullptr) return nullptr;
    auto it = faces_.find(file);
    if (it == faces_.end()) {
      FT_Face face = nullptr;
      // A failed load isn't remembered, so a later call tries the file again.
      if (FT_New_Face(library_, file.c_str(), 0, &face) != 0) return nullptr;
      it = faces_.emplace(file, face).first;
    }
    if (FT_Set_Pixel_Sizes(it->second, 0, static_cast<FT_UInt>(pixels)) != 0) return nullptr;
    return it->second;
  }

  std::mutex mutex;
  // Keyed by file, em pixels and code point. The glyphs are const and shared, so callers may use
  // them after the lock is released.
  std::map<std::tuple<std::string, int, uint32_t>, std::shared_ptr<const WinceGlyph>> glyphs;

 private:
  FaceCache() {
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
  }
  FT_Library library_ = nullptr;
  std::map<std::string, FT_Face> faces_;
};

std::u16string Lower(const std::u16string& text) {
  std::u16string out = text;
  for (char16_t& c : out) c = WinceToLower(c);
  return out;
}

// The folder becomes part of the file path and so of the cache keys, which keeps glyphs from
// different folders apart.
std::string FontFolder() { return WinceProfileString("fonts.folder", kDefaultFontFolder); }

// The code points of UTF-16 text, each with the index of its last unit; a
// lone surrogate stands for U+FFFD.
std::vector<std::pair<uint32_t, int>> CodePoints(const WCHAR* text, int count) {
  std::vector<std::pair<uint32_t, int>> out;
  out.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    // After a pair i already stands on its second unit, so the index is that of the last unit.
    out.emplace_back(c, i);
  }
  return out;
}

int LengthOf(const WCHAR* text, int count) {
  if (count >= 0) return count;
  int n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// The font selected into the DC.
bool FontOfDc(const WinceDc& dc, WinceTextFont* font) {
  // The cast also gives null when no object is there.
  auto* selected = dynamic_cast<const WinceFont*>(dc.font.object.get());
  if (selected == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return WinceTextFont::Of(selected->description, font);
}

// Blends a glyph's coverage in the colour onto the target at the pen, inside
// the clip and the bounds.
void DrawGlyph(WinceDrawTarget* target, const WinceGlyph& glyph, int pen_x, int baseline, uint32_t pixel,
               const RECT& bounds) {
  // glyph.left runs right from the pen and glyph.top up from the baseline: pen 10, baseline 20,
  // left 1 and top 9 put the box at (11, 11) before the origin is added.
  int left = pen_x + glyph.left + target->origin_x;
  int top = baseline - glyph.top + target->origin_y;
  RECT box{left, top, left + glyph.width, top + glyph.rows};
  RECT limit = RECT{bounds.left + target->origin_x, bounds.top + target->origin_y, bounds.right + target->origin_x,
                    bounds.bottom + target->origin_y};
  // Only box is narrowed; left and top keep the unclipped corner, from which the coverage is
  // indexed below.
  if (!WinceIntersectRect(box, limit, &box)) return;
  for (const RECT& part : WinceIntersectRegion(target->clip, box)) {
    for (LONG y = part.top; y < part.bottom; ++y) {
      const uint8_t* row = glyph.coverage.data() + static_cast<size_t>(y - top) * static_cast<size_t>(glyph.width);
      for (LONG x = part.left; x < part.right; ++x) {
        uint32_t a = row[x - left];
        // Uncovered pixels are skipped, so the target keeps them exactly as they were, fourth byte
        // included.
        if (a == 0) continue;
        uint32_t under = target->surface.Get(x, y);
        uint32_t out = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
          uint32_t s = pixel >> shift & 255, d = under >> shift & 255;
          // Adding 127 rounds to nearest: s 100 over d 0 at coverage 127 gives 12827 / 255 = 50,
          // where plain division would give 49. Full coverage yields s exactly.
          out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
        }
        target->surface.Put(x, y, out);
      }
    }
  }
}

}  // namespace

std::string WinceFaceFile(const std::u16string& face, LONG weight, bool italic) {
  std::u16string wanted = Lower(face);
  const Family* family = &kFamilies[0];
  for (const Family& f : kFamilies) {
    if (wanted == f.name) family = &f;
  }
  // There are only two weights to choose from, so anything below FW_SEMIBOLD takes the regular
  // file.
  bool bold = weight >= FW_SEMIBOLD;
  const char* file = bold ? (italic ? family->bold_italic : family->bold) : (italic ? family->italic : family->regular);
  return FontFolder() + "/" + file;
}

int WinceEmPixels(LONG height, int units_per_em, int ascender, int descender) {
  // A negative height is the em size itself, capped at kMaxEmPixels. It is widened before negation
  // because the smallest LONG has no positive counterpart.
  if (height < 0) return static_cast<int>(std::min<int64_t>(-int64_t{height}, kMaxEmPixels));
  if (height == 0) return 12;
  int cell = ascender - descender;
  if (cell <= 0) return std::min<int>(height, kMaxEmPixels);
  // A positive height is that of the whole cell, scaled to the em and rounded: with 1000 units per
  // em, ascender 900 and descender -300, height 24 gives (24000 + 600) / 1200 = 20.
  int64_t em = (int64_t{height} * units_per_em + cell / 2) / cell;
  return static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(em, kMaxEmPixels)));
}

bool WinceTextFont::Of(const LOGFONTW& description, WinceTextFont* font) {
  // The search ends at LF_FACESIZE, so a face without a terminator isn't read past its array.
  std::u16string face(description.lfFaceName,
                      std::find(description.lfFaceName, description.lfFaceName + LF_FACESIZE, u'\0'));
  font->file_ = WinceFaceFile(face, description.lfWeight, description.lfItalic != 0);
  font->underline_ = description.lfUnderline != 0;
  FaceCache& cache = FaceCache::Get();
  std::lock_guard<std::mutex> lock(cache.mutex);
  // The size 12 is provisional: the face must be loaded before its design metrics can give the
  // real size, and those don't depend on the size set.
  FT_Face loaded = cache.SizedLocked(font->file_, 12);
  if (loaded == nullptr) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  font->pixels_ = WinceEmPixels(description.lfHeight, loaded->units_per_EM, loaded->ascender, loaded->descender);
  // Set again at the real size, since the scaled metrics read below follow the size last set.
  loaded = cache.SizedLocked(font->file_, font->pixels_);
  if (loaded == nullptr) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  // Hinted size metrics are whole pixels already.
  font->ascent_ = static_cast<int>((loaded->size->metrics.ascender + 63) >> 6);
  // FreeType's descender is negative below the baseline; it is negated to a positive count of
  // pixels. Metrics are in 64ths, so 192 gives 3 and 193 would give 4.
  font->descent_ = static_cast<int>((-loaded->size->metrics.descender + 63) >> 6);
  return true;
}

std::shared_ptr<const WinceGlyph> WinceTextFont::Glyph(uint32_t code_point) const {
  FaceCache& cache = FaceCache::Get();
  std::lock_guard<std::mutex> lock(cache.mutex);
  auto key = std::make_tuple(file_, pixels_, code_point);
  auto it = cache.glyphs.find(key);
  if (it != cache.glyphs.end()) return it->second;
  // The size is set anew because another font may have used the same face since Of ran.
  FT_Face face = cache.SizedLocked(file_, pixels_);
  if (face == nullptr) return nullptr;
  // A character the face lacks gives index 0, so its missing-glyph shape is drawn instead of the
  // call failing.
  FT_UInt index = FT_Get_Char_Index(face, code_point);
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0 || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
    return nullptr;
  }
  FT_GlyphSlot slot = face->glyph;
  auto glyph = std::make_shared<WinceGlyph>();
  // Rounded from 64ths to the nearest pixel: 480 (7.5 pixels) becomes 8, 479 becomes 7.
  glyph->advance = static_cast<int>((slot->advance.x + 32) >> 6);
  glyph->left = slot->bitmap_left;
  glyph->top = slot->bitmap_top;
  glyph->width = static_cast<int>(slot->bitmap.width);
  glyph->rows = static_cast<int>(slot->bitmap.rows);
  glyph->coverage.resize(static_cast<size_t>(glyph->width) * static_cast<size_t>(glyph->rows));
  for (int y = 0; y < glyph->rows; ++y) {
    // Rows in FreeType's buffer are pitch bytes apart, which may exceed the width; the copy packs
    // them, as DrawGlyph expects.
    const uint8_t* source = slot->bitmap.buffer + static_cast<ptrdiff_t>(y) * slot->bitmap.pitch;
    std::copy(source, source + glyph->width, glyph->coverage.begin() + static_cast<ptrdiff_t>(y) * glyph->width);
  }
  cache.glyphs.emplace(key, glyph);
  return glyph;
}

extern "C" BOOL GetTextExtentExPointW(HDC dc, LPCWSTR text, int count, int max_extent, int* fit, int* extents,
                                      SIZE* size) {
  if (DWORD e = WinceFaultHit("GetTextExtentExPointW")) {
    SetLastError(e);
    return FALSE;
  }
  std::shared_ptr<WinceDc> found = WinceFindDc(dc);
  if (found == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Null text is allowed with a count of 0, which measures as width 0 and fits 0 units.
  if ((text == nullptr && count != 0) || count < 0 || size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WinceTextFont font;
  if (!FontOfDc(*found, &font)) return FALSE;
  // Summed in 64 bits and capped only when stored, so long text can't wrap round.
  int64_t width = 0;
  int fitting = 0;
  int unit = 0;
  for (const auto& point : CodePoints(text, count)) {
    std::shared_ptr<const WinceGlyph> glyph = font.Glyph(point.first);
    if (glyph == nullptr) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    width += glyph->advance;
    // Both units of a pair end where the pair does.
    for (; unit <= point.second; ++unit) {
      if (extents != nullptr) extents[unit] = static_cast<int>(std::min<int64_t>(width, INT32_MAX));
      // With three advances of 7 and a limit of 15 the widths are 7, 14 and 21, so 2 units fit.
      // Both units of a pair have the same width, so the fit never splits one.
      if (width <= max_extent) fitting = unit + 1;
    }
  }
  if (fit != nullptr) *fit = fitting;
  size->cx = static_cast<LONG>(std::min<int64_t>(width, INT32_MAX));
  size->cy = font.height();
  return TRUE;
}

extern "C" int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format) {
  if (DWORD e = WinceFaultHit("DrawTextW")) {
    SetLastError(e);
    return 0;
  }
  constexpr UINT kKnown = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_CENTER | DT_RIGHT;
  // Bounds the coordinates so that differences and sums of rect edges stay well within 32 bits.
  constexpr LONG kLargest = 1 << 24;
  auto reasonable = [](LONG v) { return v > -kLargest && v < kLargest; };
  if (text == nullptr || rect == nullptr || (format & ~kKnown) != 0 || count < -1 || !reasonable(rect->left) ||
      !reasonable(rect->top) || !reasonable(rect->right) || !reasonable(rect->bottom)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::shared_ptr<WinceDc> found = WinceFindDc(dc);
  WinceDrawTarget target;
  if (found == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  WinceTextFont font;
  if (!WinceResolveTarget(*found, &target) || !FontOfDc(*found, &font)) return 0;
  int length = LengthOf(text, count);
  // Without DT_NOPREFIX an ampersand marks the next character and is not
  // drawn ("&&" draws one).
  std::u16string shown;
  for (int i = 0; i < length; ++i) {
    // The increment steps over the marker, so the character after it is added unexamined: "A&&B"
    // becomes "A&B". A lone ampersand at the end is dropped.
    if ((format & DT_NOPREFIX) == 0 && text[i] == u'&' && ++i >= length) break;
    shown += text[i];
  }
  // Glyphs are gathered with their offsets before anything is drawn: centring and right alignment
  // need the total width, and a glyph that fails leaves the target untouched.
  std::vector<std::pair<std::shared_ptr<const WinceGlyph>, int>> glyphs;
  int width = 0;
  for (const auto& point : CodePoints(shown.data(), static_cast<int>(shown.size()))) {
    std::shared_ptr<const WinceGlyph> glyph = font.Glyph(point.first);
    if (glyph == nullptr) {
      SetLastError(ERROR_INVALID_DATA);
      return 0;
    }
    // What lies past the rect is never drawn.
    if (width > rect->right - rect->left + kLargest) break;
    glyphs.emplace_back(glyph, width);
    width += glyph->advance;
  }
  int x = rect->left;
  // In a rect from 0 to 100, width 40 starts at 30 and width 120 at -10, losing 10 pixels at
  // either end.
  if ((format & DT_CENTER) != 0) x = rect->left + (rect->right - rect->left - width) / 2;
  // Tested last, so it wins when DT_CENTER is set too.
  if ((format & DT_RIGHT) != 0) x = rect->right - width;
  int top = rect->top;
  // DT_VCENTER counts only together with DT_SINGLELINE; alone it leaves the text at the top.
  if ((format & (DT_SINGLELINE | DT_VCENTER)) == (DT_SINGLELINE | DT_VCENTER)) {
    top = rect->top + (rect->bottom - rect->top - font.height()) / 2;
  }
  // Drawing stays inside the rect: DT_NOCLIP is not among the flags.
  RECT bounds = *rect;
  if (found->background_mode == OPAQUE) {
    // Filled before the glyphs, whose edges blend with what lies beneath them.
    RECT box{x, top, x + width, top + font.height()};
    if (WinceIntersectRect(box, bounds, &box)) WinceFillRect(&target, box, WincePixel(255, 255, 255));
  }
  uint32_t pixel = WincePixelOf(found->text_colour);
  int baseline = top + font.ascent();
  for (const auto& placed : glyphs) DrawGlyph(&target, *placed.first, x + placed.second, baseline, pixel, bounds);
  if (font.underline() && width > 0) {
    // A line one pixel thick, leaving the row at the baseline free above it.
    RECT line{x, baseline + 1, x + width, baseline + 2};
    if (WinceIntersectRect(line, bounds, &line)) WinceFillRect(&target, line, pixel);
  }
  // Counted from the rect's top to the text's bottom: a font 20 high centred in a rect of 40
  // answers 10 + 20 = 30.
  return (format & DT_VCENTER) != 0 && (format & DT_SINGLELINE) != 0 ? top - rect->top + font.height()
                                                                      : font.height();
}

extern "C" int EnumFontFamiliesW(HDC dc, LPCWSTR family, FONTENUMPROCW procedure, LPARAM lparam) {
  if (WinceFindDc(dc) == nullptr || procedure == nullptr) {
    // A bad DC is reported ahead of a null procedure when both are wrong.
    SetLastError(dc == nullptr || WinceFindDc(dc) == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::vector<std::string> families = WinceProfileList("fonts.families");
  if (families.empty()) families = {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"};
  // Stays 1 when no family matches and the procedure is never called.
  int answer = 1;
  for (const std::string& name : families) {
    std::u16string face = WinceToUtf16(name);
    if (family != nullptr && Lower(face) != Lower(family)) continue;
    LOGFONTW description{};
    description.lfHeight = -12;
    description.lfWeight = FW_NORMAL;
    description.lfCharSet = DEFAULT_CHARSET;
    // Cut to 31 units so that the zeroed array keeps its terminator.
    face.resize(std::min<size_t>(face.size(), LF_FACESIZE - 1));
    std::copy(face.begin(), face.end(), description.lfFaceName);
    TEXTMETRICW metrics{};
    WinceTextFont font;
    // A family whose font can't be loaded is still passed on, with height, ascent and descent left
    // at 0.
    if (WinceTextFont::Of(description, &font)) {
      metrics.tmHeight = font.height();
      metrics.tmAscent = font.ascent();
      metrics.tmDescent = font.height() - font.ascent();
    }
    metrics.tmWeight = FW_NORMAL;
    metrics.tmCharSet = DEFAULT_CHARSET;
    // A zero from the procedure ends the enumeration and becomes the result; otherwise the last
    // call's value does.
    answer = procedure(&description, &metrics, TRUETYPE_FONTTYPE, lparam);
    if (answer == 0) break;
  }
  return answer;
}
