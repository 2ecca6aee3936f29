// Test support for code behind the application's message window: a window
// whose procedure hands private messages to an allocator.
#pragma once

#include <doctest/doctest.h>

#include "common/base/winm/internal/message_pump_test_support.h"
#include "common/platform/winm/public/winmmessageallocator.h"
#include "windows.h"

inline WinmMessageAllocator*& TestAllocator() {
  static WinmMessageAllocator* allocator = nullptr;
  return allocator;
}

inline LRESULT CALLBACK TestMessageWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message >= WinmMessageAllocator::kFirstMessage && TestAllocator() != nullptr) {
    return TestAllocator()->Dispatch(window, message, wparam, lparam);
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Creates the message window on the calling thread and gives it to the
// allocator.
inline HWND CreateTestMessageWindow(WinmMessageAllocator* allocator) {
  static ATOM atom = [] {
    WNDCLASSW c{};
    c.lpfnWndProc = &TestMessageWindowProc;
    c.lpszClassName = u"TestMessageWindow";
    return RegisterClassW(&c);
  }();
  REQUIRE(atom != 0);
  TestAllocator() = allocator;
  HWND window = CreateWindowExW(0, u"TestMessageWindow", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  REQUIRE(window != nullptr);
  allocator->SetWindow(window);
  return window;
}
