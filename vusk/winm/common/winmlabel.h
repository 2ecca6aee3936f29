// WinmLabel: a line of static text over the native STATIC control.
#pragma once

#include "common/base/public/gstring.h"
#include "vusk/winm/common/winmwidget.h"

class WinmLabel : public WinmWidget {
 public:
  WinmLabel(const GString& text, Font* font, HWND parent, const RECT& rect);
  ~WinmLabel() override;

  const GString& text() const { return text_; }

 private:
  WindowWrapper* wrapper_;
  GString text_;
};
