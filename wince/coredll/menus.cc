// Menus of the process: a table of item lists behind HMENU values, built
// from RT_MENU templates.
#include "wince_menus.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "wince/coredll/object_table.h"
#include "wince_errors.h"
#include "wince_modules.h"
#include "wince_windows.h"

namespace {

// Keeps each menu as a list of items in a process-wide handle table and implements the menu calls
// on top of it. Find turns a handle into a shared pointer, so a menu stays alive through a call
// even if another thread destroys it meanwhile. Item info, state changes and deletion go through
// WithItem, which locates the item and runs a lambda on it under the menu's lock. LoadMenuW parses
// a template recursively and builds the result with the same calls that programs use. A parent
// refers to a popup by handle and takes it along when destroyed.
struct MenuItem {
  UINT id = 0;
  UINT type = MFT_STRING;
  UINT state = 0;  // MFS_GRAYED, MFS_CHECKED
  std::u16string text;
  HMENU popup = nullptr;
};

// The mutex guards items. No code here holds two menus' locks at once, so the order of locking
// between menus does not matter.
struct Menu {
  std::mutex mutex;
  std::vector<MenuItem> items;
};

// A range no other handle kind of the stand-in hands out.
auto* g_menus = new WinceObjectTable<Menu>(uintptr_t{3} << 28, (uintptr_t{1} << 24) - 1);

// Sets the last error itself, so callers can simply return their failure value.
std::shared_ptr<Menu> Find(HMENU menu) {
  std::shared_ptr<Menu> found = g_menus->Find(reinterpret_cast<uintptr_t>(menu));
  if (found == nullptr) SetLastError(ERROR_INVALID_MENU_HANDLE);
  return found;
}

HMENU NewMenu() { return reinterpret_cast<HMENU>(g_menus->Add(std::make_shared<Menu>())); }

// Runs action on the item and its menu under the menu's lock: by position in
// this menu, or by command in it or, depth first, in its popups.
template <class Action>
bool WithItem(HMENU handle, UINT item, bool by_position, const Action& action, int depth = 0) {
  std::shared_ptr<Menu> menu = Find(handle);
  if (menu == nullptr) return false;
  // Popups are only noted under the lock and searched after it is released, since each search
  // takes the popup's own lock.
  std::vector<HMENU> popups;
  {
    std::lock_guard<std::mutex> lock(menu->mutex);
    for (size_t i = 0; i < menu->items.size(); ++i) {
      MenuItem& candidate = menu->items[i];
      // An item that opens a popup has no command, so a search by command passes over it and looks
      // inside the popup instead.
      if (by_position ? i == item : (candidate.popup == nullptr && candidate.id == item)) {
        action(menu->items, i);
        return true;
      }
      if (candidate.popup != nullptr) popups.push_back(candidate.popup);
    }
  }
  // A position refers to this menu alone. The depth limit ends the search if a chain of popups
  // leads back to itself.
  if (!by_position && depth < 16) {
    for (HMENU popup : popups) {
      if (WithItem(popup, item, false, action, depth + 1)) return true;
    }
  }
  // Replaces the invalid-handle error that a popup destroyed earlier would leave behind.
  SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
  return false;
}

// Reads items of a template up to the one flagged as last; false when the
// template is cut short.
bool ReadItems(const uint8_t* data, size_t size, size_t* at, HMENU menu, int depth) {
  constexpr uint16_t kPopup = 0x10, kEnd = 0x80;
  // The nesting comes from the data, so this bounds the recursion.
  if (depth > 16) return false;
  // Reads a little-endian unit byte by byte, which needs no alignment: bytes 80 00 give 0x0080.
  // The offset is shared with the nested calls, so a parent continues where its popup's items
  // ended.
  auto u16 = [&](uint16_t* out) {
    if (*at + 2 > size) return false;
    *out = static_cast<uint16_t>(data[*at] | (data[*at + 1] << 8));
    *at += 2;
    return true;
  };
  for (;;) {
    uint16_t flags = 0, id = 0, unit = 0;
    if (!u16(&flags)) return false;
    // A popup entry stores no id: its text follows the flags directly.
    if ((flags & kPopup) == 0 && !u16(&id)) return false;
    std::u16string text;
    for (;;) {
      if (!u16(&unit)) return false;
      if (unit == 0) break;
      text += static_cast<char16_t>(unit);
    }
    if ((flags & kPopup) != 0) {
      HMENU popup = CreatePopupMenu();
      // The popup is filled before it is attached, so on failure nothing else refers to it and it
      // must be destroyed here. Popups attached earlier go with the menu that LoadMenuW destroys.
      if (popup == nullptr || !ReadItems(data, size, at, popup, depth + 1)) {
        DestroyMenu(popup);
        return false;
      }
      AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), text.c_str());
    } else if (id == 0 && text.empty()) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    } else {
      // The mask keeps template bits such as kEnd out of the flags AppendMenuW receives.
      AppendMenuW(menu, flags & (MF_GRAYED | MF_CHECKED), id, text.c_str());
    }
    // Tested after the append because the flagged item still belongs to the list.
    if ((flags & kEnd) != 0) return true;
  }
}

}  // namespace

