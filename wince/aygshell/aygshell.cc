// The shell helper library.
#include "aygshell.h"

#include <string>
#include <vector>

#include "wince/coredll/device_internal.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_modules.h"
#include "wince_sip.h"
#include "wince_windows.h"

namespace {

constexpr DWORD kDefaultFontPoints = 9;

LRESULT CALLBACK MenuBarProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

bool RegisterMenuBarClass() {
  WNDCLASSW c{};
  c.lpfnWndProc = &MenuBarProc;
  c.lpszClassName = u"menu_worker";
  return RegisterClassW(&c) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

thread_local bool t_input_method_found = false;

int NoteInputMethod(IMENUMINFO*) {
  t_input_method_found = true;
  return 0;
}

// The panel exists where the device offers an input method.
bool HasInputMethod() {
  t_input_method_found = false;
  return SipEnumIM(&NoteInputMethod) && t_input_method_found;
}

// Each change of the panel is a line of the device's journal "sip"; the last
// one is the state, which every process of the device sees.
const char kPanelJournal[] = "sip";

bool ValidActivateInfo(HWND window, const SHACTIVATEINFO* info) {
  if (info == nullptr || (info->cbSize != SHACTIVATEINFO_DEVICE_SIZE && info->cbSize != sizeof *info)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  return IsWindow(window) || Fail(ERROR_INVALID_WINDOW_HANDLE);
}

}  // namespace

extern "C" BOOL SHCloseApps(DWORD bytes_needed) {
  WinceJournal("reclaim", std::to_string(bytes_needed));
  return FALSE;
}

extern "C" BOOL SHInitExtraControls() {
  if (DWORD e = WinceFaultHit("SHInitExtraControls")) return Fail(e);
  return TRUE;
}

extern "C" BOOL SHCreateMenuBar(SHMENUBARINFO* info) {
  if (DWORD e = WinceFaultHit("SHCreateMenuBar")) return Fail(e);
  if (info == nullptr || (info->cbSize != SHMENUBARINFO_DEVICE_SIZE && info->cbSize != sizeof *info)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (info->hwndParent == nullptr || !IsWindow(info->hwndParent)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  if ((info->dwFlags & SHCMBF_EMPTYBAR) == 0 &&
      FindResourceW(info->hInstRes, MAKEINTRESOURCEW(info->nToolBarId), RT_MENU) == nullptr) {
    return FALSE;
  }
  if (!RegisterMenuBarClass()) return FALSE;
  HWND bar = CreateWindowExW(0, u"menu_worker", u"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, info->hwndParent, nullptr,
                             info->hInstRes, nullptr);
  if (bar == nullptr) return FALSE;
  info->hwndMB = bar;
  return TRUE;
}

extern "C" BOOL SHInitDialog(SHINITDLGINFO* info) {
  if (DWORD e = WinceFaultHit("SHInitDialog")) return Fail(e);
  if (info == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  return IsWindow(info->hDlg) ? TRUE : Fail(ERROR_INVALID_WINDOW_HANDLE);
}

extern "C" BOOL SHHandleWMActivate(HWND window, WPARAM wparam, LPARAM, SHACTIVATEINFO* info, DWORD) {
  if (!ValidActivateInfo(window, info)) return FALSE;
  bool active = LOWORD(wparam) != WA_INACTIVE;
  if (!active) info->fSipOnDeactivation = info->fSipUp;
  info->fActive = active ? 1 : 0;
  return TRUE;
}

extern "C" BOOL SHHandleWMSettingChange(HWND window, WPARAM, LPARAM, SHACTIVATEINFO* info) {
  return ValidActivateInfo(window, info) ? TRUE : FALSE;
}

extern "C" DWORD SHRecognizeGesture(SHRGINFO* info) {
  if (info == nullptr || (info->cbSize != SHRGINFO_DEVICE_SIZE && info->cbSize != sizeof *info)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!IsWindow(info->hwndClient)) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return 0;
}

extern "C" HRESULT SHGetUIMetrics(SHUIMETRIC metric, PVOID buffer, DWORD size, DWORD* required) {
  DWORD points = static_cast<DWORD>(WinceProfileInt("ui.font_points", kDefaultFontPoints));
  DWORD value;
  switch (metric) {
    case SHUIM_FONTSIZE_POINT:
      value = points;
      break;
    case SHUIM_FONTSIZE_PIXEL:
      value = static_cast<DWORD>(points * WinceProfileInt("screen.dpi", 96) / 72);
      break;
    case SHUIM_FONTSIZE_PERCENTAGE:
      value = points * 100 / kDefaultFontPoints;
      break;
    default:
      return E_INVALIDARG;
  }
  if (required != nullptr) *required = sizeof value;
  if (buffer == nullptr || size < sizeof value) {
    return static_cast<HRESULT>(0x80070000u | ERROR_INSUFFICIENT_BUFFER);
  }
  *static_cast<DWORD*>(buffer) = value;
  return S_OK;
}

extern "C" BOOL SHSipPreference(HWND window, SIPSTATE state) {
  if (DWORD e = WinceFaultHit("SHSipPreference")) return Fail(e);
  if (window != nullptr && !IsWindow(window)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  if (!HasInputMethod()) return Fail(ERROR_NOT_SUPPORTED);
  switch (state) {
    case SIP_UP:
      WinceJournal(kPanelJournal, "up");
      return TRUE;
    case SIP_DOWN:
    case SIP_FORCEDOWN:
      WinceJournal(kPanelJournal, "down");
      return TRUE;
    case SIP_UNCHANGED:
      return TRUE;
    default:
      return Fail(ERROR_INVALID_PARAMETER);
  }
}

extern "C" HRESULT SHSetInputContext(HWND window, DWORD feature, const void* value) {
  if (!IsWindow(window) || value == nullptr) return E_INVALIDARG;
  WinceJournal("input_context", std::to_string(feature) + "\t" + std::to_string(*static_cast<const DWORD*>(value)));
  return S_OK;
}

bool WinceInputPanelUp() {
  std::vector<std::string> changes = WinceReadJournal(kPanelJournal);
  if (changes.empty()) return WinceProfileBool("sip.up", false);
  return changes.back() == "up";
}

namespace {
const WinceExport kExports[] = {
    {"SHCloseApps", 10, reinterpret_cast<void*>(&SHCloseApps)},
    {"SHInitExtraControls", 0, reinterpret_cast<void*>(&SHInitExtraControls)},
    {"SHCreateMenuBar", 0, reinterpret_cast<void*>(&SHCreateMenuBar)},
    {"SHInitDialog", 0, reinterpret_cast<void*>(&SHInitDialog)},
    {"SHHandleWMActivate", 0, reinterpret_cast<void*>(&SHHandleWMActivate)},
    {"SHHandleWMSettingChange", 0, reinterpret_cast<void*>(&SHHandleWMSettingChange)},
    {"SHRecognizeGesture", 0, reinterpret_cast<void*>(&SHRecognizeGesture)},
    {"SHGetUIMetrics", 0, reinterpret_cast<void*>(&SHGetUIMetrics)},
    {"SHSipPreference", 0, reinterpret_cast<void*>(&SHSipPreference)},
    {nullptr, SHSETINPUTCONTEXT_ORDINAL, reinterpret_cast<void*>(&SHSetInputContext)},
};
struct Register {
  Register() { WinceRegisterBuiltinModule("aygshell", kExports, sizeof kExports / sizeof kExports[0]); }
} g_register;
}  // namespace
