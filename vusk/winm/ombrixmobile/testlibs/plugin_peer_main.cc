// A process that tests install on their devices in place of the home-screen
// plug-in: a "PluginMessageWindowClass" window that answers as the plug-in
// does and notes in the journal "plugin" every message it gets, as
// "<window> <message> <wParam> <lParam>" (a copied block as
// "<window> copy <dwData> from <sender> <bytes in hex>"), and a control
// window through which a test makes it send to the application.
#include <cstdio>
#include <cstring>
#include <string>

#include "vusk/winm/common/pluginprotocol.h"
#include "vusk/winm/ombrixmobile/testlibs/plugin_peer.h"
#include "wince_device.h"
#include "windows.h"

namespace {

// Set by main and replaced on a renew request; SendToApplication reads it when the test asks for
// the peer's own window in wParam.
HWND g_plugin_window = nullptr;

std::string Number(uintptr_t value) { return std::to_string(value); }
std::string Number(HWND window) { return Number(reinterpret_cast<uintptr_t>(window)); }

std::string Hex(const void* data, DWORD size) {
  static const char kDigits[] = "0123456789abcdef";
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  std::string out;
  for (DWORD i = 0; i < size; ++i) {
    // Two digits a byte, high half first: 0x1F becomes "1f". The bytes are read as unsigned so
    // that the shift stays within 0 to 15.
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

std::string MessageId(UINT message) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", message);
  return text;
}

LRESULT CALLBACK PluginWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COPYDATA) {
    const COPYDATASTRUCT* block = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    // With WM_COPYDATA the wParam is the sender's window. The block is written out at once, as its
    // memory is only valid during the message.
    WinceJournal(kPluginPeerJournal, Number(window) + " copy " + MessageId(static_cast<UINT>(block->dwData)) +
                                         " from " + Number(wparam) + " " + Hex(block->lpData, block->cbData));
    return kPluginReplyOk;
  }
  // System messages, such as those sent while the window is created, need the default handling and
  // stay out of the journal.
  if (message < WM_APP) return DefWindowProcW(window, message, wparam, lparam);
  WinceJournal(kPluginPeerJournal, Number(window) + " " + MessageId(message) + " " + Number(wparam) + " " +
                                       std::to_string(static_cast<intptr_t>(lparam)));
  // Any other answer would make the application's messenger look the window up and send the
  // message again.
  return kPluginReplyOk;
}

HWND CreatePluginWindow() {
  return CreateWindowExW(0, kPluginMessageWindowClassName, u"MessageWindow", 0, 0, 0, 0, 0, nullptr, nullptr,
                         nullptr, nullptr);
}

LRESULT SendToApplication(const COPYDATASTRUCT* block) {
  // The size is checked before the copy, so a block of another layout is refused with -1 and not
  // read.
  if (block->dwData != kPluginPeerSend || block->cbData != sizeof(PluginPeerSend)) return -1;
  PluginPeerSend send;
  std::memcpy(&send, block->lpData, sizeof send);
  HWND application = FindWindowW(kAppMessageWindowClassName, nullptr);
  if (application == nullptr) return -1;
  WPARAM wparam = send.own_window != 0 ? reinterpret_cast<WPARAM>(g_plugin_window) : static_cast<WPARAM>(send.wparam);
  // Waits for the application's reply, which becomes the answer to the test's own SendMessageW.
  // Messages the application sends back to this process in the meantime are still handled.
  return SendMessageW(application, send.message, wparam, static_cast<LPARAM>(send.lparam));
}

LRESULT CALLBACK ControlWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COPYDATA:
      return SendToApplication(reinterpret_cast<const COPYDATASTRUCT*>(lparam));
    case kPluginPeerRenewWindow:
      // The old window goes first, so a lookup by class name can't find it beside the new one.
      DestroyWindow(g_plugin_window);
      g_plugin_window = CreatePluginWindow();
      return reinterpret_cast<LRESULT>(g_plugin_window);
    case kPluginPeerQuit:
      // Only ends the loop in main, which then destroys both windows; the test sees the end by
      // waiting for the process.
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

int main() {
  WNDCLASSW plugin{};
  plugin.lpfnWndProc = &PluginWindowProc;
  plugin.lpszClassName = kPluginMessageWindowClassName;
  WNDCLASSW control{};
  control.lpfnWndProc = &ControlWindowProc;
  control.lpszClassName = kPluginPeerControlClassName;
  if (RegisterClassW(&plugin) == 0 || RegisterClassW(&control) == 0) return 1;
  g_plugin_window = CreatePluginWindow();
  HWND control_window = CreateWindowExW(WS_EX_NOACTIVATE, kPluginPeerControlClassName, u"PluginPeer", 0, 0, 0, 0, 0,
                                        nullptr, nullptr, nullptr, nullptr);
  // A nonzero exit leaves the test's search for the two windows without a result, so its peer
  // reports that it is not ok.
  if (g_plugin_window == nullptr || control_window == nullptr) return 1;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  // Reached on WM_QUIT and also when GetMessageW fails with -1, since the loop goes on only above
  // 0.
  DestroyWindow(g_plugin_window);
  DestroyWindow(control_window);
  return 0;
}
