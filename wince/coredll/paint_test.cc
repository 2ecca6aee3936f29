// The paint cycle and windows drawing onto the screen: WM_PAINT after
// invalidation, the update area as the paint's clip, erasing, children and
// windows above clipped out, and two processes' windows overlapping.
#include <doctest/doctest.h>

#include "testing/test_device.h"
#include "wince/coredll/peer_test_support.h"
#include "wince/coredll/screen_test_support.h"
#include "windows.h"

namespace {

// Compares the emulated screen with small pictures in which each character stands for one pixel,
// coloured through a legend. The windows paint only while their thread handles messages, so
// PumpMessages must follow a change before ScreenPixels or PaintsOf is read. Windows of another
// process paint in their own time, so those cases wait for a "painted" entry in the peer's journal
// instead. Rectangles leave out their right and bottom edges, so {2,2,8,7} is 6 pixels wide and 5
// high.
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kGreen = 0x00C800;

// Fills the screen black.
void ClearScreen() {
  // A null window gives the DC of the whole screen, so the fill also covers what windows have
  // drawn.
  HDC dc = GetDC(nullptr);
  RECT all{0, 0, 240, 320};
  HBRUSH black = CreateSolidBrush(0);
  FillRect(dc, &all, black);
  DeleteObject(black);
  ReleaseDC(nullptr, dc);
}

}  // namespace

TEST_CASE("a shown window gets one WM_PAINT after InvalidateRect, a hidden one none") {
  TestDevice device;
  HWND window = CreatePainter(RGB(1, 1, 1), RECT{0, 0, 4, 4}, nullptr, 0);
  REQUIRE(window != nullptr);
  PumpMessages();
  CHECK(PaintsOf(window) == 0);
  // Succeeds on a hidden window too: the area is kept, but no WM_PAINT comes from it until the
  // window is shown.
  CHECK(InvalidateRect(window, nullptr, TRUE));
  PumpMessages();
  CHECK(PaintsOf(window) == 0);  // hidden
  ShowWindow(window, SW_SHOW);
  PumpMessages();
  // The earlier invalidation and the showing together make a single paint.
  CHECK(PaintsOf(window) == 1);
  // The second call adds no new area, so both end in one paint and the count goes from 1 to 2.
  CHECK(InvalidateRect(window, nullptr, FALSE));
  CHECK(InvalidateRect(window, nullptr, FALSE));
  PumpMessages();
  CHECK(PaintsOf(window) == 2);
  // Posted messages come first.
  InvalidateRect(window, nullptr, FALSE);
  PostMessageW(window, WM_USER, 0, 0);
  MSG msg;
  REQUIRE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  CHECK(msg.message == WM_USER);
  REQUIRE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  // Removing this message does not empty the update area; only BeginPaint does, which is why the
  // next peek finds WM_PAINT again.
  CHECK(msg.message == WM_PAINT);
  CHECK(msg.hwnd == window);
  // A paint that is not ended comes again.
  REQUIRE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  CHECK(msg.message == WM_PAINT);
  // Runs the painter's window procedure, which takes the update area, so nothing is left to peek
  // and the count reaches 3.
  DispatchMessageW(&msg);
  CHECK_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  CHECK(PaintsOf(window) == 3);
  // An empty window has nothing to paint.
  CHECK(SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOMOVE));
  InvalidateRect(window, nullptr, FALSE);
  CHECK_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  CHECK_FALSE(InvalidateRect(reinterpret_cast<HWND>(0x7777770), nullptr, FALSE));
  CHECK(GetLastError() == ERROR_INVALID_WINDOW_HANDLE);
  DestroyWindow(window);
}

