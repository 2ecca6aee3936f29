// Messages to windows of other processes of the device, over one local
// (Unix-domain) socket per process in the state folder.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "wince/coredll/window_list.h"
#include "wince_windows.h"

// One request on a connection: the record, then (has_copy) the copied
// block's copy_size bytes. The answer is one WinceIpcReply.
constexpr uint32_t kWinceIpcMagic = 0x574d5347;  // "WMSG"
constexpr uint32_t kWinceIpcSend = 1;
constexpr uint32_t kWinceIpcPost = 2;

struct WinceIpcRequest {
  uint32_t magic = kWinceIpcMagic;
  uint32_t kind = 0;
  uint64_t window = 0;
  uint32_t message = 0;
  uint32_t has_copy = 0;
  uint64_t wparam = 0;
  int64_t lparam = 0;
  uint64_t copy_code = 0;  // COPYDATASTRUCT.dwData
  uint32_t copy_size = 0;
  uint32_t reserved = 0;
};

struct WinceIpcReply {
  int64_t result = 0;
  uint32_t ok = 0;
  uint32_t error = 0;
};

// A connection to the listener of a process of the device, or -1.
int WinceConnectToProcess(pid_t pid);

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
