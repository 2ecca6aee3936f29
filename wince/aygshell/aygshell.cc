// The shell helper library.
#include "aygshell.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "wince/coredll/device_internal.h"
#include "wince/coredll/window_internal.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_gdi.h"
#include "wince_menus.h"
#include "wince_modules.h"
#include "wince_sip.h"
#include "wince_windows.h"

namespace {

// Used both when the profile names no size and as the 100 percent that SHGetUIMetrics measures
// against.
constexpr DWORD kDefaultFontPoints = 9;

// The class of the bars SHCreateMenuBar makes, by which SHFindMenuBar knows them.
const char16_t kMenuBarClass[] = u"menu_worker";

// A soft key of a bar: one top-level item of its menu.
struct SoftKey {
  int command = 0;
  BYTE state = TBSTATE_ENABLED;
  std::u16string text;
  // Set for a key that opens a menu, null for one that sends a command. A popup read from the
  // bar's menu is destroyed along with that menu.
  HMENU popup = nullptr;
};

// What is known of one bar. The entry owns menu, which is null for an empty bar, and MenuBarProc
// destroys it on WM_DESTROY.
struct MenuBar {
  HWND parent = nullptr;
  HMENU menu = nullptr;
  std::vector<SoftKey> keys;
  std::map<UINT, WORD> key_overrides;  // virtual key -> SHMBOF_ flags
};

// Guards Bars() and the entries in it. It is not recursive, so code holding it must not call
// BarOf.
std::mutex g_bars_mutex;

std::map<HWND, MenuBar>& Bars() {
  // The map is never freed, so a bar that goes while the process is exiting still finds it.
  static auto* bars = new std::map<HWND, MenuBar>;
  return *bars;
}

// The bar's state, copied out under the lock; false for no bar.
bool BarOf(HWND window, MenuBar* bar) {
  std::lock_guard<std::mutex> lock(g_bars_mutex);
  auto found = Bars().find(window);
  if (found == Bars().end()) return false;
  *bar = found->second;
  return true;
}

// Reads the top-level items by position. An item with a submenu gets a command made from its
// position, so the third item, if a popup, gets SOFTKEY_POPUP_COMMAND_BASE + 2; others keep their
// menu id.
std::vector<SoftKey> SoftKeysOf(HMENU menu) {
  std::vector<SoftKey> keys;
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    SoftKey key;
    WCHAR text[128] = {};
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_TYPE | MIIM_ID | MIIM_SUBMENU;
    item.dwTypeData = text;
    // Counted in characters with the NUL, so at most 127 characters of a text are kept.
    item.cch = sizeof text / sizeof text[0];
    GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &item);
    key.text = text;
    key.popup = item.hSubMenu;
    key.command = key.popup != nullptr ? SOFTKEY_POPUP_COMMAND_BASE + i : static_cast<int>(item.wID);
    keys.push_back(key);
  }
  return keys;
}

void PaintBar(HWND window) {
  MenuBar bar;
  // Drawing works on a copy, without the lock. If the window has no entry, the copy has no keys
  // and only the ground is painted.
  BarOf(window, &bar);
  PAINTSTRUCT paint;
  // BeginPaint also marks the window as painted; without it WM_PAINT would keep coming.
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  HBRUSH ground = CreateSolidBrush(RGB(192, 192, 192));
  FillRect(dc, &client, ground);
  DeleteObject(ground);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  int width = client.right - client.left;
  // The first key is written at the left of the left half, the second at the right of the right
  // half. On a bar 240 wide the halves meet at 120 and the texts keep 4 pixels from the outer
  // edges. Further keys are not drawn.
  for (size_t i = 0; i < bar.keys.size() && i < 2; ++i) {
    const SoftKey& key = bar.keys[i];
    // A hidden key leaves its half empty; the other key does not move into it.
    if ((key.state & TBSTATE_HIDDEN) != 0 || key.text.empty()) continue;
    RECT half = client;
    if (i == 0) {
      half.left += 4;
      half.right = client.left + width / 2;
    } else {
      half.left = client.left + width / 2;
      half.right -= 4;
    }
    DrawTextW(dc, key.text.c_str(), static_cast<int>(key.text.size()), &half,
              DT_SINGLELINE | DT_VCENTER | (i == 0 ? 0 : DT_RIGHT));
  }
  EndPaint(window, &paint);
}

