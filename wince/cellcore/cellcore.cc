// The Connection Manager ("cellcore"): the device's data connection as the
// device profile describes it, and the state values it leaves in the registry.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "connmgr.h"
#include "wince/coredll/device_internal.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_registry.h"
#include "wince_windows.h"

namespace {

// Bits of the Status value that FirstUse writes under System\State\Phone.
constexpr DWORD kPhoneDataCoverage = 0x1000;
constexpr DWORD kPhoneRoaming = 0x200;

// Carries no data: the object's address serves as the handle, and being in State::connections is
// what makes it open.
struct Connection {
  int unused = 0;
};

// Process state, forgotten by WinceResetProcessState.
struct State {
  // Guards all the fields below.
  std::mutex mutex;
  // Set by the first FirstUse after a reset, so the state values are written once.
  bool registry_written = false;
  int setups = 0;  // set-ups started in this process
  // Owns its objects: ConnMgrReleaseConnection deletes one, ForgetState all that are left.
  std::set<Connection*> connections;
};

State& TheState() {
  // Allocated on first use and not destroyed at exit, so it can still be used by code that runs
  // during static construction or destruction.
  static State* state = new State();
  return *state;
}

// Closes the open connections, so old handles are refused from here on, and clears
// registry_written so that the next call writes the state values for the new profile.
void ForgetState() {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.registry_written = false;
  s.setups = 0;
  for (Connection* c : s.connections) delete c;
  s.connections.clear();
}

bool ProfileConnected() { return WinceProfileBool("connmgr.connected", true); }

std::vector<std::string> Kinds() {
  // A profile without the entry means one cellular connection. An entry that is present is taken
  // as it stands.
  if (!WinceProfileHas("connmgr.kinds")) return {"cellular"};
  return WinceProfileList("connmgr.kinds");
}

DWORD CountOf(const std::vector<std::string>& kinds, const char* kind) {
  return static_cast<DWORD>(std::count(kinds.begin(), kinds.end(), kind));
}

void WriteDword(const char16_t* key_path, const char16_t* name, DWORD value) {
  HKEY key = nullptr;
  // A key that cannot be created is passed over in silence: the export that led here goes on
  // without the value.
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, nullptr, 0, 0, nullptr, &key, nullptr) != ERROR_SUCCESS) return;
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

// Every export calls this: the state values exist from the module's first
// use on.
void FirstUse() {
  State& s = TheState();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.registry_written) return;
    // Set under the lock, so just one thread goes on to write. The lock is released before the
    // profile and the registry are used, so neither is called with it held.
    s.registry_written = true;
  }
  bool connected = ProfileConnected();
  // Without a connection the list is empty, which makes both counts 0 and leaves out the coverage
  // bit. Roaming is read separately and can still be set. For example, cellular and wifi with
  // roaming give Status 0x1200, Desktop 0 and Network 1.
  std::vector<std::string> kinds = connected ? Kinds() : std::vector<std::string>{};
  DWORD status = 0;
  if (CountOf(kinds, "cellular") > 0) status |= kPhoneDataCoverage;
  if (WinceProfileBool("phone.roaming", false)) status |= kPhoneRoaming;
  WriteDword(u"System\\State\\Phone", u"Status", status);
  WriteDword(u"System\\State\\Connections\\Desktop", u"Count", CountOf(kinds, "desktop"));
  WriteDword(u"System\\State\\Connections\\Network", u"Count", CountOf(kinds, "wifi"));
}

// S_OK when the call goes ahead, else the result it fails with.
HRESULT Enter(const char* call) {
  // An armed Win32 error becomes a failing HRESULT, for example 8 becomes 0x80070008. It is
  // checked before FirstUse, so a call that fails this way writes no state values.
  if (DWORD e = WinceFaultHit(call)) return static_cast<HRESULT>(0x80070000u | e);
  FirstUse();
  return S_OK;
}

bool IsOpen(HANDLE connection) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  // The handle is just compared with the known addresses, not followed, so a null or released one
  // gives false.
  return s.connections.count(static_cast<Connection*>(connection)) != 0;
}

void Notify(const CONNMGR_CONNECTIONINFO* info, DWORD status) {
  // Posted, not sent, so the caller does not wait for the window. The status travels as wParam and
  // the caller's own lParam comes back unchanged.
  if (info->hWnd != nullptr) PostMessageW(info->hWnd, info->uMsg, status, info->lParam);
}

