// The shell and phone functions that only some devices or editions have,
// bound at run time into one process-wide table, and the scope that holds the
// table and COM for a thread.
#pragma once

#include "aygshell.h"
#include "htmlview.h"
#include "mmtimer.h"
#include "phone.h"
#include "windows.h"

// The table. Users read its function pointers directly; PhoneMakeCall is
// null on a device without the phone library, and any function a library
// lacks is null.
class WinmLib {
 public:
  // Loads "aygshell", "mmtimer", "phone" and "htmlview" and binds every
  // function by name. A missing aygshell, mmtimer or htmlview is fatal.
  WinmLib();
  // Frees the four libraries.
  ~WinmLib();
  WinmLib(const WinmLib&) = delete;
  WinmLib& operator=(const WinmLib&) = delete;

  // The table while some scope exists, else null.
  static WinmLib* Get();

  HMODULE aygshell;
  HMODULE mmtimer;
  HMODULE phone;
  HMODULE htmlview;

  BOOL (*sh_init_extra_controls)();
  BOOL (*sh_create_menu_bar)(SHMENUBARINFO* info);
  BOOL (*sh_handle_wm_activate)(HWND window, WPARAM wparam, LPARAM lparam, SHACTIVATEINFO* info, DWORD flags);
  BOOL (*sh_handle_wm_setting_change)(HWND window, WPARAM wparam, LPARAM lparam, SHACTIVATEINFO* info);
  BOOL (*sh_init_dialog)(SHINITDLGINFO* info);
  DWORD (*sh_recognize_gesture)(SHRGINFO* info);
  HRESULT (*sh_get_ui_metrics)(SHUIMETRIC metric, PVOID buffer, DWORD size, DWORD* required);
  DWORD (*time_get_time)();
  LONG (*phone_make_call)(PHONEMAKECALLINFO* info);
  BOOL (*init_html_control)(HINSTANCE instance);
};

// Initialises COM for the calling thread and holds the table: the first
// scope of the process creates it (and initialises the HTML control with the
// resource module), the last one frees it, then the scope uninitialises COM
// when it had initialised it. Scopes may live on any thread: the use count
// and the table are guarded.
class WinmLibScope {
 public:
  explicit WinmLibScope(HMODULE resource_module);
  ~WinmLibScope();
  WinmLibScope(const WinmLibScope&) = delete;
  WinmLibScope& operator=(const WinmLibScope&) = delete;

 private:
  bool com_initialised_;
};

// Whether the device has a soft input panel (a touch-screen Pocket PC, not a
// key-only Smartphone): at least one input method. Asked once per process.
bool HasSoftInputPanel();
