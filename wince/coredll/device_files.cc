// The table of named devices that CreateFileW hands to their drivers.
#include "wince/coredll/device_files.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "wince_device.h"
#include "wince_errors.h"
#include "wince_ioctl.h"
#include "wince_strings.h"

namespace {

std::mutex g_mutex;
// Built on first use, since drivers register from static initialisers whose order across files is
// not fixed.
std::vector<std::pair<std::u16string, WinceDeviceOpener>>& Devices() {
  static auto* devices = new std::vector<std::pair<std::u16string, WinceDeviceOpener>>();
  return *devices;
}

}  // namespace

void WinceRegisterDeviceFile(const char16_t* name, WinceDeviceOpener open) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Devices().emplace_back(name, open);
}

WinceDeviceOpener WinceFindDeviceFile(const WCHAR* name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const auto& device : Devices()) {
    // The first match wins: registering a name again leaves the earlier opener in force.
    if (_wcsicmp(device.first.c_str(), name) == 0) return device.second;
  }
  return nullptr;
}

extern "C" BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD in_size, LPVOID out, DWORD out_size,
                                LPDWORD returned, LPVOID overlapped) {
  // Cleared before anything can fail, so that each failure below reports no bytes.
  if (returned != nullptr) *returned = 0;
  if (DWORD e = WinceFaultHit("DeviceIoControl")) {
    SetLastError(e);
    return FALSE;
  }
  auto object = WinceFindHandleOf<WinceDeviceObject>(device);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A null buffer is accepted only with size 0, and no overlapped request is taken.
  if (overlapped != nullptr || (in == nullptr && in_size > 0) || (out == nullptr && out_size > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The driver gets a local counter, so it has a place to write even when the caller passed null;
  // the count is handed on only on success.
  DWORD done = 0;
  BOOL ok = object->IoControl(code, in, in_size, out, out_size, &done);
  if (ok && returned != nullptr) *returned = done;
  return ok;
}
