// The adapters and the "UIO1:" driver answer from the device profile with the
// platform's bytes and errors; the power calls are journaled.
#include <doctest/doctest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "iphlpapi.h"
#include "ndisuio.h"
#include "testing/test_device.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_files.h"
#include "wince_ioctl.h"
#include "wince_modules.h"
#include "wince_threads.h"

namespace {

// Drives the adapter list, the driver and the power calls through their public functions and
// checks payload bytes, error codes and journal lines. Each case builds a TestDevice from this
// profile, and WriteProfile swaps the profile midway where other switches are needed. Query wraps
// one open, request and close, and U32At picks numbers out of its payload. The profile pairs a
// wired with a wireless adapter, spells addresses with dashes and with colons, and gives the
// second access point an SSID of exactly 32 bytes.
const char kProfile[] =
    "net.adapters = ETH1, WLAN1\n"
    "net.adapter.ETH1.mac = 00-50-BF-00-00-01\n"
    "net.adapter.WLAN1.wireless = 1\n"
    "net.adapter.WLAN1.mac = 00:1A:2B:3C:4D:5E\n"
    "wifi.access_points = home, long\n"
    "wifi.ap.home.bssid = 00-11-22-33-44-55\n"
    "wifi.ap.home.ssid = Home\n"
    "wifi.ap.home.rssi = -65\n"
    "wifi.ap.long.bssid = 66-77-88-99-AA-BB\n"
    "wifi.ap.long.ssid_hex = 4142434445464748494A4B4C4D4E4F505152535455565758595A303132333435\n";

constexpr DWORD kDataOffset = offsetof(NDISUIO_QUERY_OID, Data);

HANDLE OpenDriver() {
  return CreateFileW(u"UIO1:", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_READONLY,
                     nullptr);
}

// On failure data is empty and error holds the last error; on success error is 0.
struct QueryResult {
  bool ok;
  DWORD error;
  std::vector<BYTE> data;
};

// Sends the request and receives the answer in the same buffer, so buffer_size must be at least
// the size of the request structure.
QueryResult Query(const char16_t* adapter, NDIS_OID oid, DWORD buffer_size = 8192) {
  HANDLE driver = OpenDriver();
  REQUIRE(driver != INVALID_HANDLE_VALUE);
  std::vector<BYTE> buffer(buffer_size, 0);
  NDISUIO_QUERY_OID query{};
  query.Oid = oid;
  query.ptcDeviceName = adapter;
  std::memcpy(buffer.data(), &query, sizeof query);
  DWORD returned = 0;
  QueryResult result{};
  result.ok = DeviceIoControl(driver, IOCTL_NDISUIO_QUERY_OID_VALUE, buffer.data(), sizeof query, buffer.data(),
                              buffer_size, &returned, nullptr) != FALSE;
  // Read before CloseHandle, which could replace the last error.
  result.error = result.ok ? 0 : GetLastError();
  // The returned count includes the header, so the payload runs from kDataOffset up to it.
  if (result.ok) result.data.assign(buffer.begin() + kDataOffset, buffer.begin() + returned);
  CHECK(CloseHandle(driver));
  return result;
}

// Copies because the offset may be unaligned. It checks no bounds, so callers first make sure of
// the size.
uint32_t U32At(const std::vector<BYTE>& bytes, size_t at) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

}  // namespace

TEST_CASE("GetAdaptersInfo answers the size without a buffer, then the profile's adapters in order") {
  TestDevice device(kProfile);
  ULONG size = 0;
  CHECK(GetAdaptersInfo(nullptr, &size) == ERROR_BUFFER_OVERFLOW);
  REQUIRE(size == 2 * sizeof(IP_ADAPTER_INFO));
  // One byte short of two records. A variable of its own keeps size intact for the call that must
  // succeed.
  ULONG too_small = size - 1;
  std::vector<BYTE> buffer(size);
  auto* first = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
  CHECK(GetAdaptersInfo(first, &too_small) == ERROR_BUFFER_OVERFLOW);
  REQUIRE(GetAdaptersInfo(first, &size) == ERROR_SUCCESS);
  CHECK(std::string(first->AdapterName) == "ETH1");
  REQUIRE(first->Next != nullptr);
  CHECK(std::string(first->Next->AdapterName) == "WLAN1");
  // The last byte of 00:1A:2B:3C:4D:5E, which shows that the address was read to its end.
  CHECK(first->Next->Address[5] == 0x5E);
  CHECK(first->Next->Next == nullptr);

  // No adapters at all is an error of its own, not a required size of 0.
  device.WriteProfile("");
  CHECK(GetAdaptersInfo(nullptr, &size) == ERROR_NO_DATA);
}

