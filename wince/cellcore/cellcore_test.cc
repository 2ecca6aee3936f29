// The Connection Manager answers from the device profile: set-up, status,
// proxy, the connections in use, notifications and the registry's state values.
#include <doctest/doctest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "connmgr.h"
#include "testing/test_device.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_modules.h"
#include "wince_registry.h"
#include "wince_strings.h"
#include "wince_threads.h"
#include "wince_windows.h"

namespace {

// Runs the connection manager's calls against a device whose profile each test case supplies, and
// checks results, statuses, handles, posted messages and registry values. Most cases go through
// Establish, which fills the request from Info and returns the call's three outputs together.
// Info's message number and lParam come back in PostedStatuses, which compares them, so the two
// must change together. The timing case freezes the device clock and runs the set-up on a second
// thread, while the test thread advances the clock and looks on.
CONNMGR_CONNECTIONINFO Info(HWND window = nullptr) {
  CONNMGR_CONNECTIONINFO info{};
  info.cbSize = sizeof info;
  info.dwParams = CONNMGR_PARAM_GUIDDESTNET;
  info.dwFlags = CONNMGR_FLAG_PROXY_HTTP;
  info.dwPriority = CONNMGR_PRIORITY_USERINTERACTIVE;
  info.guidDestNet = IID_DestNetInternet;
  info.hWnd = window;
  info.uMsg = WM_APP + 7;
  info.lParam = 1234;
  return info;
}

// The outputs of one set-up call, kept together so that a case can still look at status and handle
// after a failure.
struct Setup {
  HRESULT result;
  HANDLE connection;
  DWORD status;
};

Setup Establish(DWORD timeout = 60000, HWND window = nullptr) {
  CONNMGR_CONNECTIONINFO info = Info(window);
  // Starts from failure values, so an output that the call leaves alone is still defined when a
  // case compares it.
  Setup s{E_FAIL, nullptr, 0};
  s.result = ConnMgrEstablishConnectionSync(&info, &s.connection, timeout, &s.status);
  return s;
}

// Opening the key is a REQUIRE because nothing after it works without a key. The query is only a
// CHECK, so value starts at 0xDEAD, which matches none of the values the callers expect.
DWORD ReadDword(const char16_t* key_path, const char16_t* name) {
  HKEY key = nullptr;
  REQUIRE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, 0, &key) == ERROR_SUCCESS);
  DWORD value = 0xDEAD;
  DWORD size = sizeof value;
  DWORD type = 0;
  CHECK(RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS);
  CHECK(type == REG_DWORD);
  RegCloseKey(key);
  return value;
}

// Asks twice: the call without a buffer reports the size needed, the second one fills a buffer of
// that size. The pairs keep the order of the list, so comparisons with the result depend on order
// too.
std::vector<std::pair<DWORD, DWORD>> Detailed() {
  DWORD size = 0;
  CHECK(ConnMgrQueryDetailedStatus(nullptr, &size) == CONNMGR_E_INSUFFICIENT_BUFFER);
  std::vector<std::pair<DWORD, DWORD>> out;
  // Without connections the first call still answers CONNMGR_E_INSUFFICIENT_BUFFER but leaves a
  // size of 0, and there is nothing to fetch.
  if (size == 0) return out;
  std::vector<unsigned char> buffer(size);
  auto* first = reinterpret_cast<CONNMGR_CONNECTION_DETAILED_STATUS*>(buffer.data());
  REQUIRE(ConnMgrQueryDetailedStatus(first, &size) == S_OK);
  // The entries live in the local buffer, so type and subtype are copied out before it goes away.
  for (auto* e = first; e != nullptr; e = e->pNext) {
    CHECK(e->dwConnectionStatus == CONNMGR_STATUS_CONNECTED);
    out.push_back({e->dwType, e->dwSubtype});
  }
  return out;
}

LRESULT CALLBACK PlainProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

