// The table of named devices that CreateFileW hands to their drivers.
#include "wince/coredll/device_files.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "wince_strings.h"

namespace {

std::mutex g_mutex;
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
    if (_wcsicmp(device.first.c_str(), name) == 0) return device.second;
  }
  return nullptr;
}