// Takes wparam as a position if the mask has TBIF_BYINDEX, otherwise as a command, where the first
// match wins. The returned pointer goes into the bar's own keys, so it holds only while the caller
// keeps the lock. Without a match index is not written.
SoftKey* KeyByCommandOrIndex(MenuBar* bar, WPARAM wparam, DWORD mask, int* index) {
  for (size_t i = 0; i < bar->keys.size(); ++i) {
    bool match = (mask & TBIF_BYINDEX) != 0 ? i == wparam : bar->keys[i].command == static_cast<int>(wparam);
    if (match) {
      *index = static_cast<int>(i);
      return &bar->keys[i];
    }
  }
  return nullptr;
}

// The bar's messages, answered under the lock; false for messages it leaves
// to the default handling.
bool BarMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  std::lock_guard<std::mutex> lock(g_bars_mutex);
  auto found = Bars().find(window);
  if (found == Bars().end()) return false;
  MenuBar& bar = found->second;
  *result = 0;
  switch (message) {
    case TB_GETBUTTON: {
      auto* button = reinterpret_cast<TBBUTTON*>(lparam);
      // Returning true here means answered, with the FALSE already in the result, and not that a
      // button was found.
      if (button == nullptr || wparam >= bar.keys.size()) return true;
      const SoftKey& key = bar.keys[wparam];
      *button = TBBUTTON{};
      button->idCommand = key.command;
      button->fsState = key.state;
      button->dwData = reinterpret_cast<DWORD_PTR>(key.popup);
      *result = TRUE;
      return true;
    }
    case TB_GETBUTTONINFOW: {
      auto* info = reinterpret_cast<TBBUTTONINFOW*>(lparam);
      int index = -1;
      *result = -1;
      // Failure is -1 for this message, because success returns the key's index and 0 is a valid
      // one.
      if (info == nullptr || info->cbSize != sizeof *info) return true;
      SoftKey* key = KeyByCommandOrIndex(&bar, wparam, info->dwMask, &index);
      if (key == nullptr) return true;
      if ((info->dwMask & TBIF_COMMAND) != 0) info->idCommand = key->command;
      if ((info->dwMask & TBIF_STATE) != 0) info->fsState = key->state;
      if ((info->dwMask & TBIF_LPARAM) != 0) info->lParam = reinterpret_cast<DWORD_PTR>(key->popup);
      if ((info->dwMask & TBIF_TEXT) != 0 && info->pszText != nullptr && info->cchText > 0) {
        // One place is kept for the NUL, which copy does not write: "Options" into a cchText of 5
        // becomes "Opti" and the NUL.
        size_t copied = std::min<size_t>(key->text.size(), static_cast<size_t>(info->cchText - 1));
        key->text.copy(info->pszText, copied);
        info->pszText[copied] = 0;
      }
      *result = index;
      return true;
    }
    case TB_SETBUTTONINFOW: {
      auto* info = reinterpret_cast<const TBBUTTONINFOW*>(lparam);
      int index = -1;
      if (info == nullptr || info->cbSize != sizeof *info) return true;
      SoftKey* key = KeyByCommandOrIndex(&bar, wparam, info->dwMask, &index);
      if (key == nullptr) return true;
      // The text is copied, so the caller's buffer may go afterwards. A null text empties the
      // key's text.
      if ((info->dwMask & TBIF_TEXT) != 0) key->text = info->pszText != nullptr ? info->pszText : u"";
      if ((info->dwMask & TBIF_STATE) != 0) key->state = info->fsState;
      // The key was looked up by its old command above; later messages must use the new one.
      if ((info->dwMask & TBIF_COMMAND) != 0) key->command = info->idCommand;
      if ((info->dwMask & TBIF_LPARAM) != 0) key->popup = reinterpret_cast<HMENU>(info->lParam);
      *result = TRUE;
      return true;
    }
    case SHCMBM_GETSUBMENU:
      // The result stays 0 if no key has the command or the key has no popup.
      for (const SoftKey& key : bar.keys) {
        if (key.command == static_cast<int>(lparam)) *result = reinterpret_cast<LRESULT>(key.popup);
      }
      return true;
    case SHCMBM_OVERRIDEKEY: {
      // A key without an override gets an entry with flags 0 here.
      WORD& flags = bar.key_overrides[static_cast<UINT>(wparam)];
      // The low word of lparam says which flags to change, the high word their new values. With
      // flags 5, mask 3 and values 2, 5 loses its lowest bit and gains 2, giving 6; bits outside
      // the mask stay.
      flags = static_cast<WORD>((flags & ~LOWORD(lparam)) | (HIWORD(lparam) & LOWORD(lparam)));
      *result = TRUE;
      return true;
    }
    default:
      return false;
  }
}

