// The widget layer over the native controls: the wrapper that owns one native
// window and its bounds, the base of every native-control widget, and the
// screen rule that every size table of the UI follows.
#pragma once

#include <cstdint>

#include "vusk/winm/common/winmfont.h"
#include "windows.h"

// A screen size that stands in for the device's; a member of 0 means the
// screen's own width or height.
struct ScreenSizeOverride {
  int32_t width = 0;
  int32_t height = 0;
};

// The width and the height the override stands for: the screen's own
// (SM_CXSCREEN, SM_CYSCREEN) where a member is 0.
int32_t ScreenWidth(const ScreenSizeOverride& size);
int32_t ScreenHeight(const ScreenSizeOverride& size);

// True when the width or the height (after replacing zeros by the screen's)
// is 240 pixels or less: the UI then takes the small form of every size.
bool IsSmallScreen(const ScreenSizeOverride& size);

inline int32_t RectWidth(const RECT& rect) { return rect.right - rect.left; }
inline int32_t RectHeight(const RECT& rect) { return rect.bottom - rect.top; }
inline bool RectsSameSize(const RECT& a, const RECT& b) {
  return RectWidth(a) == RectWidth(b) && RectHeight(a) == RectHeight(b);
}

// The height of the desktop's menu bar (the one SHFindMenuBar finds for the
// desktop window); 20 when the desktop has none.
int32_t GetMenuBarHeight();

// The instance that native controls of the UI are created with: the resource
// module when the loader exists, else the program's own.
HINSTANCE WidgetInstance();

// Hands a message of a subclassed control to the procedure it had before
// (the cookie the router answered).
LRESULT CallPreviousProcedure(LONG previous, HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Owns one native window (destroyed with the wrapper) and the bounds last
// asked for. A collapsed window is parked at the empty rect while the stored
// bounds stay, so the next Show restores them.
class WindowWrapper {
 public:
  WindowWrapper(HWND window, const RECT& rect);
  ~WindowWrapper();
  WindowWrapper(const WindowWrapper&) = delete;
  WindowWrapper& operator=(const WindowWrapper&) = delete;

  HWND window() const { return window_; }
  const RECT& rect() const { return rect_; }
  bool collapsed() const { return collapsed_; }

  void SetRect(const RECT& rect);
  void SetBounds(const RECT& rect);
  void Hide();
  void Show();
  bool IsVisible() const;
  void SetZOrder(HWND insert_after);
  void Collapse();
  void SetPosition(int32_t x, int32_t y);
  void SetSize(int32_t width, int32_t height);

 private:
  HWND window_;
  RECT rect_;
  bool collapsed_ = false;
};

// The base of every native-control widget. It listens to its font (when it
// has one) and re-applies the font's handle after each rebuild.
class WinmWidget : public FontListener {
 public:
  // The font is not owned; the window is owned by the concrete widget, which
  // hands it over with SetWindow.
  explicit WinmWidget(Font* font);
  ~WinmWidget() override;
  WinmWidget(const WinmWidget&) = delete;
  WinmWidget& operator=(const WinmWidget&) = delete;

  void OnFontChanged() override;
  virtual void Hide();
  virtual void BringToTop();
  virtual void Show();
  virtual void Collapse();
  virtual void SetRect(const RECT& rect);
  virtual void SetPosition(int32_t x, int32_t y);
  virtual void SetSize(int32_t width, int32_t height);
  virtual bool IsVisible() const;
  virtual void SetFocus();
  virtual void ResetFont();

  // Null until the concrete widget has made its window.
  HWND GetWindow() const { return window_ == nullptr ? nullptr : window_->window(); }
  WindowWrapper* wrapper() const { return window_; }
  Font* font() const { return font_; }

 protected:
  void SetWindow(WindowWrapper* window) { window_ = window; }

 private:
  Font* font_;
  WindowWrapper* window_ = nullptr;
};