extern "C" HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name) {
  HRSRC resource = FindResourceW(instance, name, RT_MENU);
  if (resource == nullptr) return nullptr;
  auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(instance, resource)));
  size_t size = SizeofResource(instance, resource);
  HMENU menu = NewMenu();
  size_t at = 4;  // the template's version and header size
  if (data == nullptr || size < at || !ReadItems(data, size, &at, menu, 0)) {
    // Cleanup comes before the error is set, since DestroyMenu can change the last error.
    DestroyMenu(menu);
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return menu;
}

extern "C" HMENU CreatePopupMenu() { return NewMenu(); }

extern "C" BOOL DestroyMenu(HMENU handle) {
  std::shared_ptr<Menu> menu = Find(handle);
  if (menu == nullptr) return FALSE;
  std::vector<HMENU> popups;
  {
    std::lock_guard<std::mutex> lock(menu->mutex);
    for (const MenuItem& item : menu->items) {
      if (item.popup != nullptr) popups.push_back(item.popup);
    }
  }
  // The handle goes before the popups do. If a popup leads back to this menu, the nested call no
  // longer finds it and the recursion ends.
  g_menus->Remove(reinterpret_cast<uintptr_t>(handle));
  for (HMENU popup : popups) DestroyMenu(popup);
  return TRUE;
}

