// The listener of the text field and the button: focus, keys, typed
// characters and the input method's candidate list.
#pragma once

#include <cstdint>

#include "windows.h"

class WinmWidget;

class WidgetListener {
 public:
  // The answers say whether the listener took the key (the control then
  // never sees it).
  virtual bool OnArrowKey(WinmWidget* widget, UINT key) = 0;
  virtual void OnFocusChanged(WinmWidget* widget, bool focused) = 0;
  virtual ~WidgetListener();
  virtual void OnDestroyed(HWND window) = 0;
  virtual bool OnKeyDown(UINT key) = 0;
  virtual bool OnKeyUp(UINT key) = 0;
  virtual bool OnChar(UINT key) = 0;
  // After the control has handled a character.
  virtual void OnCharProcessed(UINT key) = 0;
  virtual void OnCandidatesOpened(HWND window) = 0;
  virtual void OnCandidatesClosed(HWND window) = 0;
};

// Sees the messages of the UI's windows before their own handling; sets
// *handled when the answer is final.
class UiEventFilter {
 public:
  virtual ~UiEventFilter();
  virtual LRESULT FilterMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam, bool* handled) = 0;
};