TEST_CASE("a window draws at its place, clipped to itself and without its children") {
  TestDevice device;
  HWND top = CreatePainter(RGB(255, 0, 0), RECT{2, 2, 8, 7});
  // A child's place counts from its parent: (1, 1) inside a parent at (2, 2) is (3, 3) on the
  // screen, where the two by two blue block shows up below.
  HWND child = CreatePainter(RGB(0, 0, 255), RECT{1, 1, 3, 3}, top, 0);
  REQUIRE(child != nullptr);
  PumpMessages();
  CHECK(PaintsOf(top) == 1);
  CHECK(PaintsOf(child) == 0);
  const std::vector<std::pair<char, uint32_t>> legend{{'.', 0}, {'R', kRed}, {'B', kBlue}};
  CHECK(ScreenPixels(RECT{0, 0, 10, 8}) == Picture({"..........",
                                                    "..........",
                                                    "..RRRRRR..",
                                                    "..RRRRRR..",
                                                    "..RRRRRR..",
                                                    "..RRRRRR..",
                                                    "..RRRRRR..",
                                                    ".........."},
                                                   legend));
  ShowWindow(child, SW_SHOW);
  PumpMessages();
  CHECK(PaintsOf(child) == 1);
  // The parent paints again, and its children stay on top of it.
  InvalidateRect(top, nullptr, TRUE);
  PumpMessages();
  CHECK(PaintsOf(top) == 2);
  CHECK(ScreenPixels(RECT{0, 0, 10, 8}) == Picture({"..........",
                                                    "..........",
                                                    "..RRRRRR..",
                                                    "..RBBRRR..",
                                                    "..RBBRRR..",
                                                    "..RRRRRR..",
                                                    "..RRRRRR..",
                                                    ".........."},
                                                   legend));
  // A window's DC reaches only what shows of it.
  HDC dc = GetDC(top);
  HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
  // Reaches far past the window on all sides, so only the DC's clip can keep the fill off the
  // screen around it and off the child.
  RECT everything{-100, -100, 100, 100};
  CHECK(FillRect(dc, &everything, green) == 1);
  ReleaseDC(top, dc);
  CHECK(ScreenPixels(RECT{0, 0, 10, 8}) == Picture({"..........",
                                                    "..........",
                                                    "..GGGGGG..",
                                                    "..GBBGGG..",
                                                    "..GBBGGG..",
                                                    "..GGGGGG..",
                                                    "..GGGGGG..",
                                                    ".........."},
                                                   {{'.', 0}, {'G', kGreen}, {'B', kBlue}}));
  DeleteObject(green);
  // Destroys the child along with its parent.
  DestroyWindow(top);
}

TEST_CASE("the paint's DC reaches only the invalidated part") {
  TestDevice device;
  HWND window = CreatePainter(RGB(255, 0, 0), RECT{0, 0, 4, 4});
  // The first paint must be done before the part is invalidated, or the whole window would still
  // be in the update area.
  PumpMessages();
  // Black shows which pixels the next paint leaves alone.
  ClearScreen();
  // Covers columns 1 and 2 of row 1, hence the two red pixels in the expected picture.
  RECT part{1, 1, 3, 2};
  InvalidateRect(window, &part, FALSE);
  PumpMessages();
  CHECK(ScreenPixels(RECT{0, 0, 4, 4}) == Picture({"....", ".RR.", "....", "...."}, {{'.', 0}, {'R', kRed}}));
  DestroyWindow(window);
}

TEST_CASE("erasing fills with the class's background brush before the paint") {
  TestDevice device;
  WNDCLASSW c{};
  // The default procedure draws nothing of its own, so the blue can only come from erasing with
  // the class's brush.
  c.lpfnWndProc = &DefWindowProcW;
  c.hbrBackground = CreateSolidBrush(RGB(0, 0, 255));
  c.lpszClassName = u"Erased";
  REQUIRE(RegisterClassW(&c));
  HWND window = CreateWindowExW(0, u"Erased", u"", WS_VISIBLE, 3, 3, 2, 2, nullptr, nullptr, nullptr, nullptr);
  PumpMessages();
  CHECK(ScreenPixels(RECT{2, 2, 6, 6}) == Picture({"....", ".BB.", ".BB.", "...."}, {{'.', 0}, {'B', kBlue}}));
  DestroyWindow(window);
  UnregisterClassW(u"Erased", nullptr);
  // The brush is deleted last, since the class refers to it until it is unregistered.
  DeleteObject(c.hbrBackground);
}

