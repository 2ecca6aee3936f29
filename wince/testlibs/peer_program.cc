// A program that tests install on their devices to act as a second process:
// it records how it was started in the journal "peer" and, with "-window",
// shows windows whose handlers answer, copy, send back, wait and loop.
#include <string>

#include "wince_device.h"
#include "windows.h"

namespace {

constexpr UINT kDouble = WM_USER;          // answers wParam * 2
constexpr UINT kSendBack = WM_USER + 1;    // sends WM_USER (lParam) to the window wParam, answers that + 1000
constexpr UINT kHang = WM_USER + 2;        // never answers
constexpr UINT kModal = WM_USER + 3;       // runs a loop until kEndModal arrives, then answers 77
constexpr UINT kEndModal = WM_USER + 4;
constexpr UINT kRecord = WM_USER + 5;      // records "posted <wParam>"
// Puts the UI window at x = LOWORD(wParam), y = HIWORD(wParam), width and
// height LOWORD and HIWORD of lParam, shown; it paints itself green and
// records "painted <count>" after every paint.
constexpr UINT kShowPainted = WM_USER + 6;
constexpr UINT kRepaint = WM_USER + 7;     // the UI window paints again
// Puts a check box (id 5) at (0, 0) and a focused EDIT (id 6) at (0, 20) in
// the UI window, 40 x 20 each; their commands are recorded as
// "command <id> <code>", an EDIT's change with "text <its text>".
constexpr UINT kAddControls = WM_USER + 8;
HWND g_ui = nullptr;
int g_paints = 0;

std::string Utf8(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

std::string Hex(const unsigned char* data, DWORD size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (DWORD i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

LRESULT CALLBACK PeerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kDouble:
      return static_cast<LRESULT>(wparam * 2);
    case kSendBack:
      return SendMessageW(reinterpret_cast<HWND>(wparam), WM_USER, static_cast<WPARAM>(lparam), 0) + 1000;
    case kHang:
      WinceJournal("peer", "hanging");
      for (;;) Sleep(1000);
    case kRecord:
      WinceJournal("peer", "posted " + std::to_string(wparam));
      return 0;
    case kModal: {
      WinceJournal("peer", "modal");
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.message != kEndModal) DispatchMessageW(&msg);
      return 77;
    }
    case WM_COPYDATA: {
      const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      WinceJournal("peer", "copy " + std::to_string(copy->dwData) + " " +
                               Hex(static_cast<const unsigned char*>(copy->lpData), copy->cbData));
      return static_cast<LRESULT>(copy->cbData);
    }
    case WM_ACTIVATE:
      WinceJournal("peer", "activate " + std::to_string(reinterpret_cast<uintptr_t>(window)) + " " +
                               std::to_string(wparam) + " " + std::to_string(lparam));
      return 0;
    case kShowPainted:
      SetWindowPos(g_ui, HWND_TOP, LOWORD(wparam), HIWORD(wparam), LOWORD(lparam), HIWORD(lparam),
                   SWP_NOACTIVATE | SWP_SHOWWINDOW);
      return 0;
    case kRepaint:
      InvalidateRect(g_ui, nullptr, TRUE);
      return 0;
    case kAddControls: {
      CreateWindowExW(0, u"BUTTON", u"Box", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 0, 0, 40, 20, g_ui,
                      reinterpret_cast<HMENU>(5), nullptr, nullptr);
      HWND edit = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE, 0, 20, 40, 20, g_ui,
                                  reinterpret_cast<HMENU>(6), nullptr, nullptr);
      SetFocus(edit);
      return 0;
    }
    case WM_COMMAND: {
      WinceJournal("peer", "command " + std::to_string(LOWORD(wparam)) + " " + std::to_string(HIWORD(wparam)));
      if (HIWORD(wparam) == EN_CHANGE) {
        WCHAR text[64] = {};
        GetWindowTextW(reinterpret_cast<HWND>(lparam), text, 64);
        WinceJournal("peer", "text " + Utf8(text));
      }
      return 0;
    }
    case WM_PAINT: {
      if (window != g_ui) return DefWindowProcW(window, message, wparam, lparam);
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT client;
      GetClientRect(window, &client);
      HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
      FillRect(dc, &client, green);
      DeleteObject(green);
      EndPaint(window, &paint);
      WinceJournal("peer", "painted " + std::to_string(++g_paints));
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

int main() {
  std::u16string line = GetCommandLineW();
  WinceJournal("peer", "command " + Utf8(line));
  if (line.find(u"-window") == std::u16string::npos) return 0;
  WNDCLASSW c{};
  c.lpfnWndProc = &PeerProc;
  c.lpszClassName = u"PeerWindow";
  RegisterClassW(&c);
  c.lpszClassName = u"PeerUi";
  RegisterClassW(&c);
  HWND ui = CreateWindowExW(0, u"PeerUi", u"Peer UI", WS_POPUP, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
  g_ui = ui;
  HWND window = CreateWindowExW(WS_EX_NOACTIVATE, u"PeerWindow", u"Peer", 0, 0, 0, 0, 0, nullptr, nullptr,
                                nullptr, nullptr);
  WinceJournal("peer", "ready " + std::to_string(reinterpret_cast<uintptr_t>(window)) + " " +
                           std::to_string(reinterpret_cast<uintptr_t>(ui)));
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
