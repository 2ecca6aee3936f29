// Test support for the screen tests: pixels of the device's screen, picture
// strings that tests build their reference images from, and a window class
// that paints itself in one colour.
#pragma once

#include <string>
#include <vector>

#include "wince/coredll/screen.h"
#include "windows.h"

// The screen's pixels (0x00RRGGBB) in a rect, row by row.
inline std::vector<uint32_t> ScreenPixels(const RECT& rect) {
  std::vector<uint32_t> out;
  std::shared_ptr<WinceScreenImage> screen = WinceScreen();
  if (screen == nullptr) return out;
  WinceSurface surface = screen->Surface();
  for (LONG y = rect.top; y < rect.bottom; ++y) {
    for (LONG x = rect.left; x < rect.right; ++x) out.push_back(surface.Get(x, y) & 0xFFFFFF);
  }
  return out;
}

// A reference image: each row a string, each letter a colour of the legend.
inline std::vector<uint32_t> Picture(const std::vector<std::string>& rows,
                                     const std::vector<std::pair<char, uint32_t>>& legend) {
  std::vector<uint32_t> out;
  for (const std::string& row : rows) {
    for (char c : row) {
      for (const auto& entry : legend) {
        if (entry.first == c) out.push_back(entry.second);
      }
    }
  }
  return out;
}

// Dispatches what the calling thread has to retrieve (WM_PAINT included)
// until nothing is left.
inline void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// Windows of the class "Painter" fill their client area with the colour in
// their GWL_USERDATA and count their paints in their first extra LONG.
inline LRESULT CALLBACK PainterProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_PAINT) return DefWindowProcW(window, message, wparam, lparam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongW(window, GWL_USERDATA)));
  FillRect(dc, &client, brush);
  DeleteObject(brush);
  EndPaint(window, &paint);
  SetWindowLongW(window, 0, GetWindowLongW(window, 0) + 1);
  return 0;
}

inline HWND CreatePainter(COLORREF colour, const RECT& rect, HWND parent = nullptr, DWORD style = WS_VISIBLE) {
  static ATOM atom = [] {
    WNDCLASSW c{};
    c.lpfnWndProc = &PainterProc;
    c.cbWndExtra = 4;
    c.lpszClassName = u"Painter";
    return RegisterClassW(&c);
  }();
  if (atom == 0) return nullptr;
  HWND window = CreateWindowExW(0, u"Painter", u"", style | (parent ? WS_CHILD : WS_POPUP), rect.left, rect.top,
                                rect.right - rect.left, rect.bottom - rect.top, parent, nullptr, nullptr, nullptr);
  if (window != nullptr) SetWindowLongW(window, GWL_USERDATA, static_cast<LONG>(colour));
  return window;
}

inline int PaintsOf(HWND window) { return GetWindowLongW(window, 0); }
