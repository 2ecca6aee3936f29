// The multimedia timer library: milliseconds of the device clock.
#include "mmtimer.h"

#include "wince/coredll/device_internal.h"
#include "wince_device.h"

extern "C" DWORD timeGetTime() { return static_cast<DWORD>(WinceClockTickMicros() / 1000); }

namespace {
const WinceExport kExports[] = {
    {"timeGetTime", 0, reinterpret_cast<void*>(&timeGetTime)},
};
struct Register {
  Register() { WinceRegisterBuiltinModule("mmtimer", kExports, sizeof kExports / sizeof kExports[0]); }
} g_register;
}  // namespace