// Sleeps (in device time, as every wait) until `delay_ms` have passed since
// start_us, or until timeout_ms have; true when the delay ended first (or
// both together).
bool WaitDeviceTime(int64_t start_us, int64_t delay_ms, int64_t timeout_ms) {
  // Ends at the nearer of the two limits. With a delay of 500 and a timeout of 200 it sleeps until
  // 200 ms after the start and gives false. The factor 1000 turns milliseconds into the clock's
  // microseconds.
  WinceSleepUntil(start_us + std::min(delay_ms, timeout_ms) * 1000);
  return delay_ms <= timeout_ms;
}

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" HRESULT ConnMgrEstablishConnectionSync(CONNMGR_CONNECTIONINFO* info, HANDLE* connection, DWORD timeout,
                                                  DWORD* status) {
  // The start is taken before anything else, so that a test that sees the
  // call counted can move the clock without the move being missed.
  int64_t start_us = WinceClockTickMicros();
  // S_OK is 0, so the body runs just when Enter reports something else. The other exports use the
  // same test.
  if (HRESULT hr = Enter("ConnMgrEstablishConnectionSync")) return hr;
  if (info == nullptr || connection == nullptr || status == nullptr || info->cbSize != sizeof *info) {
    return E_INVALIDARG;
  }
  *connection = nullptr;
  int setup = 0;
  {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Counted after the argument checks, so a call with bad arguments uses no number, while one
    // that later times out does. The value is copied under the lock and stays this call's own.
    setup = ++s.setups;
  }
  Notify(info, CONNMGR_STATUS_WAITINGCONNECTION);
  // On a timeout the window has been told of the waiting state but gets no final message, and no
  // connection is made.
  if (!WaitDeviceTime(start_us, WinceProfileInt("connmgr.delay_ms", 0), timeout)) {
    *status = CONNMGR_STATUS_WAITINGCONNECTION;
    return CONNMGR_E_TIMEOUT;
  }
  DWORD result = CONNMGR_STATUS_CONNECTED;
  // Checked before the planned failures, so a wrong destination is reported as having no path even
  // while connmgr.fail_first still applies.
  if (!ProfileConnected() || !SameGuid(info->guidDestNet, IID_DestNetInternet)) {
    result = CONNMGR_STATUS_NOPATHTODESTINATION;
  } else if (setup <= WinceProfileInt("connmgr.fail_first", 0)) {
    // With connmgr.fail_first at 2, set-ups 1 and 2 fail and the third connects.
    result = CONNMGR_STATUS_CONNECTIONFAILED;
  }
  *status = result;
  // The window is told of the result whether the set-up worked or not, and before the handle is
  // stored for the caller.
  Notify(info, result);
  if (result != CONNMGR_STATUS_CONNECTED) return E_FAIL;
  // Made just on success, so a failed call leaves the caller's handle null and nothing to release.
  auto* opened = new Connection();
  {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.connections.insert(opened);
  }
  *connection = opened;
  return S_OK;
}

// Reads the profile at the time of the call, so an open connection turns to disconnected when the
// profile changes. The handle itself stays open.
extern "C" HRESULT ConnMgrConnectionStatus(HANDLE connection, DWORD* status) {
  if (HRESULT hr = Enter("ConnMgrConnectionStatus")) return hr;
  if (status == nullptr || !IsOpen(connection)) return E_INVALIDARG;
  *status = ProfileConnected() ? CONNMGR_STATUS_CONNECTED : CONNMGR_STATUS_DISCONNECTED;
  return S_OK;
}

extern "C" HRESULT ConnMgrReleaseConnection(HANDLE connection, LONG) {
  if (HRESULT hr = Enter("ConnMgrReleaseConnection")) return hr;
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Found and removed under one lock, so two threads releasing the same handle cannot both delete
  // it. The second gets E_INVALIDARG.
  auto it = s.connections.find(static_cast<Connection*>(connection));
  if (it == s.connections.end()) return E_INVALIDARG;
  delete *it;
  s.connections.erase(it);
  return S_OK;
}

