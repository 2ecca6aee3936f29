// UiController: what the home-screen plug-in asks of the application's UI,
// through the message window.
#pragma once

#include "windows.h"

struct FontRecord;

class UiController {
 public:
  // The box rectangle, in screen coordinates.
  virtual void MoveUi(const RECT& box) = 0;
  virtual void HideUi() = 0;
  // Shown over the home-screen box.
  virtual void ShowUiOverBox() = 0;
  // Shown as a program of its own.
  virtual void ShowUiAsProgram() = 0;
  virtual void ActivateUi() = 0;
  virtual void ResetFont(const FontRecord& font) = 0;
  // True when the key was taken (up and down go to the plug-in).
  virtual bool HandleKeyChar(UINT key) = 0;
  virtual void ReapplySkin() = 0;
  virtual bool IsUpdateNotificationDue() = 0;
  virtual ~UiController();
};
