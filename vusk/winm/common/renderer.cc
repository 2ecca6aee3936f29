// Off-screen bitmaps, the renderer's primitives and the shared resources with
// their cached frame pictures.
#include "vusk/winm/common/renderer.h"

#include <algorithm>

#include "common/base/public/logging.h"
#include "common/platform/winm/public/winmresourceloader.h"

namespace {

// The pieces are copied over this colour without blending, so it shows wherever no piece lands or
// a piece's bitmap fails to load.
constexpr COLORREF kFrameBackground = RGB(255, 255, 255);
// The columns of the search field's frame that are its caps.
constexpr int32_t kFieldCapWidth = 9;
constexpr int kInitialIcons = 12;

// Call it straight after the failed copy, since another system call in between could overwrite the
// error that GetLastError reports.
void WarnBltFailed() { LogWarningIfEnabled("Screen to Compat Blt Failed: %d", static_cast<int32_t>(GetLastError())); }

// The header of a 16-bit 5-6-5 section: the 40-byte header and its masks.
struct Dib16Info {
  BITMAPINFOHEADER header;
  // BI_BITFIELDS makes GDI read the masks directly behind the 40-byte header, so nothing may be
  // placed between the two.
  DWORD masks[3];
};

// The header of a top-down section whose rows are row_bytes long.
BITMAPINFOHEADER TopDownHeader(int32_t width, int32_t height, WORD bit_count, DWORD compression, DWORD row_bytes) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = width;
  // A negative height makes the section top-down: the first byte of the pixels belongs to the top
  // row.
  header.biHeight = -height;
  header.biPlanes = 1;
  header.biBitCount = bit_count;
  header.biCompression = compression;
  header.biSizeImage = row_bytes * static_cast<DWORD>(height);
  return header;
}

// A bitmap of the resource module for a scope; null when it has none.
class ResourceBitmap {
 public:
  explicit ResourceBitmap(UINT id) {
    WinmResourceLoader* loader = GetResourceLoader();
    handle_ = loader == nullptr ? nullptr : loader->LoadBitmap(id);
  }
  // GDI does not delete a bitmap that is still selected into a DC. DrawImagePart selects it out
  // again before it returns, so the handle is free by the time this scope ends.
  ~ResourceBitmap() {
    if (handle_ != nullptr) DeleteObject(handle_);
  }
  ResourceBitmap(const ResourceBitmap&) = delete;
  ResourceBitmap& operator=(const ResourceBitmap&) = delete;
  HBITMAP get() const { return handle_; }

 private:
  HBITMAP handle_;
};

// A frame's piece: a resource bitmap of a known size.
struct FramePiece {
  UINT id;
  int32_t width;
  int32_t height;
};

// The sizes decide how many pixels are copied, and the two frame builders repeat them as plain
// offsets (9, 8, 3, 2). A piece of another size needs both its entry here and those offsets
// changed.
constexpr FramePiece kFieldTopLeft{10100, 9, 8};
constexpr FramePiece kFieldTopRight{10102, 2, 3};
constexpr FramePiece kFieldBottomLeft{10103, 9, 8};
constexpr FramePiece kFieldBottomRight{10104, 2, 2};
constexpr FramePiece kFieldBottom{10106, 1, 1};
constexpr FramePiece kFieldTop{10107, 1, 3};
constexpr FramePiece kFieldLeft{10108, 3, 1};
constexpr FramePiece kFieldRight{10109, 2, 1};
constexpr FramePiece kButtonTopRight{10200, 9, 8};
constexpr FramePiece kButtonBottomRight{10201, 9, 8};
constexpr FramePiece kButtonBottom{10202, 1, 1};
constexpr FramePiece kButtonTop{10203, 1, 3};
constexpr FramePiece kButtonRight{10204, 2, 1};
// The button's icon on small screens and on the others.
constexpr FramePiece kButtonSmallIcon{10205, 13, 13};
constexpr FramePiece kButtonLargeIcon{10206, 26, 26};

// A piece whose bitmap is missing is left out, because DrawImagePart returns on a null handle. The
// rest of the frame is still drawn.
void DrawPiece(Renderer* renderer, const FramePiece& piece, int32_t x, int32_t y) {
  ResourceBitmap bitmap(piece.id);
  renderer->DrawImage(bitmap.get(), RECT{x, y, x + piece.width, y + piece.height});
}

