// Named devices ("UIO1:") that CreateFileW opens through their driver's
// module rather than the file system. Shared plumbing of the modules.
#pragma once

#include "wince/coredll/handles.h"
#include "wince_types.h"

// An open named device: DeviceIoControl hands its control codes to the
// driver, which sets the last error when it fails.
class WinceDeviceObject : public WinceHandleObject {
 public:
  virtual BOOL IoControl(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size, DWORD* returned) = 0;
};

// Opens the device for CreateFileW: a handle from WinceAddHandle (handles.h),
// or INVALID_HANDLE_VALUE with the last error set.
typedef HANDLE (*WinceDeviceOpener)(DWORD access, DWORD share_mode);

// Registers a device name, colon included (letter case ignored), from a
// static initialiser. CreateFileW of a name ending in ':' that nobody
// registered fails with ERROR_FILE_NOT_FOUND.
void WinceRegisterDeviceFile(const char16_t* name, WinceDeviceOpener open);
// The opener of a device name, or null.
WinceDeviceOpener WinceFindDeviceFile(const WCHAR* name);
