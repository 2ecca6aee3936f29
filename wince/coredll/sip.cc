// The input methods of the soft input panel, from the device profile.
#include <cstring>

#include "wince/coredll/device_internal.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_sip.h"

extern "C" BOOL SipEnumIM(IMENUMPROC procedure) {
  if (DWORD e = WinceFaultHit("SipEnumIM")) {
    SetLastError(e);
    return FALSE;
  }
  if (procedure == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::string> names;
  if (WinceProfileHas("sip.input_methods")) {
    names = WinceProfileList("sip.input_methods");
  } else if (WinceProfileString("platform.type", "PocketPC") != "SmartPhone") {
    names.push_back("Keyboard");
  }
  for (const std::string& name : names) {
    IMENUMINFO info;
    std::memset(&info, 0, sizeof info);
    std::u16string wide = WinceToUtf16(name).substr(0, MAX_PATH - 1);
    std::memcpy(info.szName, wide.data(), wide.size() * sizeof(WCHAR));
    if (procedure(&info) == 0) break;
  }
  return TRUE;
}