// Loads the bitmap once for the whole run of tiles, and draws nothing when it is missing.
void TilePiece(Renderer* renderer, const FramePiece& piece, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  ResourceBitmap bitmap(piece.id);
  if (bitmap.get() == nullptr) return;
  renderer->TileImage(bitmap.get(), piece.width, piece.height, x0, y0, x1, y1);
}

// A created bitmap of the size; null when the section cannot be made.
OffscreenBitmap* NewPicture(int32_t width, int32_t height) {
  OffscreenBitmap* picture = new OffscreenBitmap(width, height);
  if (!picture->Create()) {
    delete picture;
    return nullptr;
  }
  return picture;
}

}  // namespace

Dib32Info MakeDib32Info(int32_t width, int32_t height) {
  Dib32Info info{};
  // Four bytes a pixel keep each row a multiple of 4 bytes long, so rows follow each other without
  // padding.
  info.header = TopDownHeader(width, height, 32, BI_RGB, static_cast<DWORD>(width) * 4);
  info.masks[0] = 0x00FF0000;
  info.masks[1] = 0x0000FF00;
  info.masks[2] = 0x000000FF;
  return info;
}

HBITMAP CreateSection(const BITMAPINFO* info, void** bits) {
  // With DIB_RGB_COLORS the section takes no palette from the DC and does not depend on it later,
  // so the DC can go as soon as the call returns.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP section = CreateDIBSection(dc, info, DIB_RGB_COLORS, bits, nullptr, 0);
  if (dc != nullptr) DeleteDC(dc);
  return section;
}

HBITMAP CreateDib16Section(int32_t width, int32_t height, void** bits) {
  Dib16Info info{};
  // DIB rows end on a 4-byte boundary, so the length is rounded up: width 5 gives (10 + 3) / 4 * 4
  // = 12 bytes, width 4 gives 8.
  info.header = TopDownHeader(width, height, 16, BI_BITFIELDS, static_cast<DWORD>((width * 2 + 3) / 4 * 4));
  info.masks[0] = 0xF800;
  info.masks[1] = 0x07E0;
  info.masks[2] = 0x001F;
  return CreateSection(reinterpret_cast<const BITMAPINFO*>(&info), bits);
}

bool CopyScreenToBitmap(HDC source, HDC destination, const RECT& rect) {
  RECT desktop{0, 0, 0, 0};
  GetWindowRect(GetDesktopWindow(), &desktop);
  // The rect is in screen coordinates and the source DC counts from the desktop window's corner.
  // With the desktop at (0, 0), a rect of (10, 20, 110, 70) copies 100 x 50 pixels from (10, 20).
  if (BitBlt(destination, 0, 0, RectWidth(rect), RectHeight(rect), source, rect.left - desktop.left, rect.top - desktop.top,
             SRCCOPY)) {
    return true;
  }
  WarnBltFailed();
  return false;
}

// Records the size alone; the DC and the pixels stay null until Create succeeds.
OffscreenBitmap::OffscreenBitmap(int32_t width, int32_t height) : bounds_{0, 0, width, height} {}

OffscreenBitmap::~OffscreenBitmap() { Release(); }

// Can be called again: it drops the old picture first. The members are set only after every step
// has worked, so a failure leaves them null and the destructor has nothing to free.
bool OffscreenBitmap::Create() {
  Release();
  Dib32Info info = MakeDib32Info(width(), height());
  void* bits = nullptr;
  HBITMAP dib = CreateSection(reinterpret_cast<const BITMAPINFO*>(&info), &bits);
  if (dib == nullptr) return false;
  HWND desktop = GetDesktopWindow();
  HDC screen = GetDC(desktop);
  HDC dc = CreateCompatibleDC(screen);
  if (screen != nullptr) ReleaseDC(desktop, screen);
  // SelectObject answers null on failure, so this one value covers both a missing DC and a refused
  // selection. The section is then deleted here, as no member holds it yet.
  HGDIOBJ old = dc == nullptr ? nullptr : SelectObject(dc, dib);
  if (old == nullptr) {
    if (dc != nullptr) DeleteDC(dc);
    DeleteObject(dib);
    return false;
  }
  dib_ = dib;
  dc_ = dc;
  old_bitmap_ = old;
  pixels_ = static_cast<uint8_t*>(bits);
  return true;
}

