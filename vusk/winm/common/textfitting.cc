// Measuring, fitting and wrapping text in a device context's font.
#include "vusk/winm/common/textfitting.h"

#include <new>

#include "common/base/public/logging.h"
#include "common/i18n/public/linebreakingproperties.h"

namespace {

constexpr int kTextLineSize = static_cast<int>(sizeof(TextLine));

// The piece [*start, *end) without the units up to 0x20 at both ends, as
// GString::Trim cuts them.
void TrimBounds(const WCHAR* units, int* start, int* end) {
  while (*start < *end && units[*start] <= 0x20) ++*start;
  while (*end > *start && units[*end - 1] <= 0x20) --*end;
}

SIZE MeasureTrimmed(const WCHAR* units, int start, int end, const TextMeasurer& measurer) {
  TrimBounds(units, &start, &end);
  return measurer.Measure(units + start, end - start);
}

// The number of leading units of units[0, count) that fit in limit, found by
// measuring ever longer prefixes.
int FittingLength(const WCHAR* units, int count, int32_t limit, const TextMeasurer& measurer) {
  int fitting = 0;
  while (fitting < count && measurer.Measure(units, fitting + 1).cx <= limit) ++fitting;
  return fitting;
}

bool BreakAllowedAt(const WCHAR* units, int position) {
  return LineBreakingProperties::CanBreak(units[position - 1], units[position]);
}

struct WrapMetrics {
  int32_t max_width;
  int32_t ellipsis_width;
  // Characters per line, from the width of "a".
  int estimate;
};

void AppendTrimmedLine(const GString& paragraph, int start, int end, SIZE size, WrappedText* out) {
  TrimBounds(paragraph.GetWideString(), &start, &end);
  out->Append(TextLine{paragraph.Substring(start, end), size.cx, size.cy});
}

// The line of a run wider than the line: its longest prefix that leaves room
// for "...", then "...". Answers where the next line starts: after the prefix
// (at least one unit on), moved on to the next allowed break.
int AppendOverlongRun(const GString& paragraph, int start, const WrapMetrics& metrics, const TextMeasurer& measurer,
                      WrappedText* out) {
  const WCHAR* units = paragraph.GetWideString();
  int length = paragraph.Length();
  int fitting = FittingLength(units + start, length - start, metrics.max_width - metrics.ellipsis_width, measurer);
  GString prefix = paragraph.Substring(start, start + fitting);
  GString line = GString::Format("%S...", &prefix).Trim();
  SIZE size = measurer.Measure(line);
  out->Append(TextLine{line, size.cx, size.cy});
  int next = start + (fitting > 0 ? fitting : 1);
  while (next < length && !BreakAllowedAt(units, next)) ++next;
  return next;
}

void WrapParagraph(const GString& paragraph, const WrapMetrics& metrics, const TextMeasurer& measurer,
                   WrappedText* out) {
  const WCHAR* units = paragraph.GetWideString();
  int length = paragraph.Length();
  if (length == 0) {
    out->Append(TextLine{GString(), 0, 0});
    return;
  }
  int start = 0;
  while (start < length) {
    // Grow from as many characters as the estimate while the piece is narrower.
    int end = (metrics.estimate >= length - start ? length : start + metrics.estimate) - 1;
    SIZE size;
    do {
      ++end;
      size = MeasureTrimmed(units, start, end, measurer);
    } while (size.cx < metrics.max_width && end < length);
    if (size.cx <= metrics.max_width && end == length) {
      AppendTrimmedLine(paragraph, start, end, size, out);
      return;
    }
    // Shrink to the last allowed break that fits.
    bool fits = size.cx <= metrics.max_width && BreakAllowedAt(units, end);
    while (!fits && --end > start) {
      size = MeasureTrimmed(units, start, end, measurer);
      fits = size.cx <= metrics.max_width && BreakAllowedAt(units, end);
    }
    if (fits) {
      AppendTrimmedLine(paragraph, start, end, size, out);
      start = end;
    } else {
      start = AppendOverlongRun(paragraph, start, metrics, measurer, out);
    }
  }
}

}  // namespace

TextMeasurer::~TextMeasurer() = default;

SIZE TextMeasurer::Measure(const WCHAR* units, int count) const {
  SIZE size{0, 0};
  if (!GetTextExtentExPointW(dc_, units, count, 0, nullptr, nullptr, &size)) return SIZE{0, 0};
  return size;
}

WrappedText::WrappedText(int32_t max_width) : lines_(kTextLineSize), max_width_(max_width) {}

WrappedText::WrappedText(const WrappedText& other) : lines_(kTextLineSize), max_width_(other.max_width_) {
  *this = other;
}

WrappedText::WrappedText(WrappedText&& other) noexcept
    : lines_(static_cast<GVector<>&&>(other.lines_)), max_width_(other.max_width_) {}

WrappedText& WrappedText::operator=(const WrappedText& other) {
  KDASSERT(other.lines_.element_size() == kTextLineSize);
  if (this == &other) return *this;
  Clear();
  lines_.Resize(other.count());
  for (int i = 0; i < other.count(); ++i) new (lines_.At(i)) TextLine(other.line(i));
  max_width_ = other.max_width_;
  return *this;
}

WrappedText::~WrappedText() { Clear(); }

void WrappedText::Append(const TextLine& line) {
  TextLine kept(line);
  lines_.Resize(lines_.count() + 1);
  new (lines_.At(lines_.count() - 1)) TextLine(kept);
}

void WrappedText::Clear() {
  for (int i = 0; i < lines_.count(); ++i) static_cast<TextLine*>(lines_.At(i))->~TextLine();
  lines_.SetCapacity(0);
}

GString FitTextToWidth(const GString& text, int32_t limit, const TextMeasurer& measurer) {
  return text.Substring(0, FittingLength(text.GetWideString(), text.Length(), limit, measurer));
}

WrappedText WrapText(const GString& text, int32_t max_width, const TextMeasurer& measurer) {
  WrappedText out(max_width);
  WrapMetrics metrics{max_width, measurer.Measure(u"...", 3).cx, 1};
  if (metrics.ellipsis_width >= max_width) return out;
  int32_t letter_width = measurer.Measure(u"a", 1).cx;
  if (letter_width > 0 && max_width / letter_width > 1) metrics.estimate = max_width / letter_width;
  if (text.IndexOf(u'\n') < 0) {
    WrapParagraph(text, metrics, measurer, &out);
    return out;
  }
  for (const GString& paragraph : text.Split(u'\n')) WrapParagraph(paragraph, metrics, measurer, &out);
  return out;
}
