// Messages to windows of other processes of the device, over one local
// (Unix-domain) socket per process in the state folder.
#pragma once

#include "wince/coredll/window_list.h"
#include "wince_windows.h"

// Makes this process reachable by the other processes of the device (once
// per device root; again after a fork).
void WinceStartWindowListener();

// Both need a target of another live process. A send blocks its thread until
// the receiver's thread has handled the message, running the messages sent
// to the caller's own windows meanwhile; it answers 0 with
// ERROR_INVALID_WINDOW_HANDLE at once when the receiver's process ends or its
// window is gone. WM_COPYDATA carries a copy of its block; every other
// message carries its parameters as plain integers (pointers in them are not
// followed).
LRESULT WinceRemoteSend(const WinceListedWindow& target, UINT message, WPARAM wparam, LPARAM lparam);
bool WinceRemotePost(const WinceListedWindow& target, UINT message, WPARAM wparam, LPARAM lparam);