// The order matters: the section has to leave the DC before it can be deleted. Clearing the
// members makes a second call do nothing, which Create followed by the destructor relies on.
void OffscreenBitmap::Release() {
  if (dc_ != nullptr) {
    SelectObject(dc_, old_bitmap_);
    DeleteDC(dc_);
  }
  if (dib_ != nullptr) DeleteObject(dib_);
  dc_ = nullptr;
  dib_ = nullptr;
  old_bitmap_ = nullptr;
  pixels_ = nullptr;
}

Renderer::Renderer(RendererResources* resources) : resources_(resources) {}

// Belongs in the handling of WM_PAINT, as BeginPaint limits drawing to the region that needs it.
// The paint rect is the window's rect moved to the origin: (10, 20, 250, 100) becomes (0, 0, 240,
// 80). Its size comes from the whole window and not from the client area.
Renderer* NewWindowRenderer(RendererResources* resources, HWND window, RenderMode mode) {
  Renderer* renderer = new Renderer(resources);
  renderer->window_ = window;
  GetWindowRect(window, &renderer->target_rect_);
  const RECT& target = renderer->target_rect_;
  renderer->paint_rect_ = RECT{0, 0, RectWidth(target), RectHeight(target)};
  // The target DC must be set before BeginDrawing, which draws to it directly or makes the buffer
  // compatible with it.
  renderer->target_dc_ = BeginPaint(window, &renderer->paint_);
  renderer->BeginDrawing(mode);
  return renderer;
}

// The DC is borrowed, so the bitmap must have been created and must outlive the renderer. With a
// back buffer the bitmap receives the drawing only when the renderer is deleted. window_ stays
// null, which keeps the destructor from calling EndPaint.
Renderer* NewBitmapRenderer(RendererResources* resources, const OffscreenBitmap& bitmap, RenderMode mode) {
  Renderer* renderer = new Renderer(resources);
  renderer->target_rect_ = bitmap.bounds();
  renderer->paint_rect_ = bitmap.bounds();
  renderer->target_dc_ = bitmap.dc();
  renderer->BeginDrawing(mode);
  return renderer;
}

void Renderer::BeginDrawing(RenderMode mode) {
  drawing_dc_ = target_dc_;
  if (mode == RenderMode::kBackBuffer) {
    void* bits = nullptr;
    HBITMAP dib = CreateDib16Section(RectWidth(paint_rect_), RectHeight(paint_rect_), &bits);
    HDC dc = dib == nullptr ? nullptr : CreateCompatibleDC(target_dc_);
    HGDIOBJ saved = dc == nullptr ? nullptr : SelectObject(dc, dib);
    // The buffer is taken over only when the section, the DC and the selection all worked. As the
    // paint rect starts at (0, 0) in both kinds of renderer, the same coordinates serve the buffer
    // and the target.
    if (saved != nullptr) {
      back_dib_ = dib;
      back_dc_ = dc;
      saved_bitmap_ = saved;
      drawing_dc_ = dc;
    } else {
      // Without a buffer the drawing goes to the target as it would directly.
      if (dc != nullptr) DeleteDC(dc);
      if (dib != nullptr) DeleteObject(dib);
    }
  }
  SetBkMode(drawing_dc_, TRANSPARENT);
  // This first push saves the font the DC came with as fonts_[0], which the destructor selects
  // back.
  PushFont(resources_->default_font());
}

Renderer::~Renderer() {
  if (!fonts_.IsEmpty()) {
    // Going straight to the first entry undoes all pushes at once, including those without a
    // matching PopFont, so the DC holds none of the renderer's fonts afterwards.
    SelectObject(drawing_dc_, fonts_[0]);
    fonts_.Resize(0);
  }
  if (back_dc_ != nullptr) {
    // The buffer has to reach the target before EndPaint, which gives the window's DC back.
    BitBlt(target_dc_, paint_rect_.left, paint_rect_.top, RectWidth(paint_rect_), RectHeight(paint_rect_), back_dc_, 0, 0,
           SRCCOPY);
    SelectObject(back_dc_, saved_bitmap_);
    DeleteDC(back_dc_);
    DeleteObject(back_dib_);
  }
  if (window_ != nullptr) EndPaint(window_, &paint_);
  // DrawBorder has already selected the pen out, and the brush is passed to FillRect without being
  // selected, so both can be deleted here.
  if (pen_.handle != nullptr) DeleteObject(pen_.handle);
  if (brush_.handle != nullptr) DeleteObject(brush_.handle);
}

