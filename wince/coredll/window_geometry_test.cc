// Windows on the screen: places and sizes, showing and hiding, the messages
// of SetWindowPos, focus and window texts.
#include <doctest/doctest.h>

#include "testing/test_device.h"
#include "wince/coredll/screen_test_support.h"
#include "wince/coredll/window_test_support.h"
#include "windows.h"

namespace {

bool SameRect(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

// Takes edges, not sizes: RECT{10, 20, 110, 70} makes a window 100 wide and 50 high at 10, 20.
// With a parent the window is a child and r is in the parent's client coordinates; without one it
// is a popup placed on the screen.
HWND CreateRecorderAt(const RECT& r, HWND parent, DWORD style) {
  CreateRecordingWindow();  // registers the class
  return CreateWindowExW(0, u"Recorder", u"", style | (parent ? WS_CHILD : WS_POPUP), r.left, r.top,
                         r.right - r.left, r.bottom - r.top, parent, nullptr, nullptr, nullptr);
}

}  // namespace

TEST_CASE("windows keep their places: children in their parent's coordinates") {
  TestDevice device;
  HWND top = CreateRecorderAt(RECT{10, 20, 110, 70}, nullptr, 0);
  HWND child = CreateRecorderAt(RECT{5, 6, 15, 26}, top, 0);
  REQUIRE(child != nullptr);
  RECT r;
  CHECK(GetWindowRect(top, &r));
  CHECK(SameRect(r, RECT{10, 20, 110, 70}));
  CHECK(GetWindowRect(child, &r));
  // The parent's origin is added to the child's: 10 + 5 and 20 + 6 give 15, 26, and the size of 10
  // by 20 gives the far corner 25, 46.
  CHECK(SameRect(r, RECT{15, 26, 25, 46}));
  CHECK(GetClientRect(child, &r));
  CHECK(SameRect(r, RECT{0, 0, 10, 20}));
  // A default top-level window covers the screen.
  HWND full = CreateWindowExW(0, u"Recorder", u"", 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                              nullptr, nullptr, nullptr, nullptr);
  CHECK(GetWindowRect(full, &r));
  CHECK(SameRect(r, RECT{0, 0, 240, 320}));
  // Clears the error, so that the check below cannot pass on a leftover value.
  SetLastError(0);
  CHECK_FALSE(GetWindowRect(reinterpret_cast<HWND>(0x7777770), &r));
  CHECK(GetLastError() == ERROR_INVALID_WINDOW_HANDLE);
  DestroyWindow(full);
  // Destroys the child as well.
  DestroyWindow(top);
}

TEST_CASE("IsWindowVisible is false under a hidden parent") {
  TestDevice device;
  HWND top = CreateRecorderAt(RECT{0, 0, 50, 50}, nullptr, 0);
  HWND child = CreateRecorderAt(RECT{0, 0, 10, 10}, top, WS_VISIBLE);
  CHECK_FALSE(IsWindowVisible(top));
  CHECK_FALSE(IsWindowVisible(child));
  // ShowWindow answers whether the window was visible before, so FALSE here does not mean failure.
  CHECK_FALSE(ShowWindow(top, SW_SHOW));
  CHECK(IsWindowVisible(top));
  CHECK(IsWindowVisible(child));
  CHECK(ShowWindow(top, SW_SHOWNORMAL));
  CHECK(ShowWindow(child, SW_HIDE));
  CHECK_FALSE(IsWindowVisible(child));
  // No valid show command. The window is shown at this point, so FALSE cannot be its former state,
  // and the last error tells why.
  CHECK_FALSE(ShowWindow(top, 77));
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
  DestroyWindow(top);
}

TEST_CASE("SetWindowPos moves and sizes as its flags say and tells the window") {
  TestDevice device;
  HWND window = CreateRecorderAt(RECT{0, 0, 50, 50}, nullptr, WS_VISIBLE);
  {
    std::lock_guard<std::mutex> lock(RecordedMutex());
    RecordedMessages().clear();
  }
  struct Case {
    const char* name;
    int x, y, width, height;
    UINT flags;
    RECT expected;
    bool resized;
  };
  // The rows build on each other, each starting from the rect the one before left. "size only"
  // ignores 99, 99 and keeps 5, 6, ending at 5 + 10, 6 + 20; "move only" then keeps that 10 by 20
  // size. Reordering the rows changes the expected rects.
  const Case cases[] = {
      {"move and size", 5, 6, 30, 40, SWP_NOZORDER | SWP_NOACTIVATE, RECT{5, 6, 35, 46}, true},
      {"size only", 99, 99, 10, 20, SWP_NOMOVE | SWP_NOZORDER, RECT{5, 6, 15, 26}, true},
      {"move only", 1, 2, 99, 99, SWP_NOSIZE | SWP_NOZORDER, RECT{1, 2, 11, 22}, false},
      {"restack only", 7, 7, 7, 7, SWP_NOSIZE | SWP_NOMOVE, RECT{1, 2, 11, 22}, false},
      {"collapsed", 0, 0, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE, RECT{0, 0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    {
      // The lock ends with this block, so it is not held while SetWindowPos calls the window
      // procedure.
      std::lock_guard<std::mutex> lock(RecordedMutex());
      RecordedMessages().clear();
    }
    // HWND_TOPMOST counts only in the "restack only" row; the others carry SWP_NOZORDER.
    REQUIRE(SetWindowPos(window, HWND_TOPMOST, c.x, c.y, c.width, c.height, c.flags));
    RECT r;
    GetWindowRect(window, &r);
    CHECK(SameRect(r, c.expected));
    // Comparing whole vectors checks the order too: WM_SIZE comes after WM_WINDOWPOSCHANGED, and
    // only when the size changes.
    std::vector<UINT> expected{WM_WINDOWPOSCHANGED};
    if (c.resized) expected.push_back(WM_SIZE);
    CHECK(MessagesOf(window) == expected);
    if (c.resized) {
      std::lock_guard<std::mutex> lock(RecordedMutex());
      // WM_SIZE packs the width in the low word and the height in the high word: the first row's
      // 30 by 40 is 0x0028001E.
      CHECK(RecordedMessages().back().lparam == MAKELPARAM(c.expected.right - c.expected.left,
                                                           c.expected.bottom - c.expected.top));
    }
  }
  // Without SWP_NOZORDER the insert-after argument counts, and here it is a real window instead of
  // an HWND_ constant.
  CHECK_FALSE(SetWindowPos(window, window, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE));
  CHECK(GetLastError() == ERROR_NOT_SUPPORTED);
  CHECK_FALSE(SetWindowPos(reinterpret_cast<HWND>(0x7777770), nullptr, 0, 0, 0, 0, SWP_NOZORDER));
  CHECK(GetLastError() == ERROR_INVALID_WINDOW_HANDLE);
  DestroyWindow(window);
}

namespace {

// Flags of the latest WM_WINDOWPOSCHANGED, whether for hiding or showing; a global because a
// window procedure has no other context here.
UINT g_hidden_flags = 0;

LRESULT CALLBACK PositionProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_WINDOWPOSCHANGED) g_hidden_flags = reinterpret_cast<const WINDOWPOS*>(lparam)->flags;
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

TEST_CASE("hiding a window says SWP_HIDEWINDOW in WM_WINDOWPOSCHANGED") {
  TestDevice device;
  WNDCLASSW c{};
  c.lpfnWndProc = &PositionProc;
  c.lpszClassName = u"Positioned";
  RegisterClassW(&c);
  HWND window = CreateWindowExW(0, u"Positioned", u"", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  CHECK(ShowWindow(window, SW_HIDE));
  CHECK((g_hidden_flags & SWP_HIDEWINDOW) != 0);
  CHECK_FALSE(ShowWindow(window, SW_HIDE));  // no change, no message
  g_hidden_flags = 0;
  // The zeros are ignored because of SWP_NOMOVE and SWP_NOSIZE. Unlike ShowWindow, the result
  // reports success, not the former visibility.
  CHECK(SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW));
  CHECK((g_hidden_flags & SWP_SHOWWINDOW) != 0);
  CHECK(IsWindowVisible(window));
  DestroyWindow(window);
  // Must follow DestroyWindow, since a class with a live window cannot be unregistered.
  UnregisterClassW(u"Positioned", nullptr);
}

TEST_CASE("SetFocus tells the old window first and answers it") {
  TestDevice device;
  HWND top = CreateRecorderAt(RECT{0, 0, 50, 50}, nullptr, WS_VISIBLE);
  HWND a = CreateRecorderAt(RECT{0, 0, 10, 10}, top, WS_VISIBLE);
  HWND b = CreateRecorderAt(RECT{10, 0, 20, 10}, top, WS_VISIBLE);
  {
    std::lock_guard<std::mutex> lock(RecordedMutex());
    RecordedMessages().clear();
  }
  CHECK(SetFocus(a) == nullptr);
  CHECK(GetFocus() == a);
  CHECK(SetFocus(b) == a);
  // Focusing the focused window answers that window and sends nothing, hence the single
  // WM_SETFOCUS for b below.
  CHECK(SetFocus(b) == b);
  CHECK(MessagesOf(a) == std::vector<UINT>{WM_SETFOCUS, WM_KILLFOCUS});
  CHECK(MessagesOf(b) == std::vector<UINT>{WM_SETFOCUS});
  {
    std::lock_guard<std::mutex> lock(RecordedMutex());
    const RecordedMessage& last = RecordedMessages().back();
    // WM_SETFOCUS carries the window losing the focus, while a's WM_KILLFOCUS would carry b.
    // Finding a in the last record proves that the old window was told first.
    CHECK(last.wparam == reinterpret_cast<WPARAM>(a));
  }
  DestroyWindow(b);
  // The focus passes neither back to a nor to the parent.
  CHECK(GetFocus() == nullptr);
  CHECK(SetFocus(reinterpret_cast<HWND>(0x7777770)) == nullptr);
  CHECK(GetLastError() == ERROR_INVALID_WINDOW_HANDLE);
  DestroyWindow(top);
}

TEST_CASE("window texts: set, read back whole or cut, and found by title") {
  TestDevice device;
  HWND window = CreateRecorderAt(RECT{0, 0, 10, 10}, nullptr, 0);
  CHECK(GetWindowTextLengthW(window) == 0);
  CHECK(SetWindowTextW(window, u"Search"));
  CHECK(GetWindowTextLengthW(window) == 6);
  WCHAR buffer[8];
  CHECK(GetWindowTextW(window, buffer, 8) == 6);
  CHECK(std::u16string(buffer) == u"Search");
  // The count includes the terminator, so 4 leaves room for three characters.
  CHECK(GetWindowTextW(window, buffer, 4) == 3);
  CHECK(std::u16string(buffer) == u"Sea");
  CHECK(FindWindowW(nullptr, u"Search") == window);
  // No room even for the terminator: this 0 is an error, unlike the 0 for an empty text above.
  CHECK(GetWindowTextW(window, buffer, 0) == 0);
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
  CHECK(GetWindowTextLengthW(reinterpret_cast<HWND>(0x7777770)) == 0);
  CHECK(GetLastError() == ERROR_INVALID_WINDOW_HANDLE);
  DestroyWindow(window);
}

TEST_CASE("places far off the screen are kept within bounds and draw nothing") {
  TestDevice device;
  HWND top = CreatePainter(RGB(255, 0, 0), RECT{0, 0, 10, 10});
  HWND child = CreatePainter(RGB(0, 0, 255), RECT{0, 0, 5, 5}, top);
  // Position plus size would overflow a 32-bit LONG. The checks below expect left at 2^24 and
  // right at 2^25, so the width is held to 2^24 too.
  CHECK(SetWindowPos(top, nullptr, 0x7FFFFFF0, 0x7FFFFFF0, 0x7FFFFFFF, 0x7FFFFFFF, SWP_NOZORDER));
  CHECK(SetWindowPos(child, nullptr, 0x7FFFFFF0, -0x7FFFFFF0, 0x7FFFFFFF, 0x7FFFFFFF, SWP_NOZORDER));
  RECT r;
  CHECK(GetWindowRect(top, &r));
  CHECK(r.left == 1 << 24);
  CHECK(r.right == 1 << 25);
  // Runs the pending paints, so that the pixel check also covers what the painters draw
  // themselves.
  PumpMessages();
  HDC dc = GetDC(child);
  RECT all{-100, -100, 100, 100};
  CHECK(FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))) == 1);
  // Its width, 2^32 - 1, does not fit a signed 32-bit integer.
  RECT huge{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  CHECK(DrawTextW(dc, u"x", 1, &huge, 0) == 0);
  ReleaseDC(child, dc);
  // Red, blue or white in any of the 76,800 pixels would fail this.
  CHECK(ScreenPixels(RECT{0, 0, 240, 320}) == std::vector<uint32_t>(240 * 320, 0));
  DestroyWindow(top);
}
