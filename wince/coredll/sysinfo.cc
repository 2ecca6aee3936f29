// System parameters and the version query, answered from the device profile.
#include <cstring>
#include <string>

#include "wince/coredll/device_internal.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_sysinfo.h"

namespace {

// Copies text with its NUL into a buffer of size_bytes bytes.
BOOL CopyText(const std::string& utf8, UINT size_bytes, PVOID buffer) {
  std::u16string text = WinceToUtf16(utf8);
  // The size is in bytes and counts the NUL: "PocketPC" needs (8 + 1) * 2 = 18. A smaller buffer
  // is left untouched.
  size_t needed = (text.size() + 1) * sizeof(WCHAR);
  if (size_bytes < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, text.c_str(), needed);
  return TRUE;
}

// The cast keeps the low 32 bits, so a profile value of -1 becomes 0xFFFFFFFF.
DWORD ProfileDword(const char* key, DWORD fallback) {
  return static_cast<DWORD>(WinceProfileInt(key, fallback));
}

}  // namespace

extern "C" BOOL SystemParametersInfoW(UINT action, UINT size_bytes, PVOID param, UINT) {
  // The fault check comes before the argument checks, so its error is the one reported even when
  // the arguments are wrong too.
  DWORD e = WinceFaultHit("SystemParametersInfoW");
  if (e) {
    SetLastError(e);
    return FALSE;
  }
  if (param == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  switch (action) {
    case SPI_GETPLATFORMTYPE:
      return CopyText(WinceProfileString("platform.type", "PocketPC"), size_bytes, param);
    case SPI_GETOEMINFO:
      return CopyText(WinceProfileString("platform.oem", "Touch Phone"), size_bytes, param);
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

extern "C" BOOL GetVersionExW(LPOSVERSIONINFOW info) {
  DWORD e = WinceFaultHit("GetVersionExW");
  if (e) {
    SetLastError(e);
    return FALSE;
  }
  // The caller must fill in the size before the call, and only the exact size of this structure is
  // accepted.
  if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Without profile entries the version is 5.2, build 21139.
  info->dwMajorVersion = ProfileDword("os.major", 5);
  info->dwMinorVersion = ProfileDword("os.minor", 2);
  info->dwBuildNumber = ProfileDword("os.build", 21139);
  info->dwPlatformId = VER_PLATFORM_WIN32_CE;
  // A NUL in the first place makes this an empty string; the rest of the array is not written.
  info->szCSDVersion[0] = 0;
  return TRUE;
}
