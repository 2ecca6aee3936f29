// Text fitting for the parts of the UI that draw text themselves: measuring
// a text, the longest prefix that fits a width, and wrapping a text into
// lines at allowed line breaks, with "..." for a run that cannot be broken.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"
#include "windows.h"

// The width and height of texts in the font selected into a device context.
// Made on the stack around the caller's own context.
class TextMeasurer {
 public:
  explicit TextMeasurer(HDC dc) : dc_(dc) {}
  virtual ~TextMeasurer();
  // {width, height} in pixels of count units; {0, 0} when the context cannot
  // measure.
  virtual SIZE Measure(const WCHAR* units, int count) const;
  SIZE Measure(const GString& text) const { return Measure(text.GetWideString(), text.Length()); }

 private:
  HDC dc_;
};

// One line of wrapped text with its measured size.
struct TextLine {
  GString text;
  int32_t width;
  int32_t height;
};

// The lines of a wrapped text and the width they were wrapped to.
class WrappedText {
 public:
  explicit WrappedText(int32_t max_width = 0);
  WrappedText(const WrappedText& other);
  WrappedText(WrappedText&& other) noexcept;
  WrappedText& operator=(const WrappedText& other);
  ~WrappedText();

  int count() const { return lines_.count(); }
  const TextLine& line(int index) const { return *static_cast<const TextLine*>(lines_.At(index)); }
  int32_t max_width() const { return max_width_; }
  void Append(const TextLine& line);
  // Releases the line texts and frees the buffer.
  void Clear();

 private:
  // Elements are TextLine: a GString handle is one pointer, so the raw vector
  // may move them.
  GVector<> lines_;
  int32_t max_width_;
};

// The longest prefix of text whose measured width is at most limit (empty
// when even the first character is wider).
GString FitTextToWidth(const GString& text, int32_t limit, const TextMeasurer& measurer);

// text broken into lines no wider than max_width: at every line feed, then
// where a line may break. A run wider than a line becomes its longest prefix
// that fits with "..." after it, and the rest of the run is dropped. No lines
// when "..." alone is not narrower than max_width.
WrappedText WrapText(const GString& text, int32_t max_width, const TextMeasurer& measurer);
