// Shared plumbing between the stand-in's modules (not for the system's code).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wince_types.h"

// The hidden folder below the device root that holds the stand-in's state;
// device paths never resolve into it.
constexpr const char* kWinceStateFolder = ".wince";

// A module that caches device state registers a hook that forgets it; the
// hooks run from WinceResetProcessState.
void WinceAddResetHook(void (*hook)());
void WinceRunResetHooks();

// Sleeps until the device clock (as WinceClockTickMicros) reaches due_us; a
// due time fixed before the call, so that a move of the clock in between is
// not lost.
void WinceSleepUntil(int64_t due_us);

// UTF-16 <-> UTF-8 with the policy of wince_strings.h, for the modules.
std::string WinceToUtf8(const WCHAR* text, int length = -1);
std::u16string WinceToUtf16(const std::string& text);

// ---- Built-in platform modules ----------------------------------------------
// The platform's run-time libraries ("wininet", "cellcore", "mlang", ...) are
// built into the stand-in. Each registers its exports from a static
// initialiser; LoadLibraryW finds them by name (letter case ignored, ".dll"
// optional) unless the profile line "module.<name> = 0" leaves the module out.
struct WinceExport {
  const char* name;  // null for an export by ordinal only
  int ordinal;       // 0 for an export by name only
  void* address;
};
// The name a module is registered and left out by: lower case, without ".dll".
std::string WinceModuleKey(std::string name);
void WinceRegisterBuiltinModule(const char* name, const WinceExport* exports, size_t count);
// A module that a device has only when its profile says so (the radio library
// with a serving cell, an optional maker library) registers the test; the
// line "module.<name>" still decides when it is given.
void WinceSetBuiltinModulePresence(const char* name, bool (*present_by_default)());
// Whether a registered module is there without a "module.<name>" line.
bool WinceBuiltinModulePresentByDefault(const std::string& key);
// The exports of a registered module, or null when there is none by that name
// (the profile is not consulted here).
const std::vector<WinceExport>* WinceFindBuiltinModule(const std::string& name);

// ---- The soft input panel and the shell's bars -----------------------------
// Whether the device offers an input method (SipEnumIM finds one): only then
// has it a soft input panel.
bool WinceHasInputMethod();
// The shell's menu bar of the desktop window: like the desktop, a window of
// no process, along the bottom of the screen and "desktop.menu_bar_height"
// pixels high; null when that is 0 (the default: the desktop has no bar).
HWND WinceDesktopMenuBar();
// The bar's place on the screen when window is that bar; false for every
// other handle (decided by the handle alone) and when the desktop has none.
bool WinceDesktopMenuBarRect(HWND window, RECT* rect);
