// Push buttons and check boxes over the native BUTTON control.
#include "vusk/winm/common/winmbutton.h"

#include "common/base/public/logging.h"

// Creates a native BUTTON and routes its messages through the shared event handler to
// HandleMessage, which tells the listener and then passes them to the control's former procedure.
// Registration happens only if the window was created.
WinmButton::WinmButton(const GString& text, Font* font, HWND parent, UINT control_id, WidgetListener* listener,
                       const RECT& rect, bool is_check_box)
    : WinmWidget(font), listener_(listener), router_(WinmMainEventHandler::Acquire()), is_check_box_(is_check_box) {
  DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (is_check_box ? BS_AUTOCHECKBOX : BS_PUSHBUTTON);
  HWND window = CreateWindowExW(0, u"BUTTON", text.GetWideString(), style, rect.left, rect.top,
                                rect.right - rect.left, rect.bottom - rect.top, parent,
                                reinterpret_cast<HMENU>(static_cast<uintptr_t>(control_id)), WidgetInstance(), nullptr);
  wrapper_ = new WindowWrapper(window, rect);
  if (window != nullptr) {
    previous_ = router_->RegisterWindowHandler(window, this);
    SetWindow(wrapper_);
  }
  ResetFont();
}

WinmButton::~WinmButton() {
  // Unregister while the widget still holds its window, then detach the wrapper before deleting
  // it; the router is released last because it is used here.
  if (GetWindow() != nullptr) router_->UnregisterWindowHandler(GetWindow());
  SetWindow(nullptr);
  delete wrapper_;
  router_->Release();
}

void WinmButton::SetChecked(bool checked) {
  KDASSERT(is_check_box_);
  SendMessageW(wrapper_->window(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool WinmButton::IsChecked() const {
  KDASSERT(is_check_box_);
  return SendMessageW(wrapper_->window(), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void WinmButton::SetFocus() {
  // HandleMessage updates focused_ only with a listener, so this records the focus for a button
  // without one.
  focused_ = true;
  WinmWidget::SetFocus();
}

LRESULT WinmButton::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (listener_ != nullptr) {
    switch (message) {
      case WM_SETFOCUS:
      case WM_KILLFOCUS:
        focused_ = message == WM_SETFOCUS;
        listener_->OnFocusChanged(this, focused_);
        break;
      case WM_KEYUP:
        // The codes from VK_LEFT to VK_DOWN are the four arrows, 37 to 40. Returning 1 keeps the
        // release from the native control.
        if (wparam >= VK_LEFT && wparam <= VK_DOWN && listener_->OnArrowKey(this, static_cast<UINT>(wparam))) return 1;
        break;
      default:
        break;
    }
  }
  return CallPreviousProcedure(previous_, window, message, wparam, lparam);
}