// Null can mean a bad handle, a position out of range or an item without a popup; only the first
// sets the last error.
extern "C" HMENU GetSubMenu(HMENU handle, int position) {
  std::shared_ptr<Menu> menu = Find(handle);
  if (menu == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(menu->mutex);
  if (position < 0 || static_cast<size_t>(position) >= menu->items.size()) return nullptr;
  return menu->items[position].popup;
}

extern "C" int GetMenuItemCount(HMENU handle) {
  std::shared_ptr<Menu> menu = Find(handle);
  if (menu == nullptr) return -1;
  std::lock_guard<std::mutex> lock(menu->mutex);
  return static_cast<int>(menu->items.size());
}

// Popup items answer -1 like a bad position, as they have no command to report.
extern "C" UINT GetMenuItemID(HMENU handle, int position) {
  std::shared_ptr<Menu> menu = Find(handle);
  if (menu == nullptr) return static_cast<UINT>(-1);
  std::lock_guard<std::mutex> lock(menu->mutex);
  if (position < 0 || static_cast<size_t>(position) >= menu->items.size()) return static_cast<UINT>(-1);
  const MenuItem& item = menu->items[position];
  return item.popup != nullptr ? static_cast<UINT>(-1) : item.id;
}

// With MF_POPUP the third argument is a menu handle, otherwise a command id. An attached popup is
// destroyed with this menu, so it should not be attached to a second one.
extern "C" BOOL AppendMenuW(HMENU handle, UINT flags, UINT_PTR id_or_popup, LPCWSTR text) {
  std::shared_ptr<Menu> menu = Find(handle);
  if (menu == nullptr) return FALSE;
  MenuItem item;
  if ((flags & MF_POPUP) != 0) {
    item.popup = reinterpret_cast<HMENU>(id_or_popup);
  } else {
    item.id = static_cast<UINT>(id_or_popup);
  }
  if ((flags & MF_SEPARATOR) != 0) item.type = MFT_SEPARATOR;
  if ((flags & MF_GRAYED) != 0) item.state |= MFS_GRAYED;
  if ((flags & MF_CHECKED) != 0) item.state |= MFS_CHECKED;
  if (text != nullptr) item.text = text;
  std::lock_guard<std::mutex> lock(menu->mutex);
  menu->items.push_back(std::move(item));
  return TRUE;
}

extern "C" BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL by_position, LPMENUITEMINFOW info) {
  if (info == nullptr || info->cbSize != sizeof *info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return WithItem(menu, item, by_position != FALSE, [info](std::vector<MenuItem>& items, size_t i) {
           const MenuItem& found = items[i];
           if ((info->fMask & MIIM_TYPE) != 0) {
             info->fType = found.type;
             // With a buffer, cch comes in as the capacity including the terminator and goes out
             // as the units copied: "Open" into a capacity of 4 gives "Ope" and 3. Without one it
             // becomes the full length, 4, so a caller can size its buffer to one more.
             if (info->dwTypeData != nullptr && info->cch > 0) {
               size_t copied = std::min<size_t>(found.text.size(), info->cch - 1);
               found.text.copy(info->dwTypeData, copied);
               info->dwTypeData[copied] = 0;
               info->cch = static_cast<UINT>(copied);
             } else {
               info->cch = static_cast<UINT>(found.text.size());
             }
           }
           if ((info->fMask & MIIM_STATE) != 0) info->fState = found.state;
           if ((info->fMask & MIIM_ID) != 0) info->wID = found.id;
           if ((info->fMask & MIIM_SUBMENU) != 0) info->hSubMenu = found.popup;
         })
             ? TRUE
             : FALSE;
}

extern "C" BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL by_position, const MENUITEMINFOW* info) {
  if (info == nullptr || info->cbSize != sizeof *info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return WithItem(menu, item, by_position != FALSE, [info](std::vector<MenuItem>& items, size_t i) {
           MenuItem& found = items[i];
           // Type and text are replaced together, so a null dwTypeData clears the text. The string
           // must be zero-terminated, as cch is not consulted.
           if ((info->fMask & MIIM_TYPE) != 0) {
             found.type = info->fType;
             found.text = info->dwTypeData != nullptr ? std::u16string(info->dwTypeData) : std::u16string();
           }
           if ((info->fMask & MIIM_STATE) != 0) found.state = info->fState;
           if ((info->fMask & MIIM_ID) != 0) found.id = info->wID;
           if ((info->fMask & MIIM_SUBMENU) != 0) found.popup = info->hSubMenu;
         })
             ? TRUE
             : FALSE;
}

extern "C" BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) {
  HMENU popup = nullptr;
  // The popup's handle is carried out of the lambda so that it is destroyed after the parent's
  // lock is released. Only a deletion by position can reach a popup item.
  bool found = WithItem(menu, item, (flags & MF_BYPOSITION) != 0, [&popup](std::vector<MenuItem>& items, size_t i) {
    popup = items[i].popup;
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
  });
  if (popup != nullptr) DestroyMenu(popup);
  return found ? TRUE : FALSE;
}

namespace {

// Sets or clears one state bit of an item; answers the flag it had before.
DWORD ChangeState(HMENU menu, UINT item, UINT flags, UINT state_bits, DWORD flag) {
  DWORD previous = 0;
  // A missing flag means clear, so passing 0 enables or unchecks. Graying an enabled item answers
  // 0, and graying it again answers MF_GRAYED; -1 is kept for an item not found.
  bool on = (flags & flag) != 0;
  bool found = WithItem(menu, item, (flags & MF_BYPOSITION) != 0, [&](std::vector<MenuItem>& items, size_t i) {
    MenuItem& target = items[i];
    previous = (target.state & state_bits) != 0 ? flag : 0;
    target.state = on ? (target.state | state_bits) : (target.state & ~state_bits);
  });
  return found ? previous : static_cast<DWORD>(-1);
}

}  // namespace

extern "C" DWORD EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  return ChangeState(menu, item, flags, MFS_GRAYED, MF_GRAYED);
}

extern "C" DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  return ChangeState(menu, item, flags, MFS_CHECKED, MF_CHECKED);
}

// Draws nothing itself: it marks the window's whole client area for repainting, background
// included.
extern "C" BOOL DrawMenuBar(HWND window) {
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return InvalidateRect(window, nullptr, TRUE);
}
