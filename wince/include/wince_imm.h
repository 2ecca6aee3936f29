// The input method manager: the real key behind VK_PROCESSKEY and the
// candidate-list notifications.
#pragma once

#include "wince_types.h"

// The key an input method took: WM_KEYDOWN and WM_KEYUP then carry this
// instead of the real key.
#define VK_PROCESSKEY 0xE5

// WM_IME_NOTIFY wParam values.
#define IMN_CLOSECANDIDATE 0x0004
#define IMN_OPENCANDIDATE 0x0005

extern "C" {
// The real key of the latest VK_PROCESSKEY message for the window (see
// WincePostProcessKeyUp); VK_PROCESSKEY when none was given.
UINT ImmGetVirtualKey(HWND window);
}

// The stand-in's own, for tests: posts WM_KEYUP of VK_PROCESSKEY to the
// window, as a key the input method processed, with the real key that
// ImmGetVirtualKey then answers for the window. False when the window is no
// window of this process.
bool WincePostProcessKeyUp(HWND window, UINT real_key);

// The stand-in's own, for tests: the real key that the input method keeps
// for the window until another is given (0 forgets it), for a VK_PROCESSKEY
// message the test posts itself.
void WinceAttachImmVirtualKey(HWND window, UINT key);