HWND PlainWindow() {
  // The static initialiser registers the class once per process; registering the same name again
  // would fail and give a zero atom.
  static ATOM atom = [] {
    WNDCLASSW c{};
    c.lpfnWndProc = &PlainProc;
    c.lpszClassName = u"ConnMgrTest";
    return RegisterClassW(&c);
  }();
  REQUIRE(atom != 0);
  return CreateWindowExW(0, u"ConnMgrTest", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

// Empties the window's queue and returns the status carried in each wParam, oldest first. Because
// messages are removed, a later call sees only what was posted since. It must run on the thread
// that created the window, as PeekMessageW reads the calling thread's queue.
std::vector<WPARAM> PostedStatuses(HWND window) {
  std::vector<WPARAM> out;
  MSG msg;
  while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) {
    CHECK(msg.message == WM_APP + 7);
    CHECK(msg.lParam == 1234);
    out.push_back(msg.wParam);
  }
  return out;
}

// Waits (in real time, briefly) until the set-up call has been entered `n`
// times in this process.
void AwaitSetupsInHostTime(int n) {
  // At most 2000 sleeps of one millisecond, so a set-up that never starts ends in a failed REQUIRE
  // and not in a hang. The sleep uses host time because the device clock may be frozen.
  for (int i = 0; i < 2000 && WinceFaultCount("ConnMgrEstablishConnectionSync") < n; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  REQUIRE(WinceFaultCount("ConnMgrEstablishConnectionSync") >= n);
}

// Waits (in real time, briefly) until a wait of this process is due ms ahead
// of the device clock.
bool WaitUntilWaitingInHostTime(int64_t ms) {
  // Both clock values are in microseconds, so 5000 ms is looked for as a distance of 5000000. The
  // exact comparison suits a frozen clock; on a running one the distance shrinks between two
  // looks.
  for (int i = 0; i < 2000 && WinceClockNextWaitMicros() - WinceClockTickMicros() != ms * 1000; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return WinceClockNextWaitMicros() - WinceClockTickMicros() == ms * 1000;
}

}  // namespace

TEST_CASE("a connected device opens a connection, reports it and releases it") {
  TestDevice device;
  Setup s = Establish();
  REQUIRE(s.result == S_OK);
  CHECK(s.status == CONNMGR_STATUS_CONNECTED);
  REQUIRE(s.connection != nullptr);
  DWORD status = 0;
  CHECK(ConnMgrConnectionStatus(s.connection, &status) == S_OK);
  CHECK(status == CONNMGR_STATUS_CONNECTED);
  PROXY_CONFIG proxy{};
  // The profile names no proxy, so the proxy query fails although the connection is open.
  CHECK(ConnMgrProviderMessage(s.connection, &IID_ConnPrv_IProxyExtension, nullptr, 0, 0,
                               reinterpret_cast<BYTE*>(&proxy), sizeof proxy) == E_FAIL);
  CHECK(Detailed() == std::vector<std::pair<DWORD, DWORD>>{{CM_CONNTYPE_CELLULAR, 0}});
  CHECK(ConnMgrReleaseConnection(s.connection, 0) == S_OK);
  // The first release ended the handle, so a second release and a status query both reject it as
  // an argument.
  CHECK(ConnMgrReleaseConnection(s.connection, 0) == E_INVALIDARG);
  CHECK(ConnMgrConnectionStatus(s.connection, &status) == E_INVALIDARG);
}

TEST_CASE("a device without a network has no path, and its open connection drops when the network goes") {
  TestDevice device;
  Setup s = Establish();
  REQUIRE(s.result == S_OK);
  // The profile is rewritten while the connection is open. The handle stays valid and reports the
  // loss, and it still has to be released at the end.
  device.WriteProfile("connmgr.connected = 0\n");
  DWORD status = 0;
  CHECK(ConnMgrConnectionStatus(s.connection, &status) == S_OK);
  CHECK(status == CONNMGR_STATUS_DISCONNECTED);
  Setup again = Establish();
  CHECK(again.result == E_FAIL);
  CHECK(again.status == CONNMGR_STATUS_NOPATHTODESTINATION);
  // A failed set-up hands out no handle, so there is nothing to release for it.
  CHECK(again.connection == nullptr);
  CHECK(Detailed().empty());
  CHECK(ConnMgrReleaseConnection(s.connection, 0) == S_OK);
}

TEST_CASE("the first N set-ups of a process fail, then they succeed") {
  TestDevice device("connmgr.fail_first = 2\n");
  // With fail_first = 2, calls one and two fail and the third, after the loop, succeeds.
  for (int i = 0; i < 2; ++i) {
    Setup s = Establish();
    CHECK(s.result == E_FAIL);
    CHECK(s.status == CONNMGR_STATUS_CONNECTIONFAILED);
  }
  Setup s = Establish();
  REQUIRE(s.result == S_OK);
  CHECK(ConnMgrReleaseConnection(s.connection, 0) == S_OK);
}

TEST_CASE("the proxy and the connection kinds come from the profile") {
  TestDevice device("connmgr.proxy = proxy.test:8080\nconnmgr.kinds = cellular, wifi, desktop\n");
  Setup s = Establish();
  REQUIRE(s.result == S_OK);
  PROXY_CONFIG proxy{};
  REQUIRE(ConnMgrProviderMessage(s.connection, &IID_ConnPrv_IProxyExtension, nullptr, 0, 0,
                                 reinterpret_cast<BYTE*>(&proxy), sizeof proxy) == S_OK);
  CHECK(std::u16string(proxy.szProxyServer) == u"proxy.test:8080");
  CHECK(Detailed() == std::vector<std::pair<DWORD, DWORD>>{{CM_CONNTYPE_CELLULAR, 0},
                                                           {CM_CONNTYPE_NIC, CM_CONNSUBTYPE_NIC_WIFI},
                                                           {CM_CONNTYPE_PC, CM_CONNSUBTYPE_PC_DESKTOPPASSTHROUGH}});
  // Offers room for one entry where the profile gives three. The call must refuse and write the
  // full size needed back into size.
  DWORD size = sizeof(CONNMGR_CONNECTION_DETAILED_STATUS);
  std::vector<unsigned char> small(size);
  CHECK(ConnMgrQueryDetailedStatus(reinterpret_cast<CONNMGR_CONNECTION_DETAILED_STATUS*>(small.data()), &size) ==
        CONNMGR_E_INSUFFICIENT_BUFFER);
  CHECK(size == 3 * sizeof(CONNMGR_CONNECTION_DETAILED_STATUS));
  CHECK(ConnMgrReleaseConnection(s.connection, 0) == S_OK);
}

TEST_CASE("the state values in the registry follow the profile from the module's first use") {
  struct Case {
    const char* profile;
    DWORD status;
    DWORD desktop;
    DWORD network;
  };
  // Expected Status, Desktop and Network values per profile. Cellular contributes 0x1000, also as
  // the default kind, and roaming contributes 0x200, so both give 0x1200. In the last row the
  // device is not connected: the wifi count drops to 0 while the roaming bit stays.
  const Case cases[] = {
      {"", 0x1000, 0, 0},
      {"phone.roaming = 1\n", 0x1200, 0, 0},
      {"connmgr.kinds = wifi\n", 0, 0, 1},
      {"connmgr.kinds = desktop, cellular\n", 0x1000, 1, 0},
      {"connmgr.connected = 0\nconnmgr.kinds = wifi\nphone.roaming = 1\n", 0x200, 0, 0},
  };
  for (const Case& c : cases) {
    CAPTURE(c.profile);
    TestDevice device(c.profile);
    HKEY key = nullptr;
    // The key must not exist yet; this shows that the module writes its values at its first use
    // and not at device start.
    CHECK(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", 0, 0, &key) == ERROR_FILE_NOT_FOUND);
    DWORD size = 0;
    // The answer does not matter here; the call only serves as the module's first use.
    ConnMgrQueryDetailedStatus(nullptr, &size);
    CHECK(ReadDword(u"System\\State\\Phone", u"Status") == c.status);
    CHECK(ReadDword(u"System\\State\\Connections\\Desktop", u"Count") == c.desktop);
    CHECK(ReadDword(u"System\\State\\Connections\\Network", u"Count") == c.network);
  }
}

TEST_CASE("a set-up takes the profile's delay in device time and times out in device time") {
  TestDevice device("connmgr.delay_ms = 5000\n");
  // From here device time moves only through WinceClockAdvance, so the delays below are exact and
  // cost no real waiting.
  WinceClockFreeze(true);
  SUBCASE("the delay passes within the time-out") {
    Setup s{};
    // Atomic because the test thread reads it while the worker runs. The plain s is read only
    // after join.
    std::atomic<bool> done{false};
    std::thread worker([&] {
      s = Establish(8000);
      done = true;
    });
    AwaitSetupsInHostTime(1);
    // The set-up waits on the device clock: before the last millisecond it
    // is still pending, with that millisecond left.
    REQUIRE(WaitUntilWaitingInHostTime(5000));
    // 4999 of the 5000 ms pass, which leaves 1 ms, or 1000 microseconds, until the wait is due.
    WinceClockAdvance(4999);
    CHECK(WinceClockNextWaitMicros() - WinceClockTickMicros() == 1000);
    CHECK_FALSE(done);
    // The last millisecond makes the wait due, so the worker can finish and join returns.
    WinceClockAdvance(1);
    worker.join();
    CHECK(s.result == S_OK);
    CHECK(ConnMgrReleaseConnection(s.connection, 0) == S_OK);
  }
  SUBCASE("the time-out ends the set-up first") {
    Setup s{};
    std::thread worker([&] { s = Establish(3000); });
    AwaitSetupsInHostTime(1);
    // The time-out of 3000 ms is reached before the delay of 5000 ms, so the call gives up while
    // its status is still waiting, and without a handle.
    WinceClockAdvance(3000);
    worker.join();
    CHECK(s.result == CONNMGR_E_TIMEOUT);
    CHECK(s.status == CONNMGR_STATUS_WAITINGCONNECTION);
    CHECK(s.connection == nullptr);
  }
  WinceClockFreeze(false);
}

TEST_CASE("status changes of a set-up are posted to the window it names") {
  TestDevice device("connmgr.fail_first = 1\n");
  HWND window = PlainWindow();
  REQUIRE(window != nullptr);
  Setup failed = Establish(60000, window);
  CHECK(failed.result == E_FAIL);
  // The waiting status comes first, then the outcome. Reading the queue here also empties it for
  // the second set-up.
  CHECK(PostedStatuses(window) == std::vector<WPARAM>{CONNMGR_STATUS_WAITINGCONNECTION, CONNMGR_STATUS_CONNECTIONFAILED});
  Setup s = Establish(60000, window);
  REQUIRE(s.result == S_OK);
  CHECK(PostedStatuses(window) == std::vector<WPARAM>{CONNMGR_STATUS_WAITINGCONNECTION, CONNMGR_STATUS_CONNECTED});
  CHECK(ConnMgrReleaseConnection(s.connection, 0) == S_OK);
  DestroyWindow(window);
}

TEST_CASE("the module is found by name, can be left out, and its calls take faults") {
  SUBCASE("bound at run time") {
    TestDevice device;
    HMODULE module = LoadLibraryW(u"cellcore");
    REQUIRE(module != nullptr);
    for (const char16_t* name : {u"ConnMgrEstablishConnectionSync", u"ConnMgrConnectionStatus",
                                 u"ConnMgrReleaseConnection", u"ConnMgrProviderMessage",
                                 u"ConnMgrQueryDetailedStatus"}) {
      CHECK(reinterpret_cast<void*>(GetProcAddressW(module, name)) != nullptr);
    }
    CHECK(FreeLibrary(module));
  }
  SUBCASE("left out") {
    TestDevice device("module.cellcore = 0\n");
    // A module switched off in the profile behaves like one that is not installed.
    CHECK(LoadLibraryW(u"cellcore.dll") == nullptr);
    CHECK(GetLastError() == ERROR_MOD_NOT_FOUND);
  }
  SUBCASE("faults") {
    TestDevice device;
    WinceFaultArm("ConnMgrEstablishConnectionSync", 1, ERROR_NOT_ENOUGH_MEMORY, false);
    Setup s = Establish();
    // The armed error 8 comes back as an HRESULT: 0x80070000 marks a Win32 error and the low word
    // holds the 8. The fault hits one call, so the next set-up succeeds.
    CHECK(s.result == static_cast<HRESULT>(0x80070008u));
    s = Establish();
    REQUIRE(s.result == S_OK);
    WinceFaultArm("ConnMgrConnectionStatus", 1, ERROR_GEN_FAILURE, false);
    DWORD status = 0;
    CHECK(FAILED(ConnMgrConnectionStatus(s.connection, &status)));
    CHECK(ConnMgrReleaseConnection(s.connection, 0) == S_OK);
  }
}
