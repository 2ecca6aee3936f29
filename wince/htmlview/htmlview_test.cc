// The HTML display control: the source it keeps, and its plain painting.
#include "htmlview.h"

#include <doctest/doctest.h>

#include <algorithm>

#include "testing/test_device.h"
#include "wince/coredll/screen_test_support.h"
#include "windows.h"

namespace {

// The caller must destroy the window it gets. A REQUIRE that fails here ends the calling test
// case, so the window returned is never null.
HWND ShownDisplay(int width, int height) {
  REQUIRE(InitHTMLControl(nullptr));
  HWND window = CreateWindowExW(0, WC_HTML, u"", WS_VISIBLE, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
  REQUIRE(window != nullptr);
  SetForegroundWindow(window);
  return window;
}

// One pixel is enough, and an empty vector gives false. Only the low byte of a pixel is compared:
// white (0xFF) is not below 0x80, black (0x00) is.
bool AnyDark(const std::vector<uint32_t>& pixels) {
  return std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return (p & 0xFF) < 0x80; });
}

}  // namespace

TEST_CASE("the display control keeps the source it is given until it is cleared") {
  TestDevice device;
  HWND window = ShownDisplay(100, 40);
  WinceHtmlControlState state;
  REQUIRE(WinceGetHtmlControlState(window, &state));
  CHECK(state.source.empty());
  CHECK_FALSE(state.ended);

  HFONT font = reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  SendMessageW(window, DTM_ADDTEXTW, FALSE, reinterpret_cast<LPARAM>(u"<b>one</b>"));
  SendMessageW(window, DTM_ADDTEXTW, FALSE, reinterpret_cast<LPARAM>(u" two"));
  SendMessageW(window, DTM_ENDOFSOURCE, 0, 0);
  REQUIRE(WinceGetHtmlControlState(window, &state));
  // The tags are still in the stored source, as they are dropped only in painting.
  CHECK(state.source == u"<b>one</b> two");
  CHECK(state.ended);
  CHECK(state.font == font);

  SendMessageW(window, DTM_CLEAR, 0, 0);
  // The same state object is reused, so the query itself must overwrite the text and the ended
  // flag left by the previous one.
  REQUIRE(WinceGetHtmlControlState(window, &state));
  CHECK(state.source.empty());
  CHECK_FALSE(state.ended);

  DestroyWindow(window);
  CHECK_FALSE(WinceGetHtmlControlState(window, &state));
}

TEST_CASE("the display control paints its text plainly, a line break tag starting a new line") {
  TestDevice device;
  HWND window = ShownDisplay(120, 60);
  // Painting happens through messages, so they are pumped before the screen is read. The blank
  // control then gives a light baseline, and dark pixels found later come from the text.
  PumpMessages();
  CHECK_FALSE(AnyDark(ScreenPixels(RECT{0, 0, 120, 60})));
  // This should paint as "W&W" with a single "W" below.
  SendMessageW(window, DTM_ADDTEXTW, FALSE,
               reinterpret_cast<LPARAM>(u"<html><body style='x'>W&amp;W<br/>W</body></html>"));
  SendMessageW(window, DTM_ENDOFSOURCE, 0, 0);
  PumpMessages();
  // The first line in the system font's 15 rows, the second below it; the
  // style text is a tag's and never shows.
  CHECK(AnyDark(ScreenPixels(RECT{0, 0, 40, 15})));
  CHECK(AnyDark(ScreenPixels(RECT{0, 15, 15, 30})));
  // Starts at x 15, where the check above stops: the second line is one letter wide, with no tag
  // text after it.
  CHECK_FALSE(AnyDark(ScreenPixels(RECT{15, 15, 120, 60})));
  CHECK_FALSE(AnyDark(ScreenPixels(RECT{0, 30, 120, 60})));
  DestroyWindow(window);
}
