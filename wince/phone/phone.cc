// The phone library: calls are recorded in the journal "phone".
#include "phone.h"

#include <string>

#include "wince/coredll/device_internal.h"
#include "wince_device.h"
#include "wince_errors.h"

// Checks a call request, writes it as one line to the journal instead of dialling, and exports the
// function from the built-in module "phone".
extern "C" LONG PhoneMakeCall(PHONEMAKECALLINFO* info) {
  if (DWORD e = WinceFaultHit("PhoneMakeCall")) return static_cast<LONG>(e);
  // The device's size and this build's may differ, because the structure holds pointers; both are
  // accepted.
  if (info == nullptr || (info->cbSize != PHONEMAKECALLINFO_DEVICE_SIZE && info->cbSize != sizeof *info) ||
      info->pszDestAddress == nullptr || info->pszDestAddress[0] == 0) {
    return ERROR_INVALID_PARAMETER;
  }
  // Number 123 and party Ann give "call", "123" and "Ann" separated by tabs; without a party the
  // third field is left out.
  std::string line = "call\t" + WinceToUtf8(info->pszDestAddress);
  if (info->pszCalledParty != nullptr && info->pszCalledParty[0] != 0) {
    line += "\t" + WinceToUtf8(info->pszCalledParty);
  }
  WinceJournal("phone", line);
  return 0;
}

namespace {
const WinceExport kExports[] = {
    {"PhoneMakeCall", 0, reinterpret_cast<void*>(&PhoneMakeCall)},
};
struct Register {
  Register() { WinceRegisterBuiltinModule("phone", kExports, sizeof kExports / sizeof kExports[0]); }
} g_register;
}  // namespace
