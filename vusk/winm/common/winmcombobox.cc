// The drop-down list over the native COMBOBOX control.
#include "vusk/winm/common/winmcombobox.h"

// Puts a native sorted drop-down list behind the widget interface and reads its selected text. The
// constructor acquires the event router, creates the control and registers this object as its
// handler, keeping the previous procedure, to which HandleMessage forwards. The items live in the
// native control alone and are queried by message on each call.
WinmComboBox::WinmComboBox(Font* font, HWND parent, void* context, const RECT& rect)
    : WinmWidget(font), context_(context), router_(WinmMainEventHandler::Acquire()) {
  DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_SORT;
  // The control's height includes the opened list: a rect from 40 to 60 gives 20 + 80 = 100, while
  // the wrapper keeps the caller's rect.
  HWND window = CreateWindowExW(0, u"COMBOBOX", u"", style, rect.left, rect.top, rect.right - rect.left,
                                rect.bottom - rect.top + kListHeight, parent,
                                reinterpret_cast<HMENU>(static_cast<uintptr_t>(kControlId)), WidgetInstance(), nullptr);
  wrapper_ = new WindowWrapper(window, rect);
  if (window != nullptr) {
    previous_ = router_->RegisterWindowHandler(window, this);
    SetWindow(wrapper_);
  }
  ResetFont();
}

WinmComboBox::~WinmComboBox() {
  // Unregistering needs the window, so it comes before SetWindow(nullptr), and the router is
  // released last.
  if (GetWindow() != nullptr) router_->UnregisterWindowHandler(GetWindow());
  SetWindow(nullptr);
  delete wrapper_;
  router_->Release();
}

LRESULT WinmComboBox::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return CallPreviousProcedure(previous_, window, message, wparam, lparam);
}

GString WinmComboBox::GetSelectedText() const {
  HWND window = wrapper_->window();
  LRESULT index = SendMessageW(window, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL answers CB_ERR, which is -1, when nothing is selected.
  if (index < 0) return GString();
  LRESULT length = SendMessageW(window, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length <= 0) return GString();
  // The length excludes the terminator that CB_GETLBTEXT also writes, hence the extra unit.
  GVector<WCHAR> buffer(static_cast<int>(length) + 1);
  LRESULT copied = SendMessageW(window, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
  if (copied <= 0) return GString();
  return GString::FromWideChars(buffer.data(), static_cast<int>(copied));
}
