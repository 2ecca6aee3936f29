// The drawing of the windows the program paints itself: OffscreenBitmap (a
// 32-bit top-down DIB section in a memory DC), Renderer (a short-lived
// drawing context over a window's paint or such a bitmap) and
// RendererResources (the fonts and cached pictures every renderer shares).
// All copies are plain SRCCOPY blits; nothing is alpha-blended here.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"
#include "common/base/public/hashkeys.h"
#include "common/base/public/hashmap.h"
#include "vusk/winm/common/iconrecord.h"
#include "vusk/winm/common/winmfont.h"
#include "vusk/winm/common/winmwidget.h"
#include "windows.h"

// The header of a 32-bit BI_RGB section: the 40-byte header followed by the
// three colour masks (which BI_RGB ignores) and a fourth, zero DWORD.
struct Dib32Info {
  BITMAPINFOHEADER header;
  DWORD masks[4];
};
static_assert(sizeof(Dib32Info) == 56, "the 32-bit section's header is 56 bytes");

// Top-down, 32 bits, BI_RGB, image size width x height x 4.
Dib32Info MakeDib32Info(int32_t width, int32_t height);

// A DIB section of the header's format (the temporary memory DC it is made
// over is deleted again); null on failure.
HBITMAP CreateSection(const BITMAPINFO* info, void** bits);
// A top-down 16-bit 5-6-5 section, rows padded to 4 bytes; null on failure.
HBITMAP CreateDib16Section(int32_t width, int32_t height, void** bits);

// BitBlt of the rect's size to (0, 0) of destination from source, at the
// rect's position relative to the desktop window's rect (the slide animation
// captures the screen under a window with it). False when the copy failed.
bool CopyScreenToBitmap(HDC source, HDC destination, const RECT& rect);

// Pixels: rows of width x 4 bytes, top row first, bytes blue, green, red and
// one that drawing leaves alone. The owner's destructor releases it.
class OffscreenBitmap {
 public:
  OffscreenBitmap(int32_t width, int32_t height);
  ~OffscreenBitmap();
  OffscreenBitmap(const OffscreenBitmap&) = delete;
  OffscreenBitmap& operator=(const OffscreenBitmap&) = delete;

  // Makes the section and selects it into a memory DC compatible with the
  // desktop's DC; false (holding nothing) when the system refused.
  bool Create();
  // Selects the old bitmap back and deletes the DC and the section.
  void Release();

  // Always {0, 0, width, height}.
  const RECT& bounds() const { return bounds_; }
  int32_t width() const { return bounds_.right; }
  int32_t height() const { return bounds_.bottom; }
  // Null until created.
  uint8_t* pixels() const { return pixels_; }
  HDC dc() const { return dc_; }
  HBITMAP dib() const { return dib_; }

 private:
  RECT bounds_;
  uint8_t* pixels_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
  HDC dc_ = nullptr;
  HBITMAP dib_ = nullptr;
};

class RendererResources;

// Sides of DrawBorder.
constexpr uint32_t kBorderTop = 1;
constexpr uint32_t kBorderBottom = 2;
constexpr uint32_t kBorderLeft = 4;
constexpr uint32_t kBorderRight = 8;
constexpr uint32_t kBorderAll = kBorderTop | kBorderBottom | kBorderLeft | kBorderRight;

// How a renderer reaches its target: directly, or through a 16-bit buffer of
// the paint rect's size that its end copies to the target (the home-screen
// plug-in draws so).
enum class RenderMode { kDirect, kBackBuffer };

class Renderer;

// A renderer over the window's paint (BeginPaint now, EndPaint at its end);
// target and paint rect from the window's rect. The caller deletes it; the
// resources are not owned.
Renderer* NewWindowRenderer(RendererResources* resources, HWND window, RenderMode mode = RenderMode::kDirect);
// A renderer over the bitmap's DC, target and paint rect its bounds.
Renderer* NewBitmapRenderer(RendererResources* resources, const OffscreenBitmap& bitmap,
                            RenderMode mode = RenderMode::kDirect);

// Lives for one paint or one picture; its end ends the paint. Colours are
// COLORREF values. UI thread only.
class Renderer {
 public:
  // Selects the first saved font back, copies a back buffer to the target,
  // ends a window's paint and deletes the cached pen and brush.
  virtual ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  void PushFont(const Font* font);
  void PopFont();
  void FillRect(const RECT& rect, COLORREF colour);
  void FillPixel(int32_t x, int32_t y, COLORREF colour);
  // One-pixel lines inside the rect along the sides asked for (kBorder*).
  void DrawBorder(const RECT& rect, COLORREF colour, uint32_t sides);
  // One line, left-aligned and vertically centred, clipped to the rect.
  void DrawText(const GString& text, const RECT& rect, COLORREF colour);
  // The bitmap's top-left part of the rect's size, into the rect.
  void DrawImage(HBITMAP bitmap, const RECT& rect);
  // Stretched when the sizes differ.
  void DrawImagePart(HBITMAP bitmap, const RECT& source, const RECT& destination);
  // Repeats the image from (x0, y0) towards (x1, y1): along x when y0 equals
  // y1, else along y. The last tile may reach past the end.
  void TileImage(HBITMAP image, int32_t image_width, int32_t image_height, int32_t x0, int32_t y0, int32_t x1,
                 int32_t y1);
  // The rects should have the same size; the source's is used.
  void BlitBitmap(const OffscreenBitmap& bitmap, const RECT& source, const RECT& destination);
  // Mirrored left to right, one column at a time.
  void BlitBitmapMirrored(const OffscreenBitmap& bitmap, const RECT& source, const RECT& destination);
  // The search field's frame fitted to the rect without stretching: its two
  // caps at the ends, as many of its middle columns as fit between, all
  // mirrored when right-to-left.
  void DrawSearchFieldFrame(const RECT& rect);
  // The search button's frame with its icon, built at the rect's size.
  void DrawButtonFrame(const RECT& rect);

