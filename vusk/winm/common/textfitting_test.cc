// Measuring, fitting and wrapping text: through a measurer with chosen
// advances, and through the device's own fonts.
#include "vusk/winm/common/textfitting.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "common/base/internal/gstring_test_text.h"
#include "testing/test_device.h"
#include "vusk/winm/common/font_dc_test_support.h"
#include "vusk/winm/common/winmfont.h"

namespace {

// Checks wrapping, prefix fitting and measuring in two ways. Most cases use a measurer with fixed
// advances, so expected breaks follow from arithmetic: at 10 per character a width of 60 holds six
// characters. The others select a real font into a device context and pin its pixel sizes. Lines
// turns a wrapped result into UTF-8 strings so that whole results can be compared at once, while
// widths and heights are checked line by line.
GString G(const char* text) { return GString::FromUtf8(text); }

// Every character advances by the same width, except the ones given; every
// text is 15 high.
class AdvanceMeasurer : public TextMeasurer {
 public:
  // The base gets a null context, which is harmless here because the override below measures
  // without it. With the default special of 0, only a NUL character would get the other advance.
  explicit AdvanceMeasurer(int32_t advance, WCHAR special = 0, int32_t special_advance = 0)
      : TextMeasurer(nullptr), advance_(advance), special_(special), special_advance_(special_advance) {}
  using TextMeasurer::Measure;
  // Overriding this overload hides the base's GString one, so the using declaration brings it
  // back. That one forwards here through the virtual call, so both forms are counted in calls.
  SIZE Measure(const WCHAR* units, int count) const override {
    ++calls;
    LONG width = 0;
    for (int i = 0; i < count; ++i) width += units[i] == special_ ? special_advance_ : advance_;
    return SIZE{width, 15};
  }
  mutable int calls = 0;

 private:
  int32_t advance_;
  WCHAR special_;
  int32_t special_advance_;
};

std::vector<std::string> Lines(const WrappedText& wrapped) {
  std::vector<std::string> lines;
  for (int i = 0; i < wrapped.count(); ++i) lines.push_back(Utf8Text(wrapped.line(i).text));
  return lines;
}

}  // namespace

// With dots 10 wide, "abcdefghijkl" at 100 keeps seven letters: 70 plus 30 for the dots is exactly
// 100. With dots 2 wide and a width of 96, nine letters and the dots give 90 + 6 = 96. The text
// after a cut run goes on in a new line. "three four" is 100 wide and stays whole at the end of a
// text, but is split when " five" follows it.
TEST_CASE("WrapText through chosen advances") {
  struct Case {
    const char* text;
    int32_t width;
    int32_t dot_advance;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", 100, 10, {""}},
      {"a\n\na", 100, 10, {"a", "", "a"}},
      {"hello world", 60, 10, {"hello", "world"}},
      {"hello world", 200, 10, {"hello world"}},
      {"abcdefghijkl mn", 100, 10, {"abcdefg...", "mn"}},
      {"abcdefghij klm nop", 96, 2, {"abcdefghi...", "klm nop"}},
      {"ab\r\ncd  \n  ef", 100, 10, {"ab", "cd", "ef"}},
      {"one two three four", 100, 10, {"one two", "three four"}},
      {"one two three four five", 100, 10, {"one two", "three", "four five"}},
      {"wide-word", 50, 10, {"wide-", "word"}},
      // Not even one character leaves room for the dots: the dots alone.
      {"abcdef gh", 35, 10, {"...", "gh"}},
      {"abcdefghijkl", 100, 10, {"abcdefg..."}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.text);
    CAPTURE(c.width);
    AdvanceMeasurer measurer(10, u'.', c.dot_advance);
    WrappedText wrapped = WrapText(G(c.text), c.width, measurer);
    CHECK(wrapped.max_width() == c.width);
    CHECK(Lines(wrapped) == c.lines);
    for (int i = 0; i < wrapped.count(); ++i) {
      CHECK(wrapped.line(i).width <= c.width);
      // The stored width must be that of the final text, with trimmed spaces gone and dots
      // included, and not one left over from a longer or shorter trial.
      CHECK(wrapped.line(i).width == measurer.Measure(wrapped.line(i).text).cx);
    }
  }
}

TEST_CASE("WrapText sizes: the empty text is one line of 0 x 0, an empty piece between line feeds too") {
  AdvanceMeasurer measurer(10);
  WrappedText empty = WrapText(GString(), 100, measurer);
  REQUIRE(empty.count() == 1);
  CHECK(empty.line(0).width == 0);
  CHECK(empty.line(0).height == 0);
  WrappedText three = WrapText(G("a\n\na"), 100, measurer);
  REQUIRE(three.count() == 3);
  CHECK(three.line(0).width == 10);
  CHECK(three.line(0).height == 15);
  // This measurer reports a height of 15 even for no characters, so the 0 x 0 size shows that an
  // empty piece does not take its size from the measurer.
  CHECK(three.line(1).width == 0);
  CHECK(three.line(1).height == 0);
}

// The dots are 30 wide here, so 30 is still too narrow and 31 is the first width that gives lines.
// The requested width is kept in the result even when it is zero or negative.
TEST_CASE("WrapText with a width up to that of the dots gives no lines") {
  AdvanceMeasurer measurer(10);
  for (int32_t width : {30, 29, 1, 0, -5}) {
    CAPTURE(width);
    WrappedText wrapped = WrapText(G("hello world"), width, measurer);
    CHECK(wrapped.count() == 0);
    CHECK(wrapped.max_width() == width);
  }
  CHECK(WrapText(G("a"), 31, measurer).count() == 1);
}

