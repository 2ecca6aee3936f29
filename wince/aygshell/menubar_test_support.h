// Test support for the shell's soft-key bar: a soft key's text and state as
// the bar's toolbar messages give them.
#pragma once

#include <string>

#include "aygshell.h"
#include "windows.h"

// Empty for a key the bar does not have.
inline std::u16string SoftKeyText(HWND bar, int command) {
  WCHAR text[64] = {};
  TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_TEXT;
  info.pszText = text;
  info.cchText = 64;
  SendMessageW(bar, TB_GETBUTTONINFO, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(&info));
  return text;
}

// 0xFF for a key the bar does not have.
inline BYTE SoftKeyState(HWND bar, int command) {
  TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_STATE;
  if (SendMessageW(bar, TB_GETBUTTONINFO, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(&info)) < 0) {
    return 0xFF;
  }
  return info.fsState;
}
