// Pages in the system's HTML display control.
#include "vusk/winm/common/winmhtmlview.h"

#include "htmlview.h"

namespace {

// Turns text into HTML and hands pages to the native control. Plain text passes through escaping,
// then line-break conversion, then a page wrapper with size and background; HTML skips all three.
// The result is kept in content_ whether or not a control exists, and is sent only when Create has
// made one.
void AppendUnits(GVector<WCHAR>* out, const char16_t* units) {
  for (; *units != 0; ++units) out->Append(*units);
}

}  // namespace

GString TextToHtml(const GString& text) {
  GVector<WCHAR> out;
  int length = text.Length();
  for (int i = 0; i < length; ++i) {
    WCHAR unit = text.CharAt(i);
    if (unit == u'\r' || unit == u'\n') {
      AppendUnits(&out, u"<br/>");
      // A CR takes a following LF with it, so the pair gives one break; LF then CR gives two.
      if (unit == u'\r' && i + 1 < length && text.CharAt(i + 1) == u'\n') ++i;
    } else {
      out.Append(unit);
    }
  }
  return GString::FromWideChars(out.data(), out.count());
}

GString EscapeHtmlText(const GString& text) {
  GVector<WCHAR> out;
  int length = text.Length();
  for (int i = 0; i < length; ++i) {
    WCHAR unit = text.CharAt(i);
    // Each source unit is handled once, so the "&" of an inserted entity is not escaped again.
    switch (unit) {
      case u'&':
        AppendUnits(&out, u"&amp;");
        break;
      case u'<':
        AppendUnits(&out, u"&lt;");
        break;
      case u'>':
        AppendUnits(&out, u"&gt;");
        break;
      default:
        out.Append(unit);
    }
  }
  return GString::FromWideChars(out.data(), out.count());
}

HtmlView::HtmlView(HWND parent, const ScreenSizeOverride& screen) : screen_(screen), parent_(parent) {}

HtmlView::~HtmlView() { delete window_; }

void HtmlView::Create(const RECT& rect) {
  if (window_ != nullptr) {
    window_->SetRect(rect);
  } else {
    HWND window = CreateWindowExW(0, WC_HTML, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, parent_, nullptr, WidgetInstance(),
                                  nullptr);
    // The wrapper stays null on failure, so a later Create tries again.
    if (window == nullptr) return;
    window_ = new WindowWrapper(window, rect);
  }
  BringWindowToTop(window_->window());
}

void HtmlView::SetContent(const GString& text, bool is_html, const GString& background_colour) {
  if (is_html) {
    content_ = text;
  } else {
    // Integer division rounds down: size 13 gives 6 on a large screen.
    int size = IsSmallScreen(screen_) ? font_.GetSize() : font_.GetSize() / 2;
    // Escaping must come first, or the inserted "<br/>" would itself show as text.
    GString body = TextToHtml(EscapeHtmlText(text));
    content_ = GString::Format("<html><body style='font-size:%dpx; background-color:%S'>%S</body></html>", size,
                               &background_colour, &body);
  }
  if (window_ == nullptr) return;
  HWND window = window_->window();
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font_.GetHandle()), TRUE);
  // Clearing first keeps the new page from being appended to the old one; DTM_ENDOFSOURCE then
  // tells the control that the page is complete.
  SendMessageW(window, DTM_CLEAR, 0, 0);
  SendMessageW(window, DTM_ADDTEXTW, FALSE, reinterpret_cast<LPARAM>(content_.GetWideString()));
  SendMessageW(window, DTM_ENDOFSOURCE, 0, 0);
}
