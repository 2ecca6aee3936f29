// The NDIS protocol driver "UIO1:": object queries and sets on the adapters
// of the device profile, answered with the bytes the platform's driver gives.
//
// Profile switches besides the network lines of network_profile.h:
//   ndisuio.needs_power = 1         a wireless adapter fails every query with
//                                   ERROR_GEN_FAILURE until a power
//                                   requirement names it
//   ndisuio.list_needs_buffer = n   a BSSID list query with fewer than n
//                                   output bytes fails with
//                                   ERROR_INVALID_USER_BUFFER
//   ndisuio.list_cut = n            the BSSID list answer ends after n bytes
//                                   (its item count unchanged)
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ndisuio.h"
#include "wince/coredll/device_files.h"
#include "wince/coredll/device_internal.h"
#include "wince/coredll/power.h"
#include "wince/iphlpapi/network_profile.h"
#include "wince_device.h"
#include "wince_errors.h"

namespace {

// The power manager's name of an adapter: its device class and its name.
constexpr char16_t kAdapterPowerClass[] = u"{98C5250D-C29A-4985-AE5F-AFE5367E5006}\\";
// The payload starts where the request's Data member lies, so one buffer can serve as input and
// output. The driver writes nothing before this offset.
constexpr DWORD kDataOffset = offsetof(NDISUIO_QUERY_OID, Data);

// Lets a failing path set its error and leave in one return statement.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Names must match exactly, case included. On a miss the caller's record stays untouched.
bool FindAdapter(const WCHAR* name, WinceNetworkAdapter* found) {
  if (name == nullptr) return false;
  std::string wanted = WinceToUtf8(name);
  for (const WinceNetworkAdapter& adapter : WinceProfileAdapters()) {
    if (adapter.name == wanted) {
      *found = adapter;
      return true;
    }
  }
  return false;
}

// Copies bytes because the position need not be aligned; the vector must already reach to at + 4.
void PutUlong(std::vector<BYTE>* bytes, size_t at, ULONG value) { std::memcpy(bytes->data() + at, &value, 4); }

// NDIS_802_11_BSSID_LIST with one NDIS_WLAN_BSSID per visible access point.
std::vector<BYTE> BssidList() {
  std::vector<WinceVisibleAccessPoint> points = WinceProfileAccessPoints();
  std::vector<BYTE> list(4, 0);
  PutUlong(&list, 0, static_cast<ULONG>(points.size()));
  for (const WinceVisibleAccessPoint& point : points) {
    // An offset and not a pointer, since the resize below may move the storage.
    const size_t at = list.size();
    // A length from the profile goes into the item's Length field; 0 stands for the full
    // structure.
    const ULONG length = point.item_length != 0 ? point.item_length : sizeof(NDIS_WLAN_BSSID);
    // The whole structure is copied in below, so the space never falls under its size: with a
    // 104-byte structure, a length of 100 still takes 104 bytes and 120 leaves 16 zero bytes
    // behind it.
    list.resize(at + std::max<size_t>(length, sizeof(NDIS_WLAN_BSSID)), 0);
    NDIS_WLAN_BSSID item;
    std::memset(&item, 0, sizeof item);
    item.Length = length;
    std::memcpy(item.MacAddress, point.bssid, 6);
    // A longer SSID is cut to the field's size. The length tells where it ends, as a full field
    // has no NUL.
    item.Ssid.SsidLength = static_cast<ULONG>(std::min<size_t>(point.ssid.size(), NDIS_802_11_LENGTH_SSID));
    std::memcpy(item.Ssid.Ssid, point.ssid.data(), item.Ssid.SsidLength);
    item.Rssi = point.rssi;
    item.InfrastructureMode = 1;
    std::memcpy(list.data() + at, &item, sizeof item);
  }
  // -1 means no cut, while 0 leaves an empty answer. A cut beyond the end does not lengthen the
  // list.
  const long long cut = WinceProfileInt("ndisuio.list_cut", -1);
  if (cut >= 0 && static_cast<size_t>(cut) < list.size()) list.resize(static_cast<size_t>(cut));
  return list;
}

// Keeps no state between requests: each one looks its adapter up in the profile again.
class AdapterDriver : public WinceDeviceObject {
 public:
  BOOL IoControl(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size, DWORD* returned) override {
    if (code == IOCTL_NDISUIO_QUERY_OID_VALUE) return Query(in, in_size, out, out_size, returned);
    if (code == IOCTL_NDISUIO_SET_OID_VALUE) return Set(in, in_size);
    return Fail(ERROR_NOT_SUPPORTED);
  }

