// The soft input panel: its input methods from the device profile, its
// state (one for the whole device) and where it and the visible desktop lie.
#include <cstring>
#include <string>
#include <vector>

#include "wince/coredll/device_internal.h"
#include "wince/coredll/screen.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_sip.h"
#include "wince_windows.h"

namespace {

// Each change of the panel is a line of the device's journal "sip"; the last
// one is the state, which every process of the device sees.
const char kPanelJournal[] = "sip";

constexpr int kDefaultPanelHeight = 80;
constexpr int kDefaultTaskbarHeight = 26;

thread_local bool t_input_method_found = false;

int NoteInputMethod(IMENUMINFO*) {
  t_input_method_found = true;
  return 0;
}

}  // namespace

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

bool WinceHasInputMethod() {
  t_input_method_found = false;
  return SipEnumIM(&NoteInputMethod) && t_input_method_found;
}

extern "C" BOOL SipGetInfo(SIPINFO* info) {
  if (DWORD e = WinceFaultHit("SipGetInfo")) {
    SetLastError(e);
    return FALSE;
  }
  if (info == nullptr || (info->cbSize != SIPINFO_DEVICE_SIZE && info->cbSize != sizeof *info)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!WinceHasInputMethod()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  int width = WinceScreenWidth();
  int height = WinceScreenHeight();
  int panel_top = height - static_cast<int>(WinceProfileInt("sip.height", kDefaultPanelHeight));
  int desktop_top = static_cast<int>(WinceProfileInt("screen.taskbar_height", kDefaultTaskbarHeight));
  bool up = WinceInputPanelUp();
  info->fdwFlags = up ? SIPF_ON : SIPF_OFF;
  info->rcSipRect = RECT{0, panel_top, width, height};
  info->rcVisibleDesktop = RECT{0, desktop_top, width, up ? panel_top : height};
  info->dwImDataSize = 0;
  // A device-sized record ends before the host's pointer member.
  if (info->cbSize == sizeof *info) info->pvImData = nullptr;
  return TRUE;
}

bool WinceSetInputPanel(bool up) {
  if (!WinceHasInputMethod()) return false;
  if (WinceInputPanelUp() == up) return true;
  WinceJournal(kPanelJournal, up ? "up" : "down");
  PostMessageW(HWND_BROADCAST, WM_SETTINGCHANGE, SPI_SETSIPINFO, 0);
  return true;
}

bool WinceInputPanelUp() {
  std::vector<std::string> changes = WinceReadJournal(kPanelJournal);
  if (changes.empty()) return WinceProfileBool("sip.up", false);
  return changes.back() == "up";
}
