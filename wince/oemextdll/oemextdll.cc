// A maker's optional wifi library ("oemextdll"), of our own layout: absent
// unless the profile adds it ("module.oemextdll = 1"). It reports the access
// points and the first wireless adapter of the profile.
//
// Layout: the scan-site list is a 32-bit count, then 152-byte entries (BSSID
// at 4, UTF-16 SSID at 10 with its NUL, signal at 140); the configuration
// record is 32 bytes with the own MAC at 4. Every call answers 0 on success.
// The radio switch starts as "oemextdll.radio_on" says (default off); the
// list can only be read while it is on. Switch changes go to the journal
// "oemextdll".
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "wince/coredll/device_internal.h"
#include "wince/iphlpapi/network_profile.h"
#include "wince_device.h"
#include "wince_errors.h"

namespace {

constexpr size_t kSiteBytes = 152;
constexpr size_t kConfigBytes = 32;
constexpr int kSsidUnits = (140 - 10) / 2 - 1;

struct State {
  std::mutex mutex;
  bool known = false;
  bool on = false;
};

State& TheState() {
  static State* state = new State();
  return *state;
}

void ForgetState() {
  std::lock_guard<std::mutex> lock(TheState().mutex);
  TheState().known = false;
}

bool RadioOn() {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.known) {
    s.on = WinceProfileBool("oemextdll.radio_on", false);
    s.known = true;
  }
  return s.on;
}

bool PresentByDefault() { return false; }

}  // namespace

extern "C" DWORD HTC_WLan_Initialize() { return WinceFaultHit("HTC_WLan_Initialize"); }

extern "C" DWORD HTC_WLan_Deinitialize() { return 0; }

extern "C" DWORD HTC_WLan_GetSwitch(DWORD* on) {
  if (on == nullptr) return ERROR_INVALID_PARAMETER;
  *on = RadioOn() ? 1 : 0;
  return 0;
}

extern "C" DWORD HTC_WLan_SetSwitch(DWORD on) {
  RadioOn();
  {
    std::lock_guard<std::mutex> lock(TheState().mutex);
    TheState().on = on != 0;
  }
  WinceJournal("oemextdll", on != 0 ? "SetSwitch\t1" : "SetSwitch\t0");
  return 0;
}

extern "C" DWORD HTC_WLan_GetCurrentConfig(BYTE* record, DWORD size) {
  if (record == nullptr || size < kConfigBytes) return ERROR_INVALID_PARAMETER;
  std::memset(record, 0, kConfigBytes);
  for (const WinceNetworkAdapter& adapter : WinceProfileAdapters()) {
    if (!adapter.wireless) continue;
    std::memcpy(record + 4, adapter.mac, 6);
    return 0;
  }
  return ERROR_NOT_SUPPORTED;
}

extern "C" DWORD HTC_WLan_GetScanSiteInfo(BYTE* list, DWORD* size) {
  if (list == nullptr || size == nullptr) return ERROR_INVALID_PARAMETER;
  if (!RadioOn()) return ERROR_NOT_READY;
  std::vector<WinceVisibleAccessPoint> points = WinceProfileAccessPoints();
  const size_t needed = 4 + points.size() * kSiteBytes;
  if (*size < needed) {
    *size = static_cast<DWORD>(needed);
    return ERROR_INSUFFICIENT_BUFFER;
  }
  std::memset(list, 0, needed);
  const uint32_t count = static_cast<uint32_t>(points.size());
  std::memcpy(list, &count, 4);
  for (size_t i = 0; i < points.size(); ++i) {
    BYTE* entry = list + 4 + i * kSiteBytes;
    std::memcpy(entry + 4, points[i].bssid, 6);
    std::u16string ssid = WinceToUtf16(points[i].ssid).substr(0, kSsidUnits);
    std::memcpy(entry + 10, ssid.data(), ssid.size() * sizeof(char16_t));
    std::memcpy(entry + 140, &points[i].rssi, 4);
  }
  *size = static_cast<DWORD>(needed);
  return 0;
}

namespace {
const WinceExport kExports[] = {
    {"HTC_WLan_Initialize", 0, reinterpret_cast<void*>(&HTC_WLan_Initialize)},
    {"HTC_WLan_Deinitialize", 0, reinterpret_cast<void*>(&HTC_WLan_Deinitialize)},
    {"HTC_WLan_SetSwitch", 0, reinterpret_cast<void*>(&HTC_WLan_SetSwitch)},
    {"HTC_WLan_GetSwitch", 0, reinterpret_cast<void*>(&HTC_WLan_GetSwitch)},
    {"HTC_WLan_GetCurrentConfig", 0, reinterpret_cast<void*>(&HTC_WLan_GetCurrentConfig)},
    {"HTC_WLan_GetScanSiteInfo", 0, reinterpret_cast<void*>(&HTC_WLan_GetScanSiteInfo)},
};
struct Register {
  Register() {
    WinceRegisterBuiltinModule("oemextdll", kExports, sizeof kExports / sizeof kExports[0]);
    WinceSetBuiltinModulePresence("oemextdll", &PresentByDefault);
    WinceAddResetHook(&ForgetState);
  }
} g_register;
}  // namespace
