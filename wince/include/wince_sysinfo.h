// What the device says about itself: platform type, OEM text and the
// operating-system version.
#pragma once

#include "wince_types.h"

// SystemParametersInfoW actions answered by the device.
#define SPI_GETPLATFORMTYPE 257
#define SPI_GETOEMINFO 258

#define VER_PLATFORM_WIN32_CE 3

typedef struct _OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
} OSVERSIONINFOW, *POSVERSIONINFOW, *LPOSVERSIONINFOW;
static_assert(sizeof(OSVERSIONINFOW) == 276, "OSVERSIONINFOW layout");

extern "C" {
// SPI_GETPLATFORMTYPE and SPI_GETOEMINFO copy a NUL-terminated text into
// param (size_bytes: the buffer's size in bytes). Too small a buffer fails
// with ERROR_INSUFFICIENT_BUFFER; another action or a null buffer with
// ERROR_INVALID_PARAMETER. Profile keys:
//   "platform.type"   the platform-type text, "PocketPC" or "SmartPhone"
//                     (default "PocketPC")
//   "platform.oem"    the OEM text (default "Touch Phone")
BOOL SystemParametersInfoW(UINT action, UINT size_bytes, PVOID param, UINT win_ini);
// info->dwOSVersionInfoSize must be sizeof(OSVERSIONINFOW) (276), otherwise
// ERROR_INVALID_PARAMETER. The platform id is VER_PLATFORM_WIN32_CE and the
// service-pack text empty. Profile keys (defaults 5, 2, 21139):
//   "os.major", "os.minor", "os.build"
BOOL GetVersionExW(LPOSVERSIONINFOW info);
}
