// The shell helper library.
#include "aygshell.h"

#include <string>

#include "wince/coredll/device_internal.h"
#include "wince_device.h"

extern "C" BOOL SHCloseApps(DWORD bytes_needed) {
  WinceJournal("reclaim", std::to_string(bytes_needed));
  return FALSE;
}

namespace {
const WinceExport kExports[] = {
    {"SHCloseApps", 10, reinterpret_cast<void*>(&SHCloseApps)},
};
struct Register {
  Register() { WinceRegisterBuiltinModule("aygshell", kExports, sizeof kExports / sizeof kExports[0]); }
} g_register;
}  // namespace
