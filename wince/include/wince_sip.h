// The soft input panel: the input methods the device offers, and where the
// panel and the visible desktop beside it lie.
#pragma once

#include "wince_com.h"
#include "wince_files.h"

typedef struct tagIMENUMINFO {
  WCHAR szName[MAX_PATH];
  CLSID clsid;
} IMENUMINFO, *PIMENUMINFO;

// Answers non-zero to go on with the next input method.
typedef int (*IMENUMPROC)(IMENUMINFO* info);

// SIPINFO.fdwFlags
#define SIPF_OFF 0x00000000
#define SIPF_ON 0x00000001

// wParam of the WM_SETTINGCHANGE that every top-level window gets when the
// panel is raised or lowered.
#define SPI_SETSIPINFO 224

typedef struct tagSIPINFO {
  DWORD cbSize;
  DWORD fdwFlags;
  RECT rcVisibleDesktop;
  RECT rcSipRect;
  DWORD dwImDataSize;
  void* pvImData;
} SIPINFO, *PSIPINFO;
// The structure's size on the device (32-bit pointers), as callers set
// cbSize; the size of this host's structure is accepted as well.
#define SIPINFO_DEVICE_SIZE 48

extern "C" {
// Calls the procedure once for each input method of the device. The profile
// key "sip.input_methods" lists their names (comma-separated); without it a
// Pocket PC ("platform.type" other than "SmartPhone") has the one method
// "Keyboard" and a Smartphone none. Their class ids are all zero.
BOOL SipEnumIM(IMENUMPROC procedure);

// The panel's state: SIPF_ON while it is shown. The panel is docked at the
// bottom of the screen, "sip.height" pixels high (default 80); the visible
// desktop is the screen below the task bar ("screen.taskbar_height", default
// 26) and above the panel while it is shown, down to the screen's bottom
// while it is hidden. dwImDataSize is 0 and pvImData null. Fails with
// ERROR_INVALID_PARAMETER for a wrong cbSize (SIPINFO_DEVICE_SIZE or the
// host's size) and ERROR_NOT_SUPPORTED on a device without input methods.
BOOL SipGetInfo(SIPINFO* info);
}

// The stand-in's own, for tests and for the shell's calls (no platform
// call): raises (up) or lowers the device's panel, one for all its
// processes. When that changes its state, every top-level window of the
// device is posted WM_SETTINGCHANGE with SPI_SETSIPINFO, as the shell tells
// them on the device. False, with nothing changed, on a device without input
// methods.
bool WinceSetInputPanel(bool up);
// Whether the device's soft input panel is shown: as last raised or lowered,
// else the profile's "sip.up" (default hidden).
bool WinceInputPanelUp();