TEST_CASE("of two overlapping windows the lower one's repaint leaves the upper one intact") {
  TestDevice device;
  HWND lower = CreatePainter(RGB(255, 0, 0), RECT{0, 0, 4, 4});
  HWND upper = CreatePainter(RGB(0, 0, 255), RECT{2, 2, 6, 6});
  PumpMessages();
  const std::vector<std::pair<char, uint32_t>> legend{{'.', 0}, {'R', kRed}, {'B', kBlue}};
  // The window created later lies above, so the shared corner from (2, 2) to (4, 4) is blue.
  const std::vector<uint32_t> blue_above = Picture({"RRRR..", "RRRR..", "RRBBBB", "RRBBBB", "..BBBB", "..BBBB"},
                                                   legend);
  CHECK(ScreenPixels(RECT{0, 0, 6, 6}) == blue_above);
  // The whole lower window is invalidated, shared corner included, so only clipping against the
  // upper window keeps the picture unchanged.
  InvalidateRect(lower, nullptr, TRUE);
  PumpMessages();
  CHECK(PaintsOf(lower) == 2);
  CHECK(ScreenPixels(RECT{0, 0, 6, 6}) == blue_above);
  // Brought forward, the lower window paints over the other.
  CHECK(SetWindowPos(lower, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
  PumpMessages();
  CHECK(ScreenPixels(RECT{0, 0, 6, 6}) ==
        Picture({"RRRR..", "RRRR..", "RRRRBB", "RRRRBB", "..BBBB", "..BBBB"}, legend));
  // Moved away, what it uncovered is painted again.
  CHECK(SetWindowPos(lower, nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
  PumpMessages();
  CHECK(ScreenPixels(RECT{2, 2, 6, 6}) == Picture({"BBBB", "BBBB", "BBBB", "BBBB"}, legend));
  DestroyWindow(upper);
  DestroyWindow(lower);
}

TEST_CASE("a window of another process above keeps its pixels when a lower one repaints") {
  TestDevice device;
  // Must come before the Peer is made.
  InstallPeer(device);
  HWND lower = CreatePainter(RGB(255, 0, 0), RECT{0, 0, 4, 4});
  PumpMessages();
  Peer peer;
  REQUIRE(peer.ok());
  // The peer's window goes to (2, 2), 4 x 4, above this process's window.
  PostMessageW(peer.window(), kPeerShowPainted, MAKELONG(2, 2), MAKELONG(4, 4));
  REQUIRE(WaitUntilInHostTime([] { return PeerJournalHas("painted 1"); }));
  const std::vector<std::pair<char, uint32_t>> legend{{'.', 0}, {'R', kRed}, {'G', kGreen}};
  const std::vector<uint32_t> green_above = Picture({"RRRR..", "RRRR..", "RRGGGG", "RRGGGG", "..GGGG", "..GGGG"},
                                                    legend);
  CHECK(ScreenPixels(RECT{0, 0, 6, 6}) == green_above);
  InvalidateRect(lower, nullptr, TRUE);
  PumpMessages();
  // The count proves that the lower window did repaint, so the unchanged picture is not just a
  // paint that never came.
  CHECK(PaintsOf(lower) == 2);
  CHECK(ScreenPixels(RECT{0, 0, 6, 6}) == green_above);
  // This window brought forward paints over the peer's; the peer's repaint
  // then stays below it.
  CHECK(SetForegroundWindow(lower));
  PumpMessages();
  PostMessageW(peer.window(), kPeerRepaint, 0, 0);
  // Waits until the peer has finished its second paint; comparing sooner could pass before it had
  // drawn at all.
  REQUIRE(WaitUntilInHostTime([] { return PeerJournalHas("painted 2"); }));
  CHECK(ScreenPixels(RECT{0, 0, 6, 6}) ==
        Picture({"RRRR..", "RRRR..", "RRRRGG", "RRRRGG", "..GGGG", "..GGGG"}, legend));
  // A process that ends covers nothing any more.
  CHECK(SetWindowPos(lower, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
  peer.Kill();
  // The process handle is signalled once the peer has ended, and the limit of 10 seconds keeps a
  // stuck peer from hanging the test.
  REQUIRE(WaitForSingleObject(peer.process(), 10000) == WAIT_OBJECT_0);
  RECT gone;
  CHECK_FALSE(GetWindowRect(peer.ui(), &gone));
  CHECK_FALSE(IsWindowVisible(peer.ui()));
  InvalidateRect(lower, nullptr, TRUE);
  PumpMessages();
  // The corner that the peer covered is red now, so its window no longer clips this one.
  CHECK(ScreenPixels(RECT{0, 0, 4, 4}) == Picture({"RRRR", "RRRR", "RRRR", "RRRR"}, legend));
  DestroyWindow(lower);
}

TEST_CASE("what a window hides or destroys, another process's window below paints again") {
  TestDevice device;
  InstallPeer(device);
  Peer peer;
  REQUIRE(peer.ok());
  PostMessageW(peer.window(), kPeerShowPainted, MAKELONG(0, 0), MAKELONG(6, 6));
  REQUIRE(WaitUntilInHostTime([] { return PeerJournalHas("painted 1"); }));
  // Covers the middle of the peer's window, columns and rows 2 and 3.
  HWND upper = CreatePainter(RGB(255, 0, 0), RECT{2, 2, 4, 4});
  PumpMessages();
  const std::vector<std::pair<char, uint32_t>> legend{{'R', kRed}, {'G', kGreen}};
  CHECK(ScreenPixels(RECT{0, 0, 6, 6}) ==
        Picture({"GGGGGG", "GGGGGG", "GGRRGG", "GGRRGG", "GGGGGG", "GGGGGG"}, legend));
  ShowWindow(upper, SW_HIDE);
  // The peer invalidates nothing itself here: its second paint comes from this process hiding the
  // window above it.
  REQUIRE(WaitUntilInHostTime([] { return PeerJournalHas("painted 2"); }));
  // All 36 pixels of the 6 by 6 window are green, so the uncovered middle was filled again.
  CHECK(ScreenPixels(RECT{0, 0, 6, 6}) == std::vector<uint32_t>(36, kGreen));
  ShowWindow(upper, SW_SHOW);
  PumpMessages();
  CHECK(ScreenPixels(RECT{2, 2, 4, 4}) == std::vector<uint32_t>(4, kRed));
  DestroyWindow(upper);
  // Destroying a shown window uncovers the peer just as hiding did, which makes the third paint.
  REQUIRE(WaitUntilInHostTime([] { return PeerJournalHas("painted 3"); }));
  CHECK(ScreenPixels(RECT{0, 0, 6, 6}) == std::vector<uint32_t>(36, kGreen));
}

TEST_CASE("overlapping children: the later one is above until the other is brought to the top") {
  TestDevice device;
  HWND top = CreatePainter(RGB(0, 0, 0), RECT{0, 0, 6, 3});
  HWND first = CreatePainter(RGB(255, 0, 0), RECT{0, 0, 4, 3}, top);
  HWND second = CreatePainter(RGB(0, 0, 255), RECT{2, 0, 6, 3}, top);
  PumpMessages();
  const std::vector<std::pair<char, uint32_t>> legend{{'R', kRed}, {'B', kBlue}};
  // The children share columns 2 and 3, and the later one has them until the other is brought to
  // the top.
  CHECK(ScreenPixels(RECT{0, 0, 6, 1}) == Picture({"RRBBBB"}, legend));
  CHECK(BringWindowToTop(first));
  PumpMessages();
  CHECK(ScreenPixels(RECT{0, 0, 6, 1}) == Picture({"RRRRBB"}, legend));
  // Raising a child changes its place among its siblings but does not make it the foreground
  // window.
  CHECK(GetForegroundWindow() != first);
  DestroyWindow(second);
  DestroyWindow(top);
}
