/*
 * Turns the messages sent to one hidden window into calls on the controller, the plug-in messenger
 * and the launch bar. The constructor creates the window, registers it with the router, which
 * brings its messages to HandleMessage, and gives the handle to the messenger; the destructor
 * undoes the registration and then the window. HandleMessage passes what its switch does not know
 * to the allocator, if one has been set.
 */
#include "vusk/winm/ombrixmobile/winmmessagewindow.h"

#include "common/base/public/logging.h"
#include "vusk/winm/common/pluginprotocol.h"
#include "vusk/winm/ombrixmobile/ombrixmobileapplication.h"
#include "vusk/winm/ombrixmobile/pluginmessenger.h"
#include "vusk/winm/ombrixmobile/uicontroller.h"

LaunchBarMessages::~LaunchBarMessages() = default;

namespace {

constexpr DWORD kMessageWindowStyle = 0xB;

}  // namespace

// Low words are left and width, high words top and height: 0x0014000A with 0x003200F0 gives (10,
// 20) and 240 by 50, so the box is {10, 20, 250, 70}.
bool BoundsFromMessage(WPARAM wparam, LPARAM lparam, RECT* box) {
  uint32_t position = static_cast<uint32_t>(wparam);
  uint32_t size = static_cast<uint32_t>(lparam);
  // Below 0x10000 the high word, the height, is 0. The box is then left unwritten; a width of 0
  // passes.
  if (size < 0x10000) return false;
  LONG left = static_cast<int16_t>(position & 0xFFFF);
  LONG top = static_cast<int16_t>(position >> 16);
  *box = RECT{left, top, left + static_cast<LONG>(size & 0xFFFF), top + static_cast<LONG>(size >> 16)};
  return true;
}

WinmMessageWindow::WinmMessageWindow(HINSTANCE instance, WinmMainEventHandler* router, UiController* controller,
                                     PluginMessenger* messenger, LaunchBarMessages* launch_bar)
    : router_(router), controller_(controller), messenger_(messenger), launch_bar_(launch_bar) {
  window_ = CreateWindowExW(WS_EX_NOACTIVATE, kAppMessageWindowClassName, kAppMessageWindowTitle,
                            kMessageWindowStyle, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  KDEXPECT(window_ != nullptr);
  // With window_ null the destructor has nothing to undo, as neither the router nor the messenger
  // was told.
  if (window_ == nullptr) return;
  router_->RegisterWindowHandler(window_, this);
  SetWindowPos(window_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  messenger_->set_app_window(window_);
}

WinmMessageWindow::~WinmMessageWindow() {
  if (window_ == nullptr) return;
  // Unregistering comes first because DestroyWindow sends messages such as WM_DESTROY before it
  // returns, and this object is already being torn down.
  router_->UnregisterWindowHandler(window_);
  DestroyWindow(window_);
}

LRESULT WinmMessageWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kAppMsgShowUi:
      controller_->ShowUiOverBox();
      return 0;
    case kAppMsgHideUi:
      controller_->HideUi();
      return 0;
    case kAppMsgSetBounds: {
      RECT box;
      if (BoundsFromMessage(wparam, lparam, &box)) controller_->MoveUi(box);
      return 0;
    }
    case kAppMsgRegisterPlugin:
    case kAppMsgReconnectPlugin:
      messenger_->SetPluginWindow(reinterpret_cast<HWND>(wparam));
      // The redraw follows even if the messenger did not take the window.
      if (launch_bar_ != nullptr) launch_bar_->RedrawBox();
      return 0;
    case kAppMsgQuit:
      // From any sender: the installer quits the application this way.
      PostQuitMessage(0);
      return kAppQuitReply;
    case kAppMsgPluginGone:
      // plugin_window() can be null, so without the zero test a wparam of 0 would match it and
      // quit.
      if (wparam != 0 && reinterpret_cast<HWND>(wparam) == messenger_->plugin_window()) PostQuitMessage(0);
      return 0;
    case WM_COPYDATA:
      return HandleCopyData(wparam, reinterpret_cast<const COPYDATASTRUCT*>(lparam));
    case kAppMsgActivate:
      controller_->ShowUiAsProgram();
      return 0;
    case kAppMsgClick:
      // While a notification is due, the tap opens the UI and does not reach the launch bar.
      if (controller_->IsUpdateNotificationDue()) {
        controller_->ActivateUi();
      } else if (launch_bar_ != nullptr) {
        launch_bar_->OnBoxTap(static_cast<int>(wparam), static_cast<int>(lparam));
      }
      return 0;
    case kAppMsgRedrawBox:
      if (OmbrixMobileApplication::IsTermsAccepted() && launch_bar_ != nullptr) launch_bar_->RedrawBox();
      return 0;
    default:
      break;
  }
  if (allocator_ == nullptr) return 0;
  return allocator_->Dispatch(window, message, wparam, lparam);
}

LRESULT WinmMessageWindow::HandleCopyData(WPARAM sender, const COPYDATASTRUCT* block) {
  if (block == nullptr || block->dwData != kAppMsgFontData) return 0;
  // Only the plug-in's window speaks for the home screen's font.
  if (!IsPluginMessageWindow(reinterpret_cast<HWND>(sender))) return 0;
  FontRecord font;
  if (ReadFontRecord(block, &font)) controller_->ResetFont(font);
  return 0;
}
