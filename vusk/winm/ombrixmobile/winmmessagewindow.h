// WinmMessageWindow: the application's hidden receiver of the plug-in's
// messages (and of the installer's and a second instance's). Messages it
// does not know go to the message allocator.
#pragma once

#include "common/platform/winm/public/winmmaineventhandler.h"
#include "common/platform/winm/public/winmmessageallocator.h"
#include "windows.h"

class PluginMessenger;
class UiController;

// What the message window asks of the launch bar.
class LaunchBarMessages {
 public:
  // A tap at (x, y) relative to the box.
  virtual void OnBoxTap(int x, int y) = 0;
  // Draws the box again and sends the plug-in the new picture.
  virtual void RedrawBox() = 0;
  virtual ~LaunchBarMessages();
};

class WinmMessageWindow : public WindowHandler {
 public:
  // launch_bar may be null. Creates the window at the bottom of the
  // z-order and gives its handle to the messenger.
  WinmMessageWindow(HINSTANCE instance, WinmMainEventHandler* router, UiController* controller,
                    PluginMessenger* messenger, LaunchBarMessages* launch_bar);
  WinmMessageWindow(const WinmMessageWindow&) = delete;
  WinmMessageWindow& operator=(const WinmMessageWindow&) = delete;
  ~WinmMessageWindow() override;

  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

  void set_allocator(WinmMessageAllocator* allocator) { allocator_ = allocator; }
  WinmMessageAllocator* allocator() const { return allocator_; }
  HWND window() const { return window_; }

 private:
  LRESULT HandleCopyData(WPARAM sender, const COPYDATASTRUCT* block);

  WinmMainEventHandler* router_;
  UiController* controller_;
  PluginMessenger* messenger_;
  LaunchBarMessages* launch_bar_;
  HWND window_ = nullptr;
  WinmMessageAllocator* allocator_ = nullptr;  // not owned
};

// The box rectangle of a kAppMsgSetBounds; false when the height is 0.
// Left and top are signed, so that a box partly above or left of the
// screen stays there.
bool BoundsFromMessage(WPARAM wparam, LPARAM lparam, RECT* box);
