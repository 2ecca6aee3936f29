// Menus: loaded from RT_MENU templates, their items looked up by command
// (searching popups too) or by position, renamed, greyed, checked, deleted.
#pragma once

#include "wince_types.h"

#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L
#define MF_ENABLED 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_UNCHECKED 0x00000000L
#define MF_CHECKED 0x00000008L
#define MF_POPUP 0x00000010L
#define MF_SEPARATOR 0x00000800L

#define MFT_STRING 0x00000000L
#define MFT_SEPARATOR 0x00000800L
#define MFS_GRAYED 0x00000003L
#define MFS_CHECKED 0x00000008L

#define MIIM_STATE 0x00000001
#define MIIM_ID 0x00000002
#define MIIM_SUBMENU 0x00000004
#define MIIM_TYPE 0x00000010

typedef struct tagMENUITEMINFOW {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HANDLE hbmpChecked;
  HANDLE hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPWSTR dwTypeData;
  UINT cch;
} MENUITEMINFOW, *LPMENUITEMINFOW;

extern "C" {
// The menu template of the module as a new menu (its popups within it);
// null with ERROR_RESOURCE_NAME_NOT_FOUND (or the lookup's error) when there
// is none, ERROR_INVALID_DATA when the template is cut short.
HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name);
HMENU CreatePopupMenu();
// Destroys the menu and its popups.
BOOL DestroyMenu(HMENU menu);
// The popup at the position, or null.
HMENU GetSubMenu(HMENU menu, int position);
// -1 for a menu that is no menu.
int GetMenuItemCount(HMENU menu);
// The command of the item at the position; -1 for a popup or no item.
UINT GetMenuItemID(HMENU menu, int position);
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id_or_popup, LPCWSTR text);
// The item by command (in the menu or any popup within) or by position.
// MIIM_TYPE: fType, and the text into dwTypeData (at most cch - 1 units and a
// NUL; cch receives the text's length; a null dwTypeData only asks the
// length). MIIM_STATE, MIIM_ID, MIIM_SUBMENU as named. False with
// ERROR_MENU_ITEM_NOT_FOUND for no such item.
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL by_position, LPMENUITEMINFOW info);
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL by_position, const MENUITEMINFOW* info);
// Removes the item (a popup's own menu is destroyed with it).
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
// The item's previous MF_GRAYED or MF_CHECKED state, or -1 (0xFFFFFFFF) when
// there is no such item.
DWORD EnableMenuItem(HMENU menu, UINT item, UINT flags);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
// Redraws the window's menu bar: the window itself is painted again.
BOOL DrawMenuBar(HWND window);
}
