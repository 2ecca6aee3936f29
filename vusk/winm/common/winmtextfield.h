// WinmTextField: the one-line EDIT control of the search box and the
// settings, subclassed so the listener sees focus, keys and characters first.
#pragma once

#include "common/base/public/gstring.h"
#include "common/platform/winm/public/winmmaineventhandler.h"
#include "vusk/winm/common/widgetlistener.h"
#include "vusk/winm/common/winmwidget.h"

class RendererResources;

class WinmTextField : public WindowHandler, public WinmWidget {
 public:
  // The most characters typing may make.
  static constexpr int32_t kMaxLength = 79;

  // The field starts hidden at the empty rect. Failing to create the control
  // is fatal. The listener and the filter (may be null) are not owned.
  WinmTextField(Font* font, COLORREF background, COLORREF hint_colour, HWND parent, WidgetListener* listener,
                UiEventFilter* filter);
  ~WinmTextField() override;

  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

  // Puts the caret at the end.
  void SetText(const GString& text);
  GString GetText() const;
  // Focuses and selects all.
  void SetFocus() override;
  void ResetFont() override;

  // The hint is painted while the field has no focus and no text, through
  // renderers over these resources (not owned); none are set at first, and
  // without them no hint is painted.
  void SetRendererResources(RendererResources* resources) { resources_ = resources; }
  void SetHintText(const GString& hint) { hint_text_ = hint; }
  const GString& hint_text() const { return hint_text_; }
  // While set, key messages are swallowed (arrow releases still reach
  // OnArrowKey).
  void SetKeysBlocked(bool blocked) { keys_blocked_ = blocked; }
  bool focused() const { return focused_; }
  // The colours the hint is painted in.
  COLORREF background() const { return background_; }
  COLORREF hint_colour() const { return hint_colour_; }

 private:
  LRESULT CallPrevious(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  bool ShowsHint(HWND window) const;
  // Fills the window with the background and draws the hint over it.
  void PaintHint(HWND window);

  Font* font_;
  WidgetListener* listener_;
  UiEventFilter* filter_;
  WinmMainEventHandler* router_;
  RendererResources* resources_ = nullptr;
  COLORREF background_;
  COLORREF hint_colour_;
  WindowWrapper* wrapper_ = nullptr;
  bool focused_ = false;
  GString hint_text_;
  bool keys_blocked_ = false;
  LONG previous_ = 0;
};
