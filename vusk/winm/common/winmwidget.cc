// The widget layer over the native controls.
#include "vusk/winm/common/winmwidget.h"

#include "aygshell.h"
#include "common/base/public/logging.h"
#include "common/platform/winm/public/winmresourceloader.h"

namespace {

// Keeps the wanted bounds of a native window apart from where the window is, and gives widgets a
// base that forwards to that wrapper and follows a font. SetRect, SetPosition and SetSize compare
// with the stored rect, update it, and reach the system only when it changed and the window is not
// collapsed; Show brings a collapsed window back to it. The widget calls that show, hide, collapse
// or move assert that a wrapper was handed over with SetWindow, while the others do nothing or
// answer false without one. The free functions answer for the screen, the menu bar and the module
// that controls are created with.
constexpr int32_t kLargestSmallSide = 240;
constexpr int32_t kDefaultMenuBarHeight = 20;

bool AllZero(const RECT& rect) { return rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0; }

}  // namespace

int32_t ScreenWidth(const ScreenSizeOverride& size) {
  return size.width != 0 ? size.width : GetSystemMetrics(SM_CXSCREEN);
}

int32_t ScreenHeight(const ScreenSizeOverride& size) {
  return size.height != 0 ? size.height : GetSystemMetrics(SM_CYSCREEN);
}

bool IsSmallScreen(const ScreenSizeOverride& size) {
  // Zeros are replaced before the comparison, so an override of {0, 240} on a 480 by 640 screen is
  // judged as 480 by 240 and is small.
  return ScreenWidth(size) <= kLargestSmallSide || ScreenHeight(size) <= kLargestSmallSide;
}

int32_t GetMenuBarHeight() {
  HWND bar = SHFindMenuBar(GetDesktopWindow());
  RECT rect;
  // A bar whose rect cannot be read counts as none, because the rect would then hold no usable
  // values.
  if (bar == nullptr || !GetWindowRect(bar, &rect)) return kDefaultMenuBarHeight;
  return rect.bottom - rect.top;
}

HINSTANCE WidgetInstance() {
  WinmResourceLoader* loader = GetResourceLoader();
  return loader != nullptr ? loader->GetModule() : GetModuleHandleW(nullptr);
}

LRESULT CallPreviousProcedure(LONG previous, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The stored value may be a handle rather than a plain address, so it goes through
  // CallWindowProcW and is not called directly.
  return CallWindowProcW(reinterpret_cast<WNDPROC>(static_cast<LONG_PTR>(previous)), window, message, wparam, lparam);
}

// Stores the rect without moving the window. The window must already stand there, since a later
// SetRect with the same rect returns early.
WindowWrapper::WindowWrapper(HWND window, const RECT& rect) : window_(window), rect_(rect) {}

WindowWrapper::~WindowWrapper() {
  if (window_ != nullptr) DestroyWindow(window_);
}

void WindowWrapper::SetRect(const RECT& rect) {
  if (EqualRect(&rect, &rect_)) return;
  CopyRect(&rect_, &rect);
  if (!collapsed_) SetBounds(rect_);
}

// Moves the window without touching the stored rect; Collapse relies on that.
void WindowWrapper::SetBounds(const RECT& rect) {
  if (LogLevel() >= kLogLevelInfo) {
    LogInfo("Setting window BOUNDS x:%d y:%d width:%d height:%d", rect.left, rect.top, rect.right - rect.left,
            rect.bottom - rect.top);
  }
  SetWindowPos(window_, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void WindowWrapper::Hide() {
  LogInfoIfEnabled("Hiding window");
  ShowWindow(window_, SW_HIDE);
}

void WindowWrapper::Show() {
  LogInfoIfEnabled("Showing window");
  // The bounds come back before ShowWindow, so the window does not appear at the empty rect first.
  if (collapsed_) {
    collapsed_ = false;
    SetBounds(rect_);
  }
  ShowWindow(window_, SW_SHOW);
}

bool WindowWrapper::IsVisible() const {
  // A window that takes no room counts as hidden, even when the system calls it visible.
  if (collapsed_ || AllZero(rect_)) return false;
  return IsWindowVisible(window_) == 1;
}

void WindowWrapper::SetZOrder(HWND insert_after) {
  if (LogLevel() >= kLogLevelInfo) {
    // The handle is logged as a signed number, so that HWND_TOPMOST reads as -1.
    LogInfo("Setting window ZORDER order:%d", static_cast<int32_t>(reinterpret_cast<intptr_t>(insert_after)));
  }
  SetWindowPos(window_, insert_after, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
}

void WindowWrapper::Collapse() {
  collapsed_ = true;
  RECT empty{0, 0, 0, 0};
  // SetRect would overwrite the bounds that Show needs later.
  SetBounds(empty);
}

void WindowWrapper::SetPosition(int32_t x, int32_t y) {
  if (rect_.left == x && rect_.top == y) return;
  // The far edges move first, while left and top still hold the old place. From {10, 20, 110, 40}
  // to (30, 50), right becomes 110 + 20 = 130 and bottom 40 + 30 = 70; with left set first the
  // difference would be 0.
  rect_.right += x - rect_.left;
  rect_.bottom += y - rect_.top;
  rect_.left = x;
  rect_.top = y;
  if (collapsed_) return;
  if (LogLevel() >= kLogLevelInfo) LogInfo("Setting window POSITION x:%d y:%d", x, y);
  SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WindowWrapper::SetSize(int32_t width, int32_t height) {
  if (rect_.right - rect_.left == width && rect_.bottom - rect_.top == height) return;
  rect_.right = rect_.left + width;
  rect_.bottom = rect_.top + height;
  if (collapsed_) return;
  if (LogLevel() >= kLogLevelInfo) LogInfo("Setting window SIZE width:%d height:%d", width, height);
  SetWindowPos(window_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

WinmWidget::WinmWidget(Font* font) : font_(font) {
  // The destructor calls the font again, so the font must outlive the widget.
  if (font_ != nullptr) font_->AddListener(this);
}

WinmWidget::~WinmWidget() {
  if (font_ != nullptr) font_->RemoveListener(this);
}

void WinmWidget::OnFontChanged() { ResetFont(); }

void WinmWidget::Hide() {
  KDASSERT(window_ != nullptr);
  window_->Hide();
}

void WinmWidget::BringToTop() {
  if (window_ != nullptr) BringWindowToTop(window_->window());
}

void WinmWidget::Show() {
  KDASSERT(window_ != nullptr);
  window_->Show();
}

void WinmWidget::Collapse() {
  KDASSERT(window_ != nullptr);
  window_->Collapse();
}

void WinmWidget::SetRect(const RECT& rect) {
  KDASSERT(window_ != nullptr);
  window_->SetRect(rect);
}

void WinmWidget::SetPosition(int32_t x, int32_t y) {
  KDASSERT(window_ != nullptr);
  window_->SetPosition(x, y);
}

void WinmWidget::SetSize(int32_t width, int32_t height) {
  KDASSERT(window_ != nullptr);
  window_->SetSize(width, height);
}

bool WinmWidget::IsVisible() const { return window_ != nullptr && window_->IsVisible(); }

void WinmWidget::SetFocus() {
  LogInfoIfEnabled("Grabbing Keyboard Focus");
  if (window_ != nullptr) ::SetFocus(window_->window());
}

void WinmWidget::ResetFont() {
  if (font_ == nullptr || window_ == nullptr) return;
  // The control does not take ownership of the handle; TRUE makes it redraw at once.
  SendMessageW(window_->window(), WM_SETFONT, reinterpret_cast<WPARAM>(font_->GetHandle()), TRUE);
}