LRESULT CALLBACK MenuBarProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  switch (message) {
    case WM_PAINT:
      PaintBar(window);
      return 0;
    case WM_DESTROY: {
      HMENU menu = nullptr;
      {
        // The entry is removed under the lock and the menu destroyed after it is released. From
        // then on BarMessage finds no bar for this window.
        std::lock_guard<std::mutex> lock(g_bars_mutex);
        auto found = Bars().find(window);
        if (found != Bars().end()) {
          menu = found->second.menu;
          Bars().erase(found);
        }
      }
      if (menu != nullptr) DestroyMenu(menu);
      return 0;
    }
    default:
      if (BarMessage(window, message, wparam, lparam, &result)) {
        // A new text or state shows only once the bar is painted again. A refused change has the
        // result 0 and needs no repaint.
        if (message == TB_SETBUTTONINFOW && result != 0) InvalidateRect(window, nullptr, TRUE);
        return result;
      }
      return 0;
  }
}

bool RegisterMenuBarClass() {
  WNDCLASSW c{};
  c.lpfnWndProc = &MenuBarProc;
  c.lpszClassName = kMenuBarClass;
  // This runs for every new bar, so finding the class already registered counts as success.
  return RegisterClassW(&c) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Returns false so that a caller can set the error and leave in one statement.
bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

bool ValidActivateInfo(HWND window, const SHACTIVATEINFO* info) {
  // Two sizes are accepted, the device's and that of the structure as built here. The structure is
  // checked before the window, so with both wrong the error is ERROR_INVALID_PARAMETER.
  if (info == nullptr || (info->cbSize != SHACTIVATEINFO_DEVICE_SIZE && info->cbSize != sizeof *info)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  return IsWindow(window) || Fail(ERROR_INVALID_WINDOW_HANDLE);
}

}  // namespace

extern "C" BOOL SHCloseApps(DWORD bytes_needed) {
  // Only the request is noted down. No application is closed, and FALSE tells the caller so.
  WinceJournal("reclaim", std::to_string(bytes_needed));
  return FALSE;
}

extern "C" BOOL SHInitExtraControls() {
  // A nonzero code from WinceFaultHit makes the call fail with that code before anything else is
  // checked or done.
  if (DWORD e = WinceFaultHit("SHInitExtraControls")) return Fail(e);
  return TRUE;
}

extern "C" BOOL SHCreateMenuBar(SHMENUBARINFO* info) {
  if (DWORD e = WinceFaultHit("SHCreateMenuBar")) return Fail(e);
  if (info == nullptr || (info->cbSize != SHMENUBARINFO_DEVICE_SIZE && info->cbSize != sizeof *info)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (info->hwndParent == nullptr || !IsWindow(info->hwndParent)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  // A missing menu is found out before the class or a window is made, so there is nothing to undo.
  if ((info->dwFlags & SHCMBF_EMPTYBAR) == 0 &&
      FindResourceW(info->hInstRes, MAKEINTRESOURCEW(info->nToolBarId), RT_MENU) == nullptr) {
    return FALSE;
  }
  if (!RegisterMenuBarClass()) return FALSE;
  HMENU menu = nullptr;
  if ((info->dwFlags & SHCMBF_EMPTYBAR) == 0) {
    menu = LoadMenuW(info->hInstRes, MAKEINTRESOURCEW(info->nToolBarId));
    if (menu == nullptr) return FALSE;
  }
  // Across the bottom of the screen, in the parent's coordinates.
  RECT parent;
  GetWindowRect(info->hwndParent, &parent);
  // With a parent at (0, 26) on a screen 320 high, y is 320 - SHMENUBAR_HEIGHT - 26.
  POINT origin{-parent.left, GetSystemMetrics(SM_CYSCREEN) - SHMENUBAR_HEIGHT - parent.top};
  DWORD style = WS_CHILD | ((info->dwFlags & SHCMBF_HIDDEN) != 0 ? 0 : WS_VISIBLE);
  HWND bar = CreateWindowExW(0, kMenuBarClass, u"", style, origin.x, origin.y, GetSystemMetrics(SM_CXSCREEN),
                             SHMENUBAR_HEIGHT, info->hwndParent, nullptr, info->hInstRes, nullptr);
  if (bar == nullptr) {
    // Without a window no WM_DESTROY will come to free the menu.
    if (menu != nullptr) DestroyMenu(menu);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(g_bars_mutex);
    // From here the menu belongs to the entry and goes with the window.
    MenuBar& state = Bars()[bar];
    state.parent = info->hwndParent;
    state.menu = menu;
    if (menu != nullptr) state.keys = SoftKeysOf(menu);
  }
  // The window existed before its entry did, so a paint in between would have shown no keys.
  InvalidateRect(bar, nullptr, TRUE);
  info->hwndMB = bar;
  return TRUE;
}

// Posts the key's command to the bar's parent and does not wait for it. A key with a popup is
// refused, as it has no command of its own to send; see WinceChooseMenuItem.
bool WincePressSoftKey(HWND bar, int index) {
  MenuBar state;
  if (!BarOf(bar, &state) || index < 0 || static_cast<size_t>(index) >= state.keys.size()) return false;
  const SoftKey& key = state.keys[index];
  if ((key.state & TBSTATE_HIDDEN) != 0 || key.popup != nullptr) return false;
  return PostMessageW(state.parent, WM_COMMAND, MAKEWPARAM(key.command, 0), 0) != FALSE;
}

// Looks for the command in the popups of the keys that are not hidden. The first popup that has it
// decides: a grayed item there gives false and the search does not go on.
bool WinceChooseMenuItem(HWND bar, UINT command) {
  MenuBar state;
  if (!BarOf(bar, &state)) return false;
  for (const SoftKey& key : state.keys) {
    if (key.popup == nullptr || (key.state & TBSTATE_HIDDEN) != 0) continue;
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_STATE;
    if (!GetMenuItemInfoW(key.popup, command, FALSE, &item)) continue;
    if ((item.fState & MFS_GRAYED) != 0) return false;
    return PostMessageW(state.parent, WM_COMMAND, MAKEWPARAM(command, 0), 0) != FALSE;
  }
  return false;
}

// Posts a press and a release to the parent, but only for a key overridden with SHMBOF_NOTIFY. The
// virtual key is in the high word of lparam and the modifiers in the low one, so 0x1B is sent as
// 0x001B0000 and then with MOD_KEYUP added.
bool WincePressMenuBarKey(HWND bar, UINT key) {
  MenuBar state;
  if (!BarOf(bar, &state)) return false;
  auto found = state.key_overrides.find(key);
  if (found == state.key_overrides.end() || (found->second & SHMBOF_NOTIFY) == 0) return false;
  return PostMessageW(state.parent, WM_HOTKEY, 0, MAKELPARAM(0, key)) != FALSE &&
         PostMessageW(state.parent, WM_HOTKEY, 0, MAKELPARAM(MOD_KEYUP, key)) != FALSE;
}

extern "C" BOOL SHInitDialog(SHINITDLGINFO* info) {
  if (DWORD e = WinceFaultHit("SHInitDialog")) return Fail(e);
  if (info == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  // Only the dialog's handle is checked; the dialog is not resized or changed.
  return IsWindow(info->hDlg) ? TRUE : Fail(ERROR_INVALID_WINDOW_HANDLE);
}

extern "C" BOOL SHHandleWMActivate(HWND window, WPARAM wparam, LPARAM, SHACTIVATEINFO* info, DWORD) {
  if (!ValidActivateInfo(window, info)) return FALSE;
  // Only the low word holds the activation state; the high word tells whether the window is
  // minimized.
  bool active = LOWORD(wparam) != WA_INACTIVE;
  // Keeps the panel's state from the moment of deactivation; activating leaves the kept value
  // alone.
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
  // The answer is 0 for a valid window as well, since no gesture is recognized here; only the last
  // error tells a failure apart.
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
      // 9 points at 96 dpi are 9 * 96 / 72 = 12 pixels. The division comes last, so only the end
      // result is cut to a whole number.
      value = static_cast<DWORD>(points * WinceProfileInt("screen.dpi", 96) / 72);
      break;
    case SHUIM_FONTSIZE_PERCENTAGE:
      // 11 points give 1100 / 9, cut to 122 percent.
      value = points * 100 / kDefaultFontPoints;
      break;
    default:
      return E_INVALIDARG;
  }
  // Set before the buffer is checked, so a caller can pass a null buffer to learn the size.
  if (required != nullptr) *required = sizeof value;
  if (buffer == nullptr || size < sizeof value) {
    // The Win32 error in HRESULT form.
    return static_cast<HRESULT>(0x80070000u | ERROR_INSUFFICIENT_BUFFER);
  }
  *static_cast<DWORD*>(buffer) = value;
  return S_OK;
}

extern "C" BOOL SHSipPreference(HWND window, SIPSTATE state) {
  if (DWORD e = WinceFaultHit("SHSipPreference")) return Fail(e);
  if (window != nullptr && !IsWindow(window)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  // Checked before the state, so without an input method even SIP_UNCHANGED fails with
  // ERROR_NOT_SUPPORTED.
  if (!WinceHasInputMethod()) return Fail(ERROR_NOT_SUPPORTED);
  switch (state) {
    case SIP_UP:
      WinceSetInputPanel(true);
      return TRUE;
    case SIP_DOWN:
    case SIP_FORCEDOWN:
      WinceSetInputPanel(false);
      return TRUE;
    case SIP_UNCHANGED:
      return TRUE;
    default:
      return Fail(ERROR_INVALID_PARAMETER);
  }
}

extern "C" HRESULT SHSetInputContext(HWND window, DWORD feature, const void* value) {
  if (!IsWindow(window) || value == nullptr) return E_INVALIDARG;
  // The value is read as a DWORD whatever the feature, so it must point to at least that many
  // bytes.
  WinceJournal("input_context", std::to_string(feature) + "\t" + std::to_string(*static_cast<const DWORD*>(value)));
  return S_OK;
}

extern "C" HWND SHFindMenuBar(HWND window) {
  if (window == GetDesktopWindow()) return WinceDesktopMenuBar();
  // Held over both the lookup and the walk through the children, as the Locked functions expect.
  // Bars are known by their class name, so g_bars_mutex is not needed.
  std::lock_guard<std::mutex> lock(WinceKernelMutex());
  if (!WinceFindWindowLocked(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  for (const std::shared_ptr<WinceWindow>& child : WinceChildrenLocked(window)) {
    // A bar being destroyed is passed over, so a parent that replaces its bar gets the new one.
    if (child->class_name == kMenuBarClass && !child->destroying) return child->handle;
  }
  return nullptr;
}

namespace {
// The last entry has no name and can be found only by its ordinal.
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
    {"SHFindMenuBar", 0, reinterpret_cast<void*>(&SHFindMenuBar)},
    {nullptr, SHSETINPUTCONTEXT_ORDINAL, reinterpret_cast<void*>(&SHSetInputContext)},
};
struct Register {
  // Runs during static initialization, before main. kExports is defined above it in the same file
  // and is therefore ready by then.
  Register() { WinceRegisterBuiltinModule("aygshell", kExports, sizeof kExports / sizeof kExports[0]); }
} g_register;
}  // namespace