  // The DC drawing goes to (the back buffer's in that mode).
  HDC drawing_dc() const { return drawing_dc_; }
  // The paint's DC or the bitmap's.
  HDC target_dc() const { return target_dc_; }
  // {0, 0, width, height} of the target.
  const RECT& paint_rect() const { return paint_rect_; }
  // The window's rect on the screen, or the bitmap's bounds.
  const RECT& target_rect() const { return target_rect_; }

 private:
  friend Renderer* NewWindowRenderer(RendererResources* resources, HWND window, RenderMode mode);
  friend Renderer* NewBitmapRenderer(RendererResources* resources, const OffscreenBitmap& bitmap, RenderMode mode);

  explicit Renderer(RendererResources* resources);
  void BeginDrawing(RenderMode mode);
  // Copies the part (a frame's columns) into place, mirrored when asked.
  void CopyPart(const OffscreenBitmap& bitmap, const RECT& source, const RECT& destination, bool mirrored);

  struct CachedBrush {
    HBRUSH handle = nullptr;
    COLORREF colour = 0;
  };
  struct CachedPen {
    HPEN handle = nullptr;
    COLORREF colour = 0;
  };

  HDC drawing_dc_ = nullptr;
  HGDIOBJ saved_bitmap_ = nullptr;
  HDC back_dc_ = nullptr;
  HBITMAP back_dib_ = nullptr;
  HDC target_dc_ = nullptr;
  CachedBrush brush_;
  CachedPen pen_;
  // The font selected before each push.
  GVector<HGDIOBJ> fonts_;
  RECT target_rect_{0, 0, 0, 0};
  RECT paint_rect_{0, 0, 0, 0};
  RendererResources* resources_;
  PAINTSTRUCT paint_{};
  // Set for a window renderer: its end ends the paint.
  HWND window_ = nullptr;
};

// The long-lived part of drawing, one per UI (and one per plug-in item).
class RendererResources {
 public:
  // Creates the default font (the system font's description).
  explicit RendererResources(bool right_to_left);
  // Deletes the cached icons, the captured picture, both frames and both
  // fonts.
  ~RendererResources();
  RendererResources(const RendererResources&) = delete;
  RendererResources& operator=(const RendererResources&) = delete;

  WinmFont* default_font() { return &default_font_; }
  // A copy of the default font with an underline, kept at its size.
  WinmFont* GetUnderlinedFont();
  bool right_to_left() const { return right_to_left_; }
  const ScreenSizeOverride& screen_size() const { return screen_size_; }
  void set_screen_size(const ScreenSizeOverride& size) { screen_size_ = size; }

  // The frame at the screen's larger side by height, built again only when
  // the height differs from the cached one's; null when it cannot be made.
  const OffscreenBitmap* GetSearchFieldFrame(int32_t height);
  // The button's frame of this size, built again when the width or the height
  // differs from the cached one's; null when it cannot be made.
  const OffscreenBitmap* GetButtonFrame(int32_t width, int32_t height);

  // The picture the slide animation captured (owned; a new one replaces and
  // deletes the old).
  HBITMAP captured_screen() const { return captured_screen_; }
  void SetCapturedScreen(HBITMAP picture);

  // The icon of the resource image over a background, cached by both; null
  // when none was cached.
  const IconRecord* FindIcon(UINT image_id, COLORREF background) const;
  // Takes the record (a null one is not kept) and answers it.
  const IconRecord* CacheIcon(UINT image_id, COLORREF background, IconRecord* icon);

 private:
  struct CachedIcon {
    IntPairKey key;
    IconRecord* icon;
    ~CachedIcon() { delete icon; }
  };
  typedef HashMap<CachedIcon, IntPairKeys<CachedIcon>> IconCache;

  // A white picture with the pieces drawn; null when it cannot be made.
  OffscreenBitmap* BuildSearchFieldFrame(int32_t height);
  OffscreenBitmap* BuildButtonFrame(int32_t width, int32_t height, UINT icon_id, int32_t icon_width,
                                    int32_t icon_height);

  ScreenSizeOverride screen_size_;
  WinmFont default_font_;
  WinmFont* underlined_font_ = nullptr;
  HBITMAP captured_screen_ = nullptr;
  OffscreenBitmap* search_field_frame_ = nullptr;
  OffscreenBitmap* button_frame_ = nullptr;
  IconCache icons_;
  bool right_to_left_;
};