 private:
  static BOOL Query(const void* in, DWORD in_size, void* out, DWORD out_size, DWORD* returned) {
    // The output only has to reach the payload here; whether the answer fits is checked once its
    // size is known.
    if (in_size < sizeof(NDISUIO_QUERY_OID) || out_size < kDataOffset) return Fail(ERROR_INVALID_PARAMETER);
    NDISUIO_QUERY_OID query;
    // Copied first, because the answer may overwrite the same buffer.
    std::memcpy(&query, in, sizeof query);
    WinceNetworkAdapter adapter;
    if (!FindAdapter(query.ptcDeviceName, &adapter)) return Fail(ERROR_FILE_NOT_FOUND);
    // Comes before the switch on the OID, so an unpowered wireless adapter gives this error even
    // for an unsupported OID.
    if (adapter.wireless && WinceProfileBool("ndisuio.needs_power", false) &&
        !WincePowerRequirementHeld(kAdapterPowerClass + WinceToUtf16(adapter.name))) {
      return Fail(ERROR_GEN_FAILURE);
    }
    std::vector<BYTE> data;
    DWORD needed_space = 0;
    switch (query.Oid) {
      case OID_802_3_PERMANENT_ADDRESS:
        data.assign(adapter.mac, adapter.mac + 6);
        break;
      case OID_802_11_POWER_MODE:
        if (!adapter.wireless) return Fail(ERROR_NOT_SUPPORTED);
        data.resize(4, 0);
        PutUlong(&data, 0, Ndis802_11PowerModeCAM);
        break;
      case OID_802_11_BSSID_LIST:
        if (!adapter.wireless) return Fail(ERROR_NOT_SUPPORTED);
        data = BssidList();
        needed_space = static_cast<DWORD>(WinceProfileInt("ndisuio.list_needs_buffer", 0));
        break;
      default:
        return Fail(ERROR_NOT_SUPPORTED);
    }
    // Two limits apply: the header plus the answer must fit, and the buffer must reach the
    // profile's minimum even if the answer is shorter. Nothing has been written to the buffer when
    // this fails.
    if (out_size < kDataOffset + data.size() || out_size < needed_space) return Fail(ERROR_INVALID_USER_BUFFER);
    std::memcpy(static_cast<BYTE*>(out) + kDataOffset, data.data(), data.size());
    *returned = kDataOffset + static_cast<DWORD>(data.size());
    return TRUE;
  }

  // Accepts a scan request without starting anything, as the list is built from the profile when
  // it is queried. An unknown adapter is reported before an unsupported OID.
  static BOOL Set(const void* in, DWORD in_size) {
    if (in_size < sizeof(NDISUIO_SET_OID)) return Fail(ERROR_INVALID_PARAMETER);
    NDISUIO_SET_OID set;
    std::memcpy(&set, in, sizeof set);
    WinceNetworkAdapter adapter;
    if (!FindAdapter(set.ptcDeviceName, &adapter)) return Fail(ERROR_FILE_NOT_FOUND);
    if (set.Oid != OID_802_11_BSSID_LIST_SCAN || !adapter.wireless) return Fail(ERROR_NOT_SUPPORTED);
    return TRUE;
  }
};

// Ignores both arguments and gives every open its own driver object.
HANDLE OpenDriver(DWORD, DWORD) { return WinceAddHandle(std::make_shared<AdapterDriver>()); }

// Ties the device name to OpenDriver, which is how CreateFileW reaches the driver.
struct Register {
  Register() { WinceRegisterDeviceFile(NDISUIO_DEVICE_NAME, &OpenDriver); }
} g_register;

}  // namespace