// The width of the letter a is measured for the estimate, so a zero there must neither stop the
// wrapping nor spoil it. In the second text only the space has a width, so all nine characters
// measure 10 and fit in 50.
TEST_CASE("WrapText when the letter a measures 0 wide") {
  AdvanceMeasurer measurer(10, u'a', 0);
  CHECK(Lines(WrapText(G("bb cc dd"), 60, measurer)) == std::vector<std::string>{"bb cc", "dd"});
  CHECK(Lines(WrapText(G("aaaa aaaa"), 50, measurer)) == std::vector<std::string>{"aaaa aaaa"});
}

TEST_CASE("WrapText grows from the estimate: a short line takes few measurements") {
  AdvanceMeasurer measurer(10);
  WrappedText wrapped = WrapText(G("abcdefgh"), 100, measurer);
  CHECK(Lines(wrapped) == std::vector<std::string>{"abcdefgh"});
  // The dots, the letter a, and one measurement of the whole text.
  CHECK(measurer.calls == 3);
}

// The limit is inclusive: 30 takes three characters of 10, while 25 takes two. At 9 not even the
// first fits, and a limit beyond the whole text returns it unchanged.
TEST_CASE("FitTextToWidth gives the longest prefix that fits") {
  AdvanceMeasurer measurer(10);
  CHECK(Utf8Text(FitTextToWidth(G("hello"), 25, measurer)) == "he");
  CHECK(Utf8Text(FitTextToWidth(G("hello"), 30, measurer)) == "hel");
  CHECK(FitTextToWidth(G("hello"), 9, measurer).IsEmpty());
  CHECK(Utf8Text(FitTextToWidth(G("hello"), 100, measurer)) == "hello");
}

TEST_CASE("a copy of wrapped text has every line, and Clear empties it") {
  AdvanceMeasurer measurer(10);
  WrappedText wrapped = WrapText(G("one two three four five"), 100, measurer);
  REQUIRE(wrapped.count() == 3);
  WrappedText copy(wrapped);
  CHECK(Lines(copy) == Lines(wrapped));
  CHECK(copy.max_width() == 100);
  for (int i = 0; i < copy.count(); ++i) {
    CHECK(copy.line(i).width == wrapped.line(i).width);
    CHECK(copy.line(i).height == wrapped.line(i).height);
  }
  // Clearing the source must leave the copy's lines alone, so the two cannot share one buffer.
  wrapped.Clear();
  CHECK(wrapped.count() == 0);
  CHECK(copy.count() == 3);
  WrappedText assigned;
  assigned = copy;
  CHECK(Lines(assigned) == Lines(copy));
  const WrappedText& same = assigned;
  // Source and target are the same object here. An assignment that cleared its own lines before
  // copying would end with none.
  assigned = same;
  CHECK(assigned.count() == 3);
}

TEST_CASE("TextMeasurer measures in the DC's font") {
  TestDevice device;
  WinmFont font;
  FontDc dc(font);
  TextMeasurer measurer(dc.dc());
  SIZE size = measurer.Measure(G("Search the web"));
  CHECK(size.cx == 95);
  CHECK(size.cy == 15);
  CHECK(measurer.Measure(G("...")).cx == 12);
  CHECK(measurer.Measure(G("a")).cx == 7);
  // Without a usable context the size is zero rather than an error.
  TextMeasurer broken(nullptr);
  CHECK(broken.Measure(G("a")).cx == 0);
}

TEST_CASE("WrapText through the device's fonts") {
  TestDevice device;
  WinmFont font;
  FontDc dc(font);
  TextMeasurer measurer(dc.dc());
  GString text = G("Launch your favourite applications from here, or search the web and your phone at once.");
  for (int32_t width : {100, 150, 236}) {
    CAPTURE(width);
    WrappedText wrapped = WrapText(text, width, measurer);
    REQUIRE(wrapped.count() > 0);
    std::string joined;
    for (int i = 0; i < wrapped.count(); ++i) {
      CHECK(wrapped.line(i).width <= width);
      CHECK(wrapped.line(i).height == 15);
      joined += (i == 0 ? "" : " ") + Utf8Text(wrapped.line(i).text);
    }
    // Joining with single spaces restores the text because it has only single spaces, each break
    // falls at one of them, and no word is wide enough to be cut, which would drop letters.
    CHECK(joined == Utf8Text(text));
  }
  // A word wider than the line: its longest fitting prefix and the dots.
  WrappedText wrapped = WrapText(G("Incomprehensibilities abound"), 60, measurer);
  REQUIRE(wrapped.count() == 2);
  std::string first = Utf8Text(wrapped.line(0).text);
  // More than three characters means that at least one letter stands before the dots.
  CHECK(first.size() > 3);
  CHECK(first.compare(first.size() - 3, 3, "...") == 0);
  CHECK(wrapped.line(0).width <= 60);
  CHECK(Utf8Text(wrapped.line(1).text) == "abound");
  // The dots are 12 wide in this font.
  CHECK(WrapText(text, 12, measurer).count() == 0);
  // One pixel more than the dots is enough for lines, though words may be cut to the dots alone.
  CHECK(WrapText(text, 13, measurer).count() > 0);
  WrappedText empty = WrapText(GString(), 100, measurer);
  REQUIRE(empty.count() == 1);
  CHECK(empty.line(0).width == 0);
  CHECK(empty.line(0).height == 0);
  WrappedText three = WrapText(G("a\n\na"), 100, measurer);
  CHECK(Lines(three) == std::vector<std::string>{"a", "", "a"});
  CHECK(three.line(0).width == 7);
  CHECK(three.line(0).height == 15);
}