// Saves the handle that SelectObject replaces and not the new one, so PopFont can select it back.
// The font must stay alive while it is selected.
void Renderer::PushFont(const Font* font) { fonts_.Append(SelectObject(drawing_dc_, font->GetHandle())); }

// Each call should match a PushFont of the caller. One more would take off the entry that
// BeginDrawing made and bring back the DC's original font in place of the default one.
void Renderer::PopFont() {
  KDEXPECT(!fonts_.IsEmpty());
  if (fonts_.IsEmpty()) return;
  int last = fonts_.count() - 1;
  SelectObject(drawing_dc_, fonts_[last]);
  fonts_.Resize(last);
}

// Keeps one brush, for the last colour used; a run of fills in one colour creates it once, while
// alternating colours create it each time. The new brush is made before the old one is deleted, so
// when creation fails the cache stays valid and this fill is left out.
void Renderer::FillRect(const RECT& rect, COLORREF colour) {
  if (brush_.handle == nullptr || brush_.colour != colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    if (brush == nullptr) return;
    if (brush_.handle != nullptr) DeleteObject(brush_.handle);
    brush_.handle = brush;
    brush_.colour = colour;
  }
  ::FillRect(drawing_dc_, &rect, brush_.handle);
}

// FillRect leaves out the right and bottom edges, so a rect from x to x + 1 covers a single pixel.
void Renderer::FillPixel(int32_t x, int32_t y, COLORREF colour) { FillRect(RECT{x, y, x + 1, y + 1}, colour); }

// Caches its pen as FillRect does its brush. For a rect of (0, 0, 10, 5) the right line is column
// 9, rows 0 to 4, and the bottom line is row 4, columns 0 to 9: the end points lie one past the
// rect, and the pixel there is not drawn.
void Renderer::DrawBorder(const RECT& rect, COLORREF colour, uint32_t sides) {
  if (pen_.handle == nullptr || pen_.colour != colour) {
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    if (pen == nullptr) return;
    if (pen_.handle != nullptr) DeleteObject(pen_.handle);
    pen_.handle = pen;
    pen_.colour = colour;
  }
  HGDIOBJ previous = SelectObject(drawing_dc_, pen_.handle);
  // Polyline leaves out each line's last point.
  const struct {
    uint32_t side;
    POINT from;
    POINT to;
  } lines[] = {
      {kBorderTop, {rect.left, rect.top}, {rect.right, rect.top}},
      {kBorderRight, {rect.right - 1, rect.top}, {rect.right - 1, rect.bottom}},
      {kBorderBottom, {rect.left, rect.bottom - 1}, {rect.right, rect.bottom - 1}},
      {kBorderLeft, {rect.left, rect.top}, {rect.left, rect.bottom}},
  };
  for (const auto& line : lines) {
    if ((sides & line.side) == 0) continue;
    POINT points[2] = {line.from, line.to};
    Polyline(drawing_dc_, points, 2);
  }
  // The pen must not stay selected, or a later call with another colour could not delete it.
  if (previous != nullptr) SelectObject(drawing_dc_, previous);
}