extern "C" HRESULT ConnMgrProviderMessage(HANDLE connection, const GUID* provider, DWORD*, DWORD, DWORD,
                                          BYTE* params, ULONG params_size) {
  if (HRESULT hr = Enter("ConnMgrProviderMessage")) return hr;
  // Just the proxy extension is answered, and the buffer must have exactly the size of
  // PROXY_CONFIG, as it is written through that type below.
  if (!IsOpen(connection) || provider == nullptr || !SameGuid(*provider, IID_ConnPrv_IProxyExtension) ||
      params == nullptr || params_size != sizeof(PROXY_CONFIG)) {
    return E_INVALIDARG;
  }
  std::u16string proxy = WinceToUtf16(WinceProfileString("connmgr.proxy"));
  // A name as long as the field is refused too, because the terminating zero written below needs
  // one place. No proxy in the profile is a failure, not an empty answer.
  if (proxy.empty() || proxy.size() >= PROXY_CONFIG_MAX_SERVER) return E_FAIL;
  auto* config = reinterpret_cast<PROXY_CONFIG*>(params);
  config->dwEnable = TRUE;
  std::copy(proxy.begin(), proxy.end(), config->szProxyServer);
  config->szProxyServer[proxy.size()] = 0;
  return S_OK;
}

// Works in two steps: a call without a buffer, or with one too small, gets the needed size, and a
// second call with that size gets the entries.
extern "C" HRESULT ConnMgrQueryDetailedStatus(CONNMGR_CONNECTION_DETAILED_STATUS* status, DWORD* size) {
  if (HRESULT hr = Enter("ConnMgrQueryDetailedStatus")) return hr;
  if (size == nullptr) return E_INVALIDARG;
  std::vector<std::string> kinds = ProfileConnected() ? Kinds() : std::vector<std::string>{};
  DWORD needed = static_cast<DWORD>(kinds.size() * sizeof(CONNMGR_CONNECTION_DETAILED_STATUS));
  // A null buffer gets this result even when there are no connections, with a size of 0. A buffer
  // that is not null then succeeds, and no entry is written.
  if (status == nullptr || *size < needed) {
    *size = needed;
    return CONNMGR_E_INSUFFICIENT_BUFFER;
  }
  *size = needed;
  for (size_t i = 0; i < kinds.size(); ++i) {
    CONNMGR_CONNECTION_DETAILED_STATUS& entry = status[i];
    std::memset(&entry, 0, sizeof entry);
    // Links the entries inside the caller's own buffer, so the chain holds just while that buffer
    // stays in place. The last entry ends it with null.
    entry.pNext = i + 1 < kinds.size() ? &status[i + 1] : nullptr;
    entry.dwVer = 1;
    entry.guidDestNet = IID_DestNetInternet;
    entry.dwConnectionStatus = CONNMGR_STATUS_CONNECTED;
    if (kinds[i] == "wifi") {
      entry.dwType = CM_CONNTYPE_NIC;
      entry.dwSubtype = CM_CONNSUBTYPE_NIC_WIFI;
    } else if (kinds[i] == "desktop") {
      entry.dwType = CM_CONNTYPE_PC;
      entry.dwSubtype = CM_CONNSUBTYPE_PC_DESKTOPPASSTHROUGH;
    } else {
      // Takes in each kind that is neither wifi nor desktop, not just the word cellular, which
      // FirstUse insists on for the coverage bit. The subtype stays 0 from the memset.
      entry.dwType = CM_CONNTYPE_CELLULAR;
    }
  }
  return S_OK;
}

namespace {
const WinceExport kExports[] = {
    {"ConnMgrEstablishConnectionSync", 0, reinterpret_cast<void*>(&ConnMgrEstablishConnectionSync)},
    {"ConnMgrConnectionStatus", 0, reinterpret_cast<void*>(&ConnMgrConnectionStatus)},
    {"ConnMgrReleaseConnection", 0, reinterpret_cast<void*>(&ConnMgrReleaseConnection)},
    {"ConnMgrProviderMessage", 0, reinterpret_cast<void*>(&ConnMgrProviderMessage)},
    {"ConnMgrQueryDetailedStatus", 0, reinterpret_cast<void*>(&ConnMgrQueryDetailedStatus)},
};
struct Register {
  // Runs during static construction, so the module can be found by name without a call from
  // elsewhere, and the reset hook is in place before a connection can be opened.
  Register() {
    WinceRegisterBuiltinModule("cellcore", kExports, sizeof kExports / sizeof kExports[0]);
    WinceAddResetHook(&ForgetState);
  }
} g_register;
}  // namespace
