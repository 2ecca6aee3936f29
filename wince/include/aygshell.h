// The shell helper library ("aygshell"): memory reclaim, menu bars, dialog
// initialisation, activation and setting-change handling, gestures, UI
// metrics and the soft input panel's state.
#pragma once

#include "wince_types.h"

typedef DWORD COLORREF;

// SHMENUBARINFO.dwFlags
#define SHCMBF_EMPTYBAR 0x0001
#define SHCMBF_HIDDEN 0x0002
#define SHCMBF_HIDESIPBUTTON 0x0004
#define SHCMBF_COLORBK 0x0008
#define SHCMBF_HMENU 0x0010

// Messages to a menu bar.
#define SHCMBM_OVERRIDEKEY 0x0593

typedef struct tagSHMENUBARINFO {
  DWORD cbSize;
  HWND hwndParent;
  DWORD dwFlags;
  UINT nToolBarId;
  HINSTANCE hInstRes;
  int nBmpId;
  int cBmpImages;
  HWND hwndMB;
  COLORREF clrBk;
} SHMENUBARINFO, *PSHMENUBARINFO;
// The structure's size on the device (32-bit pointers), as callers set
// cbSize; the size of this host's structure is accepted as well.
#define SHMENUBARINFO_DEVICE_SIZE 36

// SHINITDLGINFO.dwMask and dwFlags
#define SHIDIM_FLAGS 0x0001
#define SHIDIF_DONEBUTTON 0x0001
#define SHIDIF_SIZEDLG 0x0002
#define SHIDIF_SIZEDLGFULLSCREEN 0x0004
#define SHIDIF_SIPDOWN 0x0008
#define SHIDIF_FULLSCREENNOMENUBAR 0x0010

typedef struct tagSHINITDLGINFO {
  DWORD dwMask;
  HWND hDlg;
  DWORD dwFlags;
} SHINITDLGINFO, *PSHINITDLGINFO;

typedef struct tagSHACTIVATEINFO {
  DWORD cbSize;
  HWND hwndLastFocus;
  UINT fSipUp : 1;
  UINT fSipOnDeactivation : 1;
  UINT fActive : 1;
  UINT fReserved : 29;
} SHACTIVATEINFO, *PSHACTIVATEINFO;
#define SHACTIVATEINFO_DEVICE_SIZE 12

// SHRGINFO.dwFlags and the answer of SHRecognizeGesture.
#define SHRG_RETURNCMD 0x00000001
#define SHRG_NOTIFYPARENT 0x00000002
#define GN_CONTEXTMENU 1000

typedef struct tagSHRGI {
  DWORD cbSize;
  HWND hwndClient;
  POINT ptDown;
  DWORD dwFlags;
} SHRGINFO, *PSHRGINFO;
#define SHRGINFO_DEVICE_SIZE 20

typedef enum {
  SHUIM_INVALID = 0,
  SHUIM_FONTSIZE_POINT = 1,
  SHUIM_FONTSIZE_PIXEL = 2,
  SHUIM_FONTSIZE_PERCENTAGE = 3,
} SHUIMETRIC;

// SHSipPreference states.
typedef enum {
  SIP_UP = 0,
  SIP_DOWN = 1,
  SIP_FORCEDOWN = 2,
  SIP_UNCHANGED = 3,
  SIP_INPUTDIALOG = 4,
} SIPSTATE;

extern "C" {
// Asks the shell to close background programs until the given number of bytes
// is free (export ordinal 10). Answers TRUE when memory may have been freed.
// The stand-in has nothing to close: it counts the call (profile-visible in
// the journal "reclaim") and answers FALSE.
BOOL SHCloseApps(DWORD bytes_needed);

// Registers the shell's extra control classes. The device has none beyond
// the ones the stand-in always offers, so this only succeeds.
BOOL SHInitExtraControls();

// Creates the menu bar of the parent from the menu resource nToolBarId of
// hInstRes (none needed with SHCMBF_EMPTYBAR): a child window of the parent,
// of class "menu_worker", returned in hwndMB. Fails with
// ERROR_INVALID_PARAMETER for a wrong cbSize, ERROR_INVALID_WINDOW_HANDLE for
// a parent that is no window, ERROR_RESOURCE_NAME_NOT_FOUND (or the error of
// the resource lookup) when the menu is missing. The bar answers every
// message with 0 (SHCMBM_OVERRIDEKEY included).
BOOL SHCreateMenuBar(SHMENUBARINFO* info);

// Sizes and decorates a dialog as the flags ask. Fails with
// ERROR_INVALID_PARAMETER without info and ERROR_INVALID_WINDOW_HANDLE for a
// dialog that is no window.
BOOL SHInitDialog(SHINITDLGINFO* info);

// Keep the activation record of a window that handles WM_ACTIVATE and
// WM_SETTINGCHANGE: fActive follows the activation, and the panel's state is
// remembered on deactivation (fSipOnDeactivation = fSipUp). The device's
// panel is never shown by itself, so fSipUp stays as the caller set it.
BOOL SHHandleWMActivate(HWND window, WPARAM wparam, LPARAM lparam, SHACTIVATEINFO* info, DWORD flags);
BOOL SHHandleWMSettingChange(HWND window, WPARAM wparam, LPARAM lparam, SHACTIVATEINFO* info);

// Recognises a tap-and-hold at ptDown. The device has no stylus, so no
// gesture is ever in progress: the answer is 0 (none recognised).
DWORD SHRecognizeGesture(SHRGINFO* info);

// The user's font size as a DWORD: points from the profile key
// "ui.font_points" (default 9); pixels at "screen.dpi" (default 96); the
// percentage of the default 9 points. *required receives 4. A buffer smaller
// than 4 bytes answers the HRESULT of ERROR_INSUFFICIENT_BUFFER; another
// metric E_INVALIDARG.
HRESULT SHGetUIMetrics(SHUIMETRIC metric, PVOID buffer, DWORD size, DWORD* required);

// Shows (SIP_UP) or hides (SIP_DOWN, SIP_FORCEDOWN) the soft input panel on
// behalf of the window, or of none (null); SIP_UNCHANGED leaves it. The
// panel is the device's, one for all its processes; it starts hidden unless
// the profile says "sip.up = 1". Fails with ERROR_NOT_SUPPORTED on a device
// without input methods (see SipEnumIM), ERROR_INVALID_WINDOW_HANDLE for a
// window that is no window, ERROR_INVALID_PARAMETER for another state.
BOOL SHSipPreference(HWND window, SIPSTATE state);
}

// The shell's input-context call, exported by ordinal only: sets a feature of
// the input method for the window. Feature SHIC_FEATURE_AUTOSUGGEST with the
// DWORD 0 turns off the input method's own word suggestions. The stand-in
// checks the window and records each call as "<feature>\t<value>" in the
// journal "input_context"; E_INVALIDARG for a window that is no window or a
// null value.
#define SHSETINPUTCONTEXT_ORDINAL 231
#define SHIC_FEATURE_AUTOSUGGEST 2
typedef HRESULT (*SHSetInputContextProc)(HWND window, DWORD feature, const void* value);
extern "C" HRESULT SHSetInputContext(HWND window, DWORD feature, const void* value);

// The stand-in's own, for tests (no platform call): whether the device's
// soft input panel is shown.
bool WinceInputPanelUp();
