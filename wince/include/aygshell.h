// The shell helper library ("aygshell"): memory reclaim, menu bars, dialog
// initialisation, activation and setting-change handling, gestures, UI
// metrics and the soft input panel's state.
#pragma once

#include "wince_sip.h"
#include "wince_types.h"

typedef DWORD COLORREF;

// SHMENUBARINFO.dwFlags
#define SHCMBF_EMPTYBAR 0x0001
#define SHCMBF_HIDDEN 0x0002
#define SHCMBF_HIDESIPBUTTON 0x0004
#define SHCMBF_COLORBK 0x0008
#define SHCMBF_HMENU 0x0010

// Messages to a menu bar. SHCMBM_GETSUBMENU: lParam a soft key's command,
// answers its popup menu (0 for none). SHCMBM_OVERRIDEKEY: wParam a virtual
// key, lParam MAKELPARAM(mask, value) of SHMBOF_ flags; answers TRUE.
#define SHCMBM_GETSUBMENU 0x0591
#define SHCMBM_OVERRIDEKEY 0x0593
#define SHMBOF_NODEFAULT 0x00000001
#define SHMBOF_NOTIFY 0x00000002
// The low word of WM_HOTKEY's lParam for a key's release.
#define MOD_KEYUP 0x1000

// The menu bar's soft keys are toolbar buttons, one per top-level item of
// its menu, from the left. A plain item's button has the item's command; a
// popup's has SOFTKEY_POPUP_COMMAND_BASE + its index and holds the popup
// menu as its lParam.
#define SOFTKEY_POPUP_COMMAND_BASE 0xE000
#define TB_GETBUTTON (WM_USER + 23)
#define TB_GETBUTTONINFOW (WM_USER + 63)
#define TB_SETBUTTONINFOW (WM_USER + 64)
#define TB_GETBUTTONINFO TB_GETBUTTONINFOW
#define TB_SETBUTTONINFO TB_SETBUTTONINFOW
#define TBIF_IMAGE 0x00000001
#define TBIF_TEXT 0x00000002
#define TBIF_STATE 0x00000004
#define TBIF_STYLE 0x00000008
#define TBIF_LPARAM 0x00000010
#define TBIF_COMMAND 0x00000020
#define TBIF_SIZE 0x00000040
#define TBIF_BYINDEX 0x80000000
#define TBSTATE_CHECKED 0x01
#define TBSTATE_PRESSED 0x02
#define TBSTATE_ENABLED 0x04
#define TBSTATE_HIDDEN 0x08

typedef struct _TBBUTTON {
  int iBitmap;
  int idCommand;
  BYTE fsState;
  BYTE fsStyle;
  DWORD_PTR dwData;
  INT_PTR iString;
} TBBUTTON, *LPTBBUTTON;

typedef struct {
  UINT cbSize;
  DWORD dwMask;
  int idCommand;
  int iImage;
  BYTE fsState;
  BYTE fsStyle;
  WORD cx;
  DWORD_PTR lParam;
  LPWSTR pszText;
  int cchText;
} TBBUTTONINFOW, *LPTBBUTTONINFOW;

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
// of class "menu_worker", returned in hwndMB, across the bottom of the screen
// (SHMENUBAR_HEIGHT high; hidden with SHCMBF_HIDDEN). It draws its soft keys'
// texts (the left one at the left, the right one at the right; hidden keys
// not) and answers SHCMBM_GETSUBMENU, SHCMBM_OVERRIDEKEY, TB_GETBUTTON,
// TB_GETBUTTONINFO and TB_SETBUTTONINFO; the menu goes with the bar. Fails
// with ERROR_INVALID_PARAMETER for a wrong cbSize, ERROR_INVALID_WINDOW_HANDLE
// for a parent that is no window, ERROR_RESOURCE_NAME_NOT_FOUND (or the error
// of the resource lookup) when the menu is missing, and with the fault
// "SHCreateMenuBar" (the shell's refusal; armed in the profile too).
BOOL SHCreateMenuBar(SHMENUBARINFO* info);

// The menu bar of a window: the bar SHCreateMenuBar made for it, or null.
// The desktop window's bar is the shell's (see the profile key
// "desktop.menu_bar_height"): none by default. A handle that is no window
// of this process answers null with ERROR_INVALID_WINDOW_HANDLE.
HWND SHFindMenuBar(HWND window);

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
// window that is no window, ERROR_INVALID_PARAMETER for another state. A
// change of the panel's state is announced as WinceSetInputPanel does.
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

#define SHMENUBAR_HEIGHT 26

// The stand-in's own, for tests: a press of the bar's soft key at the index,
// which posts WM_COMMAND (the key's command, lParam 0) to the bar's parent;
// false for a hidden key, a popup's key or no such key.
bool WincePressSoftKey(HWND bar, int index);
// The user chooses the menu item with the command in one of the bar's popup
// menus: WM_COMMAND posted to the parent; false when the bar's menus have no
// such item or it is greyed.
bool WinceChooseMenuItem(HWND bar, UINT command);
// A press and release of a hardware key while the bar's parent is in front.
// An overridden key with SHMBOF_NOTIFY reaches the parent as WM_HOTKEY
// (lParam MAKELPARAM(0, key), then MAKELPARAM(MOD_KEYUP, key)), posted; any
// other key is the shell's, which does nothing with it here (false).
bool WincePressMenuBarKey(HWND bar, UINT key);
