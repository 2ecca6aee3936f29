// The input method's side of the key messages: the key that an input method
// reported as VK_PROCESSKEY.
#pragma once

#include "wince_types.h"

#ifndef VK_PROCESSKEY
#define VK_PROCESSKEY 0xE5
#endif

// The real key behind the last VK_PROCESSKEY message of the window;
// VK_PROCESSKEY when the input method kept none.
UINT ImmGetVirtualKey(HWND window);

// Device side: the real key that the input method keeps for the window until
// another is attached (0 forgets it). Tests attach one before they post a
// WM_KEYUP of VK_PROCESSKEY.
void WinceAttachImmVirtualKey(HWND window, UINT key);
