// Private window messages of the application's message window: ids from
// 0x8100 upward handed out to handlers, dispatched on the UI thread, and
// posted from any thread.
#pragma once

#include "common/base/public/gvector.h"
#include "windows.h"

class Mutex;

// The receiver of one private window message.
class MessageHandler {
 public:
  virtual ~MessageHandler();
  virtual LONG HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) = 0;
};

class WinmMessageAllocator {
 public:
  static constexpr UINT kFirstMessage = 0x8100;

  WinmMessageAllocator();
  WinmMessageAllocator(const WinmMessageAllocator&) = delete;
  WinmMessageAllocator& operator=(const WinmMessageAllocator&) = delete;
  // Every id still taken is reported (not fatal).
  ~WinmMessageAllocator();

  // UI thread. The id of the first empty slot, or of a new one at the end:
  // released ids are reused, lowest first.
  UINT Allocate(MessageHandler* handler);
  // UI thread. Empties every slot that holds handler, and drops its held
  // posts; its owner calls this before the handler goes away.
  void Release(MessageHandler* handler);
  // UI thread; fatal before the window is set. The handler's answer; 0 for
  // ids below the range, past the slots, or of an empty slot.
  LONG Dispatch(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  // UI thread, as soon as the message window exists. Posts that were held
  // back for want of a window go out now.
  void SetWindow(HWND window);
  HWND window() const;
  // Any thread. Posts message (wParam and lParam 0) to the message window;
  // before the window exists the post is held back for SetWindow. False
  // when the platform refused the post.
  bool Post(UINT message);

 private:
  GVector<MessageHandler*> slots_;
  Mutex* window_lock_;  // guards window_ and held_
  HWND window_ = nullptr;
  GVector<UINT> held_;
};
