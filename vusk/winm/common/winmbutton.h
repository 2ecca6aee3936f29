// WinmButton: a push button or check box over the native BUTTON control,
// subclassed so the listener sees focus changes and arrow keys.
#pragma once

#include "common/base/public/gstring.h"
#include "common/platform/winm/public/winmmaineventhandler.h"
#include "vusk/winm/common/widgetlistener.h"
#include "vusk/winm/common/winmwidget.h"

class WinmButton : public WindowHandler, public WinmWidget {
 public:
  // The listener (may be null) is not owned.
  WinmButton(const GString& text, Font* font, HWND parent, UINT control_id, WidgetListener* listener,
             const RECT& rect, bool is_check_box);
  ~WinmButton() override;

  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

  // Check boxes only (fatal otherwise).
  void SetChecked(bool checked);
  bool IsChecked() const;
  void SetFocus() override;
  bool focused() const { return focused_; }

 private:
  WidgetListener* listener_;
  WindowWrapper* wrapper_;
  WinmMainEventHandler* router_;
  LONG previous_ = 0;
  bool focused_ = false;
  bool is_check_box_;
};
