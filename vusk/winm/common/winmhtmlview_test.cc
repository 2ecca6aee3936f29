// Pages in the HTML display control: the page around plain text, its size on
// small and large screens, escaping, line breaks, and the control's messages.
#include "vusk/winm/common/winmhtmlview.h"

#include <doctest/doctest.h>

#include <string>

#include "htmlview.h"
#include "testing/test_device.h"
#include "vusk/winm/common/widget_test_support.h"

namespace {

// Checks the pages at two levels. Most cases need no control: they call the text functions, or set
// content on a view without a window and read back the stored page. The last case creates a real
// control on a form and compares what the control received with what the view holds. The helpers
// convert between literals, GString and UTF-8 so that whole pages can be compared exactly.
GString Text(const char* text) { return GString::FromUtf8(text); }

std::string Utf8(const GString& text) {
  GVector<uint8_t> bytes;
  text.ToUtf8(&bytes);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST_CASE("TextToHtml turns each CR, LF or CR LF into one line break") {
  struct Case {
    const char* text;
    const char* html;
  };
  // Only CR followed by LF is one break, so "\n\r" and "\r\r" give two. The trailing "\r" covers
  // the look-ahead at the end of the text.
  const Case cases[] = {
      {"a\r\nb", "a<br/>b"},      {"a\n\nb", "a<br/><br/>b"}, {"a\rb", "a<br/>b"},
      {"a\r\rb", "a<br/><br/>b"}, {"a\n\rb", "a<br/><br/>b"}, {"\r\n\r\n", "<br/><br/>"},
      {"", ""},                   {"abc", "abc"},             {"a\r", "a<br/>"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.text);
    CHECK(Utf8(TextToHtml(Text(c.text))) == c.html);
  }
}

TEST_CASE("plain text becomes a page in the font's size on a small screen and half of it on a large one") {
  struct Case {
    const char* profile;
    ScreenSizeOverride screen;
    const char* page;
  };
  // The large screen is reached in two ways: through the device's profile in the second row, and
  // through the override on a default device in the third. Both halve 12 to 6.
  const Case cases[] = {
      {"", {0, 0}, "<html><body style='font-size:12px; background-color:#FFFFFF'>x</body></html>"},
      {"screen.width = 480\nscreen.height = 640\n", {0, 0},
       "<html><body style='font-size:6px; background-color:#FFFFFF'>x</body></html>"},
      {"", {480, 640}, "<html><body style='font-size:6px; background-color:#FFFFFF'>x</body></html>"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.profile);
    TestDevice device(c.profile);
    // A null parent is enough here, since Create is never called and SetContent stops after
    // storing the page.
    HtmlView view(nullptr, c.screen);
    REQUIRE(view.font()->GetSize() == 12);
    view.SetContent(Text("x"), false, Text("#FFFFFF"));
    CHECK(Utf8(view.content()) == c.page);
  }
}

TEST_CASE("an odd font size is halved toward zero on a large screen") {
  TestDevice device;
  // The override alone makes the screen large, and 13 / 2 gives 6.
  HtmlView view(nullptr, ScreenSizeOverride{480, 640});
  view.font()->SetSize(13);
  view.SetContent(Text("x"), false, Text("white"));
  CHECK(Utf8(view.content()) == "<html><body style='font-size:6px; background-color:white'>x</body></html>");
}

TEST_CASE("plain text shows as written: its markup characters are escaped before its line breaks are kept") {
  TestDevice device;
  HtmlView view(nullptr, ScreenSizeOverride{});
  // The text holds both a real line break and a literal "<br/>": the first must become markup and
  // the second must stay visible as text.
  view.SetContent(Text("1 < 2 & 3 > 2\r\n<br/>"), false, Text("#000000"));
  CHECK(Utf8(view.content()) ==
        "<html><body style='font-size:12px; background-color:#000000'>1 &lt; 2 &amp; 3 &gt; 2<br/>&lt;br/&gt;"
        "</body></html>");
  // HTML goes to the control as it is.
  view.SetContent(Text("<p>a & b</p>"), true, Text("#000000"));
  CHECK(Utf8(view.content()) == "<p>a & b</p>");
}

TEST_CASE("the view creates its control once, moves it after, and hands it the page and its font") {
  TestDevice device;
  WidgetForm form;
  // The HTML control's window class has to be registered before a window of it can be created.
  REQUIRE(InitHTMLControl(nullptr));
  HtmlView view(form.window(), ScreenSizeOverride{});
  CHECK(view.GetWindow() == nullptr);
  view.Create(RECT{0, 20, 240, 200});
  HWND window = view.GetWindow();
  REQUIRE(window != nullptr);
  CHECK(GetParent(window) == form.window());
  CHECK(SameRect(WindowRectOf(window), RECT{0, 20, 240, 200}));
  // The second call takes the move branch, so the handle stays the same and only the rectangle
  // changes.
  view.Create(RECT{0, 30, 240, 210});
  CHECK(view.GetWindow() == window);
  CHECK(SameRect(WindowRectOf(window), RECT{0, 30, 240, 210}));

  view.SetContent(Text("a\nb"), false, Text("#FFFFFF"));
  WinceHtmlControlState state;
  REQUIRE(WinceGetHtmlControlState(window, &state));
  CHECK(state.source == std::u16string(view.content().GetWideString()));
  CHECK(state.ended);
  CHECK(state.font == view.font()->GetHandle());
  view.SetContent(Text("c"), false, Text("#FFFFFF"));
  REQUIRE(WinceGetHtmlControlState(window, &state));
  // The control holds the second page alone, which shows that the first was cleared before the new
  // text was added.
  CHECK(state.source == u"<html><body style='font-size:12px; background-color:#FFFFFF'>c</body></html>");
}
