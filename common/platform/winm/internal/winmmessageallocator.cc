// WinmMessageAllocator: slots of private message ids, their dispatch, and
// posting to the message window.
#include "common/platform/winm/public/winmmessageallocator.h"

#include "common/base/public/logging.h"
#include "common/concurrent/winm/public/winmlocks.h"

// Hands out private message ids, routes arriving messages to their handlers and posts ids to the
// message window. An id is kFirstMessage plus a slot index, and Allocate takes the lowest empty
// slot. Posts made while no window is set are held, once per id, until SetWindow supplies one.
// window_lock_ guards the window and the held posts, but not the slots.
MessageHandler::~MessageHandler() = default;

WinmMessageAllocator::WinmMessageAllocator() : window_lock_(NewMutex()) {}

WinmMessageAllocator::~WinmMessageAllocator() {
  for (MessageHandler* handler : slots_) KDEXPECT(handler == nullptr);
  delete window_lock_;
}

UINT WinmMessageAllocator::Allocate(MessageHandler* handler) {
  int index = 0;
  while (index < slots_.count() && slots_[index] != nullptr) ++index;
  if (index == slots_.count()) {
    slots_.Append(handler);
  } else {
    slots_[index] = handler;
  }
  return kFirstMessage + static_cast<UINT>(index);
}

void WinmMessageAllocator::Release(MessageHandler* handler) {
  for (int i = 0; i < slots_.count(); ++i) {
    // The scan goes on after a match because one handler may own several ids.
    if (slots_[i] != handler) continue;
    slots_[i] = nullptr;
    // A held post must not reach the next owner of the id.
    UINT message = kFirstMessage + static_cast<UINT>(i);
    window_lock_->Lock();
    for (UINT* m = held_.begin(); m != held_.end();) m = *m == message ? held_.Erase(m, 1) : m + 1;
    window_lock_->Unlock();
  }
}

LONG WinmMessageAllocator::Dispatch(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  KDASSERT(this->window() != nullptr, "WinmMessageAllocator::Dispatch before the window is set");
  if (message < kFirstMessage) return 0;
  UINT index = message - kFirstMessage;
  if (index >= static_cast<UINT>(slots_.count())) return 0;
  MessageHandler* handler = slots_[static_cast<int>(index)];
  if (handler == nullptr) return 0;
  return handler->HandleMessage(window, message, wparam, lparam);
}

void WinmMessageAllocator::SetWindow(HWND window) {
  GVector<UINT> held;
  window_lock_->Lock();
  window_ = window;
  if (window != nullptr) held.Swap(&held_);
  window_lock_->Unlock();
  // Posted after unlocking, since Post takes the same lock.
  for (UINT message : held) Post(message);
}

HWND WinmMessageAllocator::window() const {
  window_lock_->Lock();
  HWND window = window_;
  window_lock_->Unlock();
  return window;
}

bool WinmMessageAllocator::Post(UINT message) {
  window_lock_->Lock();
  HWND window = window_;
  if (window == nullptr) {
    bool held = false;
    for (UINT m : held_) held = held || m == message;
    if (!held) held_.Append(message);
  }
  window_lock_->Unlock();
  // A held post counts as success; false means that the platform refused it.
  return window == nullptr || PostMessageW(window, message, 0, 0) != FALSE;
}
