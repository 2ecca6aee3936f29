// The HTML display control library ("htmlview").
#pragma once

#include "wince_types.h"

// The control's window class.
#define WC_HTML u"DISPLAYCLASS"

extern "C" {
// Registers the window class "DISPLAYCLASS" of the process with the given
// instance (once; later calls succeed too). Its windows answer every message
// as DefWindowProcW does: the device draws no HTML yet.
BOOL InitHTMLControl(HINSTANCE instance);
}
