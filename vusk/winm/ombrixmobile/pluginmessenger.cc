/*
 * Delivers the application's messages to a window in another process that may go away and come
 * back at any time. Send keeps the last handle and takes any answer but kPluginReplyOk as a sign
 * that it is stale; the picture and the stale mark both go through it and so recover the same way.
 * SetPluginWindow fills the same handle from outside, after checking its class.
 */
#include "vusk/winm/ombrixmobile/pluginmessenger.h"

#include <vector>

#include "common/base/public/logging.h"
#include "vusk/winm/ombrixmobile/ombrixmobileapplication.h"

bool IsPluginMessageWindow(HWND window) {
  if (window == nullptr) return false;
  constexpr int kUnits = sizeof(kPluginMessageWindowClassName) / sizeof(char16_t);
  // One unit more than the name, so that a longer name does not match.
  WCHAR name[kUnits + 1] = {};
  int length = GetClassNameW(window, name, kUnits + 1);
  if (length != kUnits - 1) return false;
  for (int i = 0; i < length; ++i) {
    if (name[i] != kPluginMessageWindowClassName[i]) return false;
  }
  return true;
}

PluginMessenger::PluginMessenger(UiController* controller) : controller_(controller) {}

PluginMessenger::~PluginMessenger() = default;

void PluginMessenger::SetPluginWindow(HWND window) {
  plugin_window_ = IsPluginMessageWindow(window) ? window : nullptr;
}

LRESULT PluginMessenger::Send(UINT message, WPARAM wparam, LPARAM lparam) {
  if (plugin_window_ == nullptr) plugin_window_ = FindWindowW(kPluginMessageWindowClassName, nullptr);
  if (plugin_window_ == nullptr) return 0;
  // A live window that answers something else than kPluginReplyOk gets the message twice, because
  // the lookup may find the same window again.
  LRESULT reply = SendMessageW(plugin_window_, message, wparam, lparam);
  if (reply == kPluginReplyOk) return reply;
  // The plug-in may have been reloaded with a new window.
  plugin_window_ = FindWindowW(kPluginMessageWindowClassName, nullptr);
  // The handle stays null here, so the next Send begins with a fresh lookup.
  if (plugin_window_ == nullptr) return 0;
  reply = SendMessageW(plugin_window_, message, wparam, lparam);
  KDEXPECT(reply == kPluginReplyOk);
  return reply;
}

void PluginMessenger::SendBoxImage(const BoxImage& image) {
  if (!OmbrixMobileApplication::IsTermsAccepted()) return;
  if (image.width <= 0 || image.height <= 0 || image.pixels == nullptr) return;
  Send(kPluginMsgImageSize, static_cast<WPARAM>(image.width), static_cast<LPARAM>(image.height));
  size_t size = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4;
  // The copy the plug-in receives; the picture may change while it is sent.
  std::vector<uint8_t> pixels(image.pixels, image.pixels + size);
  COPYDATASTRUCT block{kPluginMsgImageData, static_cast<DWORD>(size), pixels.data()};
  Send(WM_COPYDATA, reinterpret_cast<WPARAM>(app_window_), reinterpret_cast<LPARAM>(&block));
}

void PluginMessenger::MarkBoxImageStale() { Send(kPluginMsgImageStale, 0, 0); }