TEST_CASE("iphlpapi is bound by name") {
  TestDevice device(kProfile);
  HMODULE module = LoadLibraryW(u"iphlpapi");
  REQUIRE(module != nullptr);
  // The inner parentheses hand doctest a single bool, so it does not have to print function
  // pointers.
  CHECK((GetProcAddressW(module, u"GetAdaptersInfo") == reinterpret_cast<FARPROC>(&GetAdaptersInfo)));
  FreeLibrary(module);
}

TEST_CASE("The driver answers the own address, the power mode of a wireless adapter only, and scans") {
  TestDevice device(kProfile);
  QueryResult mac = Query(u"WLAN1", OID_802_3_PERMANENT_ADDRESS);
  REQUIRE(mac.ok);
  CHECK(mac.data == std::vector<BYTE>{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
  CHECK(Query(u"WLAN1", OID_802_11_POWER_MODE).ok);
  QueryResult wired = Query(u"ETH1", OID_802_11_POWER_MODE);
  CHECK_FALSE(wired.ok);
  CHECK(wired.error == ERROR_NOT_SUPPORTED);
  CHECK(Query(u"NONE", OID_802_3_PERMANENT_ADDRESS).error == ERROR_FILE_NOT_FOUND);

  HANDLE driver = OpenDriver();
  NDISUIO_SET_OID scan{};
  scan.Oid = OID_802_11_BSSID_LIST_SCAN;
  scan.ptcDeviceName = u"WLAN1";
  CHECK(DeviceIoControl(driver, IOCTL_NDISUIO_SET_OID_VALUE, &scan, sizeof scan, nullptr, 0, nullptr, nullptr));
  // The same request on the wired adapter must be refused.
  scan.ptcDeviceName = u"ETH1";
  CHECK_FALSE(DeviceIoControl(driver, IOCTL_NDISUIO_SET_OID_VALUE, &scan, sizeof scan, nullptr, 0, nullptr, nullptr));
  // An unknown control code is refused before the null buffers matter.
  CHECK(DeviceIoControl(driver, 0x999, nullptr, 0, nullptr, 0, nullptr, nullptr) == FALSE);
  CHECK(GetLastError() == ERROR_NOT_SUPPORTED);
  CHECK(CloseHandle(driver));
  // The scan still names ETH1, which an open driver refuses with ERROR_NOT_SUPPORTED; the
  // different error shows that the closed handle is noticed first.
  CHECK(DeviceIoControl(driver, IOCTL_NDISUIO_SET_OID_VALUE, &scan, sizeof scan, nullptr, 0, nullptr, nullptr) ==
        FALSE);
  CHECK(GetLastError() == ERROR_INVALID_HANDLE);
}

TEST_CASE("The BSSID list is laid out byte for byte: length at 0, MAC at 4, SSID field at 16, RSSI at 52") {
  TestDevice device(kProfile);
  QueryResult list = Query(u"WLAN1", OID_802_11_BSSID_LIST);
  REQUIRE(list.ok);
  // 4 bytes of count and two items of 104 bytes make 212. The reads below depend on this size,
  // hence REQUIRE.
  REQUIRE(list.data.size() == 4 + 2 * 104);
  CHECK(U32At(list.data, 0) == 2);
  const size_t home = 4;
  CHECK(U32At(list.data, home) == 104);
  CHECK(std::vector<BYTE>(list.data.begin() + home + 4, list.data.begin() + home + 10) ==
        std::vector<BYTE>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
  CHECK(U32At(list.data, home + 12) == 4);
  // Five bytes are compared so that the zero after the name is covered too.
  CHECK(std::memcmp(list.data.data() + home + 16, "Home\0", 5) == 0);
  // -65 read as unsigned: 2^32 - 65 is 0xFFFFFFBF.
  CHECK(U32At(list.data, home + 52) == 0xFFFFFFBFu);
  // The second item starts at 4 + 104 = 108. Its SSID fills the field, so only the length marks
  // its end.
  const size_t long_ssid = home + 104;
  CHECK(U32At(list.data, long_ssid + 12) == 32);
  CHECK(std::memcmp(list.data.data() + long_ssid + 16, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 32) == 0);
}

TEST_CASE("Switches: a short item, a cut list, a small buffer refused, queries failing until powered") {
  TestDevice device(std::string(kProfile) + "wifi.ap.home.length = 100\nndisuio.list_cut = 50\n");
  QueryResult list = Query(u"WLAN1", OID_802_11_BSSID_LIST);
  REQUIRE(list.ok);
  // The cut falls 46 bytes into the first item, yet the count still says 2 and the item still
  // states its own length of 100.
  CHECK(list.data.size() == 50);
  CHECK(U32At(list.data, 0) == 2);
  CHECK(U32At(list.data, 4) == 100);

  device.WriteProfile(std::string(kProfile) + "ndisuio.list_needs_buffer = 16384\n");
  // The default buffer of 8192 bytes has ample room for the 212-byte list, but it is below the
  // minimum of 16384; 0x8000 is above it.
  CHECK(Query(u"WLAN1", OID_802_11_BSSID_LIST).error == ERROR_INVALID_USER_BUFFER);
  CHECK(Query(u"WLAN1", OID_802_11_BSSID_LIST, 0x8000).ok);

  device.WriteProfile(std::string(kProfile) + "ndisuio.needs_power = 1\n");
  CHECK(Query(u"WLAN1", OID_802_11_POWER_MODE).error == ERROR_GEN_FAILURE);
  // Device class, backslash and adapter name: the driver builds the same string to look for a
  // requirement.
  const char16_t name[] = u"{98C5250D-C29A-4985-AE5F-AFE5367E5006}\\WLAN1";
  HANDLE requirement = SetPowerRequirement(const_cast<char16_t*>(name), D1, POWER_NAME | POWER_FORCE, nullptr, 0);
  REQUIRE(requirement != nullptr);
  CHECK(Query(u"WLAN1", OID_802_11_POWER_MODE).ok);
  CEDEVICE_POWER_STATE state = PwrDeviceUnspecified;
  CHECK(GetDevicePower(const_cast<char16_t*>(name), POWER_NAME | POWER_FORCE, &state) == ERROR_SUCCESS);
  CHECK(state == D1);
  CHECK(ReleasePowerRequirement(requirement) == ERROR_SUCCESS);
  // The first release used the handle up. This failing call leaves no journal line, so four calls
  // give three entries.
  CHECK(ReleasePowerRequirement(requirement) == ERROR_INVALID_HANDLE);
  // The requirement is checked on every query, so the adapter fails again as soon as it is
  // released.
  CHECK(Query(u"WLAN1", OID_802_11_POWER_MODE).error == ERROR_GEN_FAILURE);
  std::vector<std::string> journal = WinceReadJournal("power");
  REQUIRE(journal.size() == 3);
  // 0x1001 is POWER_NAME | POWER_FORCE, as passed above.
  CHECK(journal[0] == "SetPowerRequirement\t{98C5250D-C29A-4985-AE5F-AFE5367E5006}\\WLAN1\tD1\t0x1001");
  CHECK(journal[1] == "GetDevicePower\t{98C5250D-C29A-4985-AE5F-AFE5367E5006}\\WLAN1\t0x1001");
  CHECK(journal[2] == "ReleasePowerRequirement\t{98C5250D-C29A-4985-AE5F-AFE5367E5006}\\WLAN1");
}
