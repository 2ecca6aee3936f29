// WinmComboBox: a sorted drop-down list over the native COMBOBOX control.
#pragma once

#include "common/base/public/gstring.h"
#include "common/platform/winm/public/winmmaineventhandler.h"
#include "vusk/winm/common/winmwidget.h"

class WinmComboBox : public WinmWidget, public WindowHandler {
 public:
  // Every combo box has this control id.
  static constexpr UINT kControlId = 16002;
  // The opened list's room below the box.
  static constexpr int32_t kListHeight = 80;

  // The context is the caller's, kept for it and not owned.
  WinmComboBox(Font* font, HWND parent, void* context, const RECT& rect);
  ~WinmComboBox() override;

  // Passes every message on unchanged.
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

  // Empty when nothing is selected.
  GString GetSelectedText() const;
  void* context() const { return context_; }

 private:
  void* context_;
  WindowWrapper* wrapper_;
  WinmMainEventHandler* router_;
  LONG previous_ = 0;
};
