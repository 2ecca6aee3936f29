// The HTML display control library: its window class.
#include "htmlview.h"

#include "wince/coredll/device_internal.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_windows.h"

extern "C" BOOL InitHTMLControl(HINSTANCE instance) {
  if (DWORD e = WinceFaultHit("InitHTMLControl")) {
    SetLastError(e);
    return FALSE;
  }
  WNDCLASSW c{};
  c.lpfnWndProc = &DefWindowProcW;
  c.hInstance = instance;
  c.lpszClassName = WC_HTML;
  return RegisterClassW(&c) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS ? TRUE : FALSE;
}

namespace {
const WinceExport kExports[] = {
    {"InitHTMLControl", 0, reinterpret_cast<void*>(&InitHTMLControl)},
};
struct Register {
  Register() { WinceRegisterBuiltinModule("htmlview", kExports, sizeof kExports / sizeof kExports[0]); }
} g_register;
}  // namespace
