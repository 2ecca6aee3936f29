// PluginMessenger: the application's sender to the home-screen plug-in's
// message window, which it looks up again when the plug-in was reloaded.
#pragma once

#include "vusk/winm/common/pluginprotocol.h"
#include "windows.h"

class UiController;

// The box picture: width x height pixels of 4 bytes, top row first.
struct BoxImage {
  int width;
  int height;
  const uint8_t* pixels;
};

class PluginMessenger {
 public:
  explicit PluginMessenger(UiController* controller);
  PluginMessenger(const PluginMessenger&) = delete;
  PluginMessenger& operator=(const PluginMessenger&) = delete;
  virtual ~PluginMessenger();

  // Only with the terms accepted: the size, then the pixels.
  virtual void SendBoxImage(const BoxImage& image);
  virtual void MarkBoxImageStale();

  // The plug-in's reply; 0 when no plug-in window exists. A window that
  // does not answer kPluginReplyOk is looked up once more and sent to again.
  LRESULT Send(UINT message, WPARAM wparam, LPARAM lparam);

  // Takes window only when it is a plug-in message window; otherwise the
  // window is looked up on the next send.
  void SetPluginWindow(HWND window);
  HWND plugin_window() const { return plugin_window_; }
  void set_app_window(HWND window) { app_window_ = window; }
  HWND app_window() const { return app_window_; }

 private:
  UiController* controller_;  // not owned
  HWND plugin_window_ = nullptr;
  HWND app_window_ = nullptr;
};

// Whether window, of any process, is of the plug-in's message window class.
bool IsPluginMessageWindow(HWND window);
