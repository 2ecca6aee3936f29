// COM initialisation, counted per thread.
#include "wince_com.h"
#include "wince_device.h"
#include "wince_errors.h"

namespace {
thread_local int t_initialised = 0;
}  // namespace

extern "C" HRESULT CoInitializeEx(LPVOID reserved, DWORD model) {
  if (DWORD e = WinceFaultHit("CoInitializeEx")) {
    return e == ERROR_NOT_ENOUGH_MEMORY || e == ERROR_OUTOFMEMORY ? E_OUTOFMEMORY
                                                                  : static_cast<HRESULT>(0x80070000u | (e & 0xFFFF));
  }
  if (reserved != nullptr || model != COINIT_MULTITHREADED) return E_INVALIDARG;
  return t_initialised++ == 0 ? S_OK : S_FALSE;
}

extern "C" void CoUninitialize() {
  if (t_initialised > 0) --t_initialised;
}
