// The IP helper library ("iphlpapi"): the adapters of the device profile.
#include "iphlpapi.h"

#include <cstring>
#include <vector>

#include "wince/coredll/device_internal.h"
#include "wince/iphlpapi/network_profile.h"
#include "wince_device.h"
#include "wince_errors.h"

// Serves the adapters of the device profile through a two-call protocol: a call with no buffer or
// a short one learns the size in bytes, and the next one fills the buffer with a linked list. The
// profile is read again on each call, so the needed size can change between the two. A file-scope
// object registers the function under its module name.
extern "C" DWORD GetAdaptersInfo(PIP_ADAPTER_INFO adapters, ULONG* size) {
  if (DWORD e = WinceFaultHit("GetAdaptersInfo")) return e;
  if (size == nullptr) return ERROR_INVALID_PARAMETER;
  std::vector<WinceNetworkAdapter> found = WinceProfileAdapters();
  if (found.empty()) return ERROR_NO_DATA;
  const ULONG needed = static_cast<ULONG>(found.size() * sizeof(IP_ADAPTER_INFO));
  if (adapters == nullptr || *size < needed) {
    *size = needed;
    return ERROR_BUFFER_OVERFLOW;
  }
  for (size_t i = 0; i < found.size(); ++i) {
    IP_ADAPTER_INFO& info = adapters[i];
    std::memset(&info, 0, sizeof info);
    // The links point into the caller's own buffer, so a copy of the records elsewhere would still
    // lead back here.
    info.Next = i + 1 < found.size() ? &adapters[i + 1] : nullptr;
    info.ComboIndex = static_cast<DWORD>(i + 1);
    info.Index = static_cast<DWORD>(i + 1);
    std::strncpy(info.AdapterName, found[i].name.c_str(), MAX_ADAPTER_NAME_LENGTH);
    std::strncpy(info.Description, found[i].name.c_str(), MAX_ADAPTER_DESCRIPTION_LENGTH);
    info.AddressLength = 6;
    std::memcpy(info.Address, found[i].mac, 6);
    info.Type = found[i].wireless ? IF_TYPE_IEEE80211 : MIB_IF_TYPE_ETHERNET;
  }
  return ERROR_SUCCESS;
}

namespace {
const WinceExport kExports[] = {
    {"GetAdaptersInfo", 0, reinterpret_cast<void*>(&GetAdaptersInfo)},
};
struct Register {
  // kExports is defined above g_register and so is initialised before this constructor uses it.
  Register() { WinceRegisterBuiltinModule("iphlpapi", kExports, sizeof kExports / sizeof kExports[0]); }
} g_register;
}  // namespace