void Renderer::DrawText(const GString& text, const RECT& rect, COLORREF colour) {
  SetTextColor(drawing_dc_, colour);
  RECT bounds = rect;
  // DT_VCENTER works only together with DT_SINGLELINE. DT_NOPREFIX draws an ampersand as it is,
  // where it would otherwise underline the next letter. The font is the one pushed last.
  DrawTextW(drawing_dc_, text.GetWideString(), text.Length(), &bounds, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

// Takes the source size from the rect, so the picture is cut and not scaled: a 26 x 26 bitmap
// drawn into a 13 x 13 rect shows its top-left quarter.
void Renderer::DrawImage(HBITMAP bitmap, const RECT& rect) {
  DrawImagePart(bitmap, RECT{0, 0, RectWidth(rect), RectHeight(rect)}, rect);
}

void Renderer::DrawImagePart(HBITMAP bitmap, const RECT& source, const RECT& destination) {
  if (bitmap == nullptr) return;
  HDC source_dc = CreateCompatibleDC(drawing_dc_);
  if (source_dc == nullptr) return;
  // A bitmap can be selected into one DC at a time. If another DC holds this one, the selection
  // fails and nothing is drawn.
  HGDIOBJ old = SelectObject(source_dc, bitmap);
  if (old != nullptr) {
    // Equal sizes take the plain copy, which keeps the pixels exact; the bilinear stretch is for
    // rects that differ.
    if (RectsSameSize(source, destination)) {
      BitBlt(drawing_dc_, destination.left, destination.top, RectWidth(destination), RectHeight(destination), source_dc,
             source.left, source.top, SRCCOPY);
    } else {
      SetStretchBltMode(drawing_dc_, BILINEAR);
      StretchBlt(drawing_dc_, destination.left, destination.top, RectWidth(destination), RectHeight(destination), source_dc,
                 source.left, source.top, RectWidth(source), RectHeight(source), SRCCOPY);
    }
    // Frees the bitmap from the temporary DC, so that the caller can delete it after this call.
    SelectObject(source_dc, old);
  }
  DeleteDC(source_dc);
}

void Renderer::TileImage(HBITMAP image, int32_t image_width, int32_t image_height, int32_t x0, int32_t y0, int32_t x1,
                         int32_t y1) {
  // A size of zero or less would keep the loops below from advancing.
  if (image_width <= 0 || image_height <= 0) {
    LogWarningIfEnabled("Repeat image has no size!");
    return;
  }
  // Equal y values choose a row, even for a column of no height; there x0 equals x1 as well, so
  // nothing is drawn. With an image 2 wide, a run from 0 to 5 puts tiles at 0, 2 and 4, the last
  // of which ends at 6; the check reports such an uneven run.
  if (y0 == y1) {
    KDEXPECT((x1 - x0) % image_width == 0);
    for (int32_t x = x0; x < x1; x += image_width) DrawImage(image, RECT{x, y0, x + image_width, y0 + image_height});
  } else {
    KDEXPECT((y1 - y0) % image_height == 0);
    for (int32_t y = y0; y < y1; y += image_height) {
      DrawImage(image, RECT{x0, y, x0 + image_width, y + image_height});
    }
  }
}

void Renderer::BlitBitmap(const OffscreenBitmap& bitmap, const RECT& source, const RECT& destination) {
  KDEXPECT(RectsSameSize(source, destination));
  if (!BitBlt(drawing_dc_, destination.left, destination.top, RectWidth(source), RectHeight(source), bitmap.dc(),
              source.left, source.top, SRCCOPY)) {
    WarnBltFailed();
  }
}

// Reads the columns from the right while writing from the left: for a source 9 wide starting at 0,
// the first step copies column 8 to the destination's left edge and the last copies column 0 to
// its right edge. It stops at the first failure, so one warning is logged and not one for each
// column.
void Renderer::BlitBitmapMirrored(const OffscreenBitmap& bitmap, const RECT& source, const RECT& destination) {
  KDEXPECT(RectsSameSize(source, destination));
  int32_t width = RectWidth(source);
  for (int32_t i = 0; i < width; ++i) {
    if (!BitBlt(drawing_dc_, destination.left + i, destination.top, 1, RectHeight(source), bitmap.dc(),
                source.left + width - 1 - i, source.top, SRCCOPY)) {
      WarnBltFailed();
      return;
    }
  }
}

void Renderer::CopyPart(const OffscreenBitmap& bitmap, const RECT& source, const RECT& destination, bool mirrored) {
  if (mirrored) {
    BlitBitmapMirrored(bitmap, source, destination);
  } else {
    BlitBitmap(bitmap, source, destination);
  }
}

// Builds the field from a frame that is usually wider. With a frame of 320 columns and a field
// from x = 10 to 110, columns 0 to 8 go to 10, columns 9 to 90 go to 19, and the last cap, columns
// 311 to 319, goes to 101. When mirrored, the caps change places and each part is flipped in
// itself.
void Renderer::DrawSearchFieldFrame(const RECT& rect) {
  int32_t width = RectWidth(rect);
  int32_t height = RectHeight(rect);
  const OffscreenBitmap* frame = resources_->GetSearchFieldFrame(height);
  if (frame == nullptr) return;
  int32_t frame_width = frame->width();
  bool mirrored = resources_->right_to_left();
  RECT start{rect.left, rect.top, rect.left + kFieldCapWidth, rect.bottom};
  RECT end{rect.right - kFieldCapWidth, rect.top, rect.right, rect.bottom};
  CopyPart(*frame, RECT{0, 0, kFieldCapWidth, height}, mirrored ? end : start, mirrored);
  // A field of 18 pixels or less has no middle, and its caps meet or overlap. The middle columns
  // are read from the frame as they are, so the field should be no wider than the frame.
  if (width > 2 * kFieldCapWidth) {
    CopyPart(*frame, RECT{kFieldCapWidth, 0, width - kFieldCapWidth, height},
             RECT{rect.left + kFieldCapWidth, rect.top, rect.right - kFieldCapWidth, rect.bottom}, mirrored);
  }
  CopyPart(*frame, RECT{frame_width - kFieldCapWidth, 0, frame_width, height}, mirrored ? start : end, mirrored);
}

// The cached frame has exactly the rect's size, so it is copied whole and needs no fitting as the
// field's does.
void Renderer::DrawButtonFrame(const RECT& rect) {
  const OffscreenBitmap* frame = resources_->GetButtonFrame(RectWidth(rect), RectHeight(rect));
  if (frame == nullptr) return;
  CopyPart(*frame, frame->bounds(), rect, resources_->right_to_left());
}

RendererResources::RendererResources(bool right_to_left) : right_to_left_(right_to_left) {
  icons_.Allocate(kInitialIcons);
}

RendererResources::~RendererResources() {
  icons_.Clear();
  if (captured_screen_ != nullptr) DeleteObject(captured_screen_);
  delete search_field_frame_;
  delete button_frame_;
  delete underlined_font_;
}

// The font is made on first use and then kept, so the pointer stays the same for the life of the
// resources. Each call compares the sizes and so follows a later change of the default font's
// size; nothing else is carried over after the copy is made.
WinmFont* RendererResources::GetUnderlinedFont() {
  if (underlined_font_ == nullptr) {
    underlined_font_ = default_font_.Clone();
    underlined_font_->SetUnderline(true);
  }
  if (underlined_font_->GetSize() != default_font_.GetSize()) underlined_font_->SetSize(default_font_.GetSize());
  return underlined_font_;
}

void RendererResources::SetCapturedScreen(HBITMAP picture) {
  // Setting the same picture again must not delete it, or the member would keep a dead handle.
  // Null frees the current picture.
  if (captured_screen_ != nullptr && captured_screen_ != picture) DeleteObject(captured_screen_);
  captured_screen_ = picture;
}

const IconRecord* RendererResources::FindIcon(UINT image_id, COLORREF background) const {
  // Both values are cast to the key's signed type. CacheIcon has to build its key in the same way,
  // or its icons would not be found.
  const CachedIcon* cached = icons_.Find(IntPairKey{static_cast<int32_t>(image_id), static_cast<int32_t>(background)});
  return cached == nullptr ? nullptr : cached->icon;
}

// Takes ownership of the record. Replacing one deletes it, so pointers that FindIcon gave out
// earlier for the same image and background are no longer valid. Passing the record already cached
// changes nothing.
const IconRecord* RendererResources::CacheIcon(UINT image_id, COLORREF background, IconRecord* icon) {
  if (icon == nullptr) return nullptr;
  IntPairKey key{static_cast<int32_t>(image_id), static_cast<int32_t>(background)};
  CachedIcon* cached = icons_.Find(key);
  if (cached == nullptr) {
    icons_.Add(new CachedIcon{key, icon});
  } else if (cached->icon != icon) {
    // The record in place is replaced; the one already kept stays.
    delete cached->icon;
    cached->icon = icon;
  }
  return icon;
}

// One frame is kept, so fields of two heights drawn in turn rebuild it each time. A call with
// another height deletes the earlier frame, and its pointer must not be used after that. A failed
// build leaves null in the cache, and the next call tries again.
const OffscreenBitmap* RendererResources::GetSearchFieldFrame(int32_t height) {
  if (search_field_frame_ != nullptr && search_field_frame_->height() == height) return search_field_frame_;
  OffscreenBitmap* built = BuildSearchFieldFrame(height);
  delete search_field_frame_;
  search_field_frame_ = built;
  return built;
}

const OffscreenBitmap* RendererResources::GetButtonFrame(int32_t width, int32_t height) {
  // Keyed by both sides: a frame of another width would be copied cut off or
  // short.
  if (button_frame_ != nullptr && button_frame_->width() == width && button_frame_->height() == height) {
    return button_frame_;
  }
  const FramePiece& icon = IsSmallScreen(screen_size_) ? kButtonSmallIcon : kButtonLargeIcon;
  OffscreenBitmap* built = BuildButtonFrame(width, height, icon.id, icon.width, icon.height);
  // The earlier frame goes even when the new one could not be made, so a frame of the wrong size
  // is not kept.
  delete button_frame_;
  button_frame_ = built;
  return built;
}

OffscreenBitmap* RendererResources::BuildSearchFieldFrame(int32_t height) {
  // At the screen's larger side, so that a wider field later needs no rebuild.
  int32_t width = std::max(ScreenWidth(screen_size_), ScreenHeight(screen_size_));
  OffscreenBitmap* frame = NewPicture(width, height);
  if (frame == nullptr) return nullptr;
  // The renderer draws straight into the frame's DC and selects the default font there. It is
  // deleted before the frame is handed out, which selects the DC's own font back.
  Renderer* renderer = NewBitmapRenderer(this, *frame);
  renderer->FillRect(frame->bounds(), kFrameBackground);
  DrawPiece(renderer, kFieldTopLeft, 0, 0);
  DrawPiece(renderer, kFieldTopRight, width - 2, 0);
  DrawPiece(renderer, kFieldBottomLeft, 0, height - 8);
  DrawPiece(renderer, kFieldBottomRight, width - 2, height - 2);
  // The runs fill the gaps between the corners. In a frame 24 high, the left one covers rows 8 to
  // 15, between two corners 8 high, and the right one rows 3 to 21, between corners 3 and 2 high.
  // Below a height of 16 the left corners overlap and their run is empty.
  TilePiece(renderer, kFieldLeft, 0, 8, 0, height - 8);
  TilePiece(renderer, kFieldRight, width - 2, 3, width - 2, height - 2);
  // Starts after the left corner's 9 columns and stops before the right corner's 2: in a frame 320
  // wide, columns 9 to 317.
  TilePiece(renderer, kFieldTop, 9, 0, width - 2, 0);
  TilePiece(renderer, kFieldBottom, 9, height - 1, width - 2, height - 1);
  delete renderer;
  return frame;
}

OffscreenBitmap* RendererResources::BuildButtonFrame(int32_t width, int32_t height, UINT icon_id, int32_t icon_width,
                                                     int32_t icon_height) {
  OffscreenBitmap* frame = NewPicture(width, height);
  if (frame == nullptr) return nullptr;
  Renderer* renderer = NewBitmapRenderer(this, *frame);
  renderer->FillRect(frame->bounds(), kFrameBackground);
  // The left side stays open: the field's frame meets it there.
  DrawPiece(renderer, kButtonTopRight, width - 9, 0);
  DrawPiece(renderer, kButtonBottomRight, width - 9, height - 8);
  TilePiece(renderer, kButtonRight, width - 2, 8, width - 2, height - 8);
  // The top and bottom runs begin at column 0, as there is no left corner, and end where the right
  // corners begin: for a width of 40, columns 0 to 30.
  TilePiece(renderer, kButtonTop, 0, 0, width - 9, 0);
  TilePiece(renderer, kButtonBottom, 0, height - 1, width - 9, height - 1);
  // Drawn last, so that the icon lies over the frame. Each half is rounded down by itself: a 13 x
  // 13 icon in a 40 x 24 button starts at (20 - 6, 12 - 6) = (14, 6), which leaves 14 columns on
  // its left and 13 on its right.
  DrawPiece(renderer, FramePiece{icon_id, icon_width, icon_height}, width / 2 - icon_width / 2,
            height / 2 - icon_height / 2);
  delete renderer;
  return frame;
}
