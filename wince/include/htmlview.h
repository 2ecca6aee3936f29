// The HTML display control library ("htmlview").
#pragma once

#include <string>

#include "wince_types.h"

// The control's window class.
#define WC_HTML u"DISPLAYCLASS"

// Messages to the control. DTM_ADDTEXTW: wParam TRUE for plain text, lParam
// the text to append to the source.
#define DTM_ADDTEXTW (WM_USER + 102)
#define DTM_ENDOFSOURCE (WM_USER + 104)
#define DTM_CLEAR (WM_USER + 113)

extern "C" {
// Registers the window class "DISPLAYCLASS" of the process with the given
// instance (once; later calls succeed too). Its windows keep the source that
// DTM_ADDTEXTW appends (DTM_CLEAR empties it) and the font of WM_SETFONT,
// and paint the source plainly on white: tags dropped, "<br>" and "<br/>"
// start a new line, "&amp;", "&lt;", "&gt;", "&quot;" and "&#39;" decoded.
BOOL InitHTMLControl(HINSTANCE instance);
}

// The stand-in's own, for tests: what a display control of this process was
// given. False when the window is no display control.
struct WinceHtmlControlState {
  std::u16string source;
  bool ended = false;  // DTM_ENDOFSOURCE since the last DTM_CLEAR
  void* font = nullptr;  // the HFONT of WM_SETFONT
};
bool WinceGetHtmlControlState(HWND window, WinceHtmlControlState* state);
