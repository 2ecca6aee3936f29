// Test support of the widget layer: a shown form in the foreground that keeps
// the WM_COMMAND messages of its controls, and the program's message loop.
#pragma once

#include <doctest/doctest.h>

#include <string>
#include <utility>
#include <vector>

#include "windows.h"

class WidgetForm {
 public:
  WidgetForm() {
    WNDCLASSW c{};
    c.lpfnWndProc = &Procedure;
    c.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    c.lpszClassName = u"WidgetForm";
    RegisterClassW(&c);
    window_ = CreateWindowExW(0, u"WidgetForm", u"Form", WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                              GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, nullptr, nullptr);
    REQUIRE(window_ != nullptr);
    SetForegroundWindow(window_);
    Commands().clear();
  }
  ~WidgetForm() {
    DestroyWindow(window_);
    UnregisterClassW(u"WidgetForm", nullptr);
  }
  WidgetForm(const WidgetForm&) = delete;
  WidgetForm& operator=(const WidgetForm&) = delete;

  HWND window() const { return window_; }

  // The WM_COMMAND messages {wParam, lParam} since the last call.
  static std::vector<std::pair<WPARAM, LPARAM>> TakeCommands() {
    std::vector<std::pair<WPARAM, LPARAM>> out;
    out.swap(Commands());
    return out;
  }

 private:
  static std::vector<std::pair<WPARAM, LPARAM>>& Commands() {
    static std::vector<std::pair<WPARAM, LPARAM>> commands;
    return commands;
  }
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COMMAND) {
      Commands().emplace_back(wparam, lparam);
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  HWND window_ = nullptr;
};

// Dispatches with translation until the queue is empty, as a program's loop.
inline void RunWidgetLoop() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

inline std::u16string WindowTextOf(HWND window) {
  WCHAR buffer[256] = {};
  GetWindowTextW(window, buffer, 256);
  return buffer;
}

inline RECT WindowRectOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

inline bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
