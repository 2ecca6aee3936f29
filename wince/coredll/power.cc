// The power manager's device calls: requirements held by name, each call
// journaled in "power" so that tests see what was asked and released.
#include "wince/coredll/power.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "wince/coredll/device_internal.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_ioctl.h"
#include "wince_strings.h"

namespace {

// Keeps the name as the caller spelled it, for the journal line on release; comparisons ignore
// letter case.
struct Requirement {
  std::u16string device;
  CEDEVICE_POWER_STATE state;
};

// The mutex guards both the handle counter and the map.
struct State {
  std::mutex mutex;
  uintptr_t next = 0x5000;
  std::map<uintptr_t, Requirement> requirements;
};

// Allocated once and never deleted, so calls made while the process shuts down still find a live
// mutex and map.
State& TheState() {
  static State* state = new State();
  return *state;
}

// Leaves the handle counter alone, so a handle from before the reset does not match a requirement
// made after it.
void ForgetState() {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.requirements.clear();
}

std::string Hex(ULONG flags) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(flags));
  return text;
}

std::string StateName(CEDEVICE_POWER_STATE state) { return "D" + std::to_string(static_cast<int>(state)); }

// Only devices named by name are known here.
bool NamedDevice(PVOID device, ULONG flags) { return device != nullptr && (flags & POWER_NAME) != 0; }

// Valid only after NamedDevice has accepted the pointer and flags.
const WCHAR* NameOf(PVOID device) { return static_cast<const WCHAR*>(device); }

struct Register {
  // Runs during static initialisation, so the hook is in place before main starts.
  Register() { WinceAddResetHook(&ForgetState); }
} g_register;

}  // namespace

bool WincePowerRequirementHeld(const std::u16string& device) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (const auto& entry : s.requirements) {
    if (_wcsicmp(entry.second.device.c_str(), device.c_str()) == 0) return true;
  }
  return false;
}

extern "C" HANDLE SetPowerRequirement(PVOID device, CEDEVICE_POWER_STATE state, ULONG device_flags, PVOID,
                                      ULONG) {
  // An injected fault returns before the journal is written, and so does a rejected argument; only
  // accepted requests leave a line.
  if (DWORD e = WinceFaultHit("SetPowerRequirement")) {
    SetLastError(e);
    return nullptr;
  }
  if (!NamedDevice(device, device_flags) || state < D0 || state > D4) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::u16string name = NameOf(device);
  WinceJournal("power", "SetPowerRequirement\t" + WinceToUtf8(name.c_str()) + "\t" + StateName(state) + "\t" +
                            Hex(device_flags));
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  // The counter is raised before use, so the first handle is 0x5004 and the next 0x5008. Asking
  // twice for one device gives two requirements, each to be released by its own handle.
  uintptr_t handle = s.next += 4;
  s.requirements[handle] = Requirement{name, state};
  return reinterpret_cast<HANDLE>(handle);
}

// Returns the error code itself and does not set the last error.
extern "C" DWORD ReleasePowerRequirement(HANDLE requirement) {
  if (DWORD e = WinceFaultHit("ReleasePowerRequirement")) return e;
  std::u16string name;
  {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.requirements.find(reinterpret_cast<uintptr_t>(requirement));
    if (it == s.requirements.end()) return ERROR_INVALID_HANDLE;
    // Copied before the erase, which destroys the entry; the journal line is then written after
    // the lock is let go.
    name = it->second.device;
    s.requirements.erase(it);
  }
  WinceJournal("power", "ReleasePowerRequirement\t" + WinceToUtf8(name.c_str()));
  return ERROR_SUCCESS;
}

// Answers the lowest-numbered state among the requirements held for the device, or D0 when there
// is none: with D3 and D1 held, the answer is D1.
extern "C" DWORD GetDevicePower(PVOID device, ULONG device_flags, PCEDEVICE_POWER_STATE state) {
  if (DWORD e = WinceFaultHit("GetDevicePower")) return e;
  if (!NamedDevice(device, device_flags) || state == nullptr) return ERROR_INVALID_PARAMETER;
  std::u16string name = NameOf(device);
  WinceJournal("power", "GetDevicePower\t" + WinceToUtf8(name.c_str()) + "\t" + Hex(device_flags));
  CEDEVICE_POWER_STATE answer = D0;
  bool held = false;
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (const auto& entry : s.requirements) {
    if (_wcsicmp(entry.second.device.c_str(), name.c_str()) != 0) continue;
    // The flag lets the first match replace the default D0; otherwise no state could compare lower
    // and D0 would always be the answer.
    if (!held || entry.second.state < answer) answer = entry.second.state;
    held = true;
  }
  *state = answer;
  return ERROR_SUCCESS;
}

// Records the request without storing the state, so GetDevicePower keeps answering from the held
// requirements alone.
extern "C" DWORD SetDevicePower(PVOID device, ULONG device_flags, CEDEVICE_POWER_STATE state) {
  if (DWORD e = WinceFaultHit("SetDevicePower")) return e;
  if (!NamedDevice(device, device_flags) || state < D0 || state > D4) return ERROR_INVALID_PARAMETER;
  WinceJournal("power", "SetDevicePower\t" + WinceToUtf8(NameOf(device)) + "\t" + StateName(state));
  return ERROR_SUCCESS;
}
