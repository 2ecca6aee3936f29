// HtmlView: a page of HTML (or plain text shown as HTML) in the system's HTML
// display control, sized to the small or large screen.
#pragma once

#include "common/base/public/gstring.h"
#include "vusk/winm/common/winmfont.h"
#include "vusk/winm/common/winmwidget.h"

// Every CR, LF or CR LF pair of the text becomes "<br/>".
GString TextToHtml(const GString& text);

// "&", "<" and ">" as "&amp;", "&lt;" and "&gt;", so that text shows as
// written inside HTML.
GString EscapeHtmlText(const GString& text);

class HtmlView {
 public:
  // The parent is not owned; the control is created by Create.
  HtmlView(HWND parent, const ScreenSizeOverride& screen);
  ~HtmlView();
  HtmlView(const HtmlView&) = delete;
  HtmlView& operator=(const HtmlView&) = delete;

  // Creates the control at the rect, or moves it there; either way it comes
  // to the top.
  void Create(const RECT& rect);
  // Shows the text. Plain text is escaped, its line breaks kept, and wrapped
  // in a page in the font's size (half of it on a large screen) over the
  // background colour (a CSS colour text such as "#FFFFFF").
  void SetContent(const GString& text, bool is_html, const GString& background_colour);

  // Null until Create made the control.
  HWND GetWindow() const { return window_ == nullptr ? nullptr : window_->window(); }
  const GString& content() const { return content_; }
  WinmFont* font() { return &font_; }

 private:
  ScreenSizeOverride screen_;
  HWND parent_;
  WindowWrapper* window_ = nullptr;
  GString content_;
  WinmFont font_;
};
