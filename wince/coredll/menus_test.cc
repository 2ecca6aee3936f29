// Menus from templates: items by command and position, texts, states,
// deletion and the cut-short template.
#include <doctest/doctest.h>

#include <string>

#include "testing/test_device.h"
#include "wince/coredll/module_test_support.h"
#include "windows.h"

namespace {

std::u16string ItemText(HMENU menu, UINT item, BOOL by_position) {
  WCHAR text[64] = {};
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_TYPE;
  info.dwTypeData = text;
  info.cch = 64;
  if (!GetMenuItemInfoW(menu, item, by_position, &info)) return u"<none>";
  CHECK(info.cch == std::u16string(text).size());
  return text;
}

}  // namespace

TEST_CASE("a menu template loads with its popup, and items are found by command inside popups") {
  TestDevice device;
  std::u16string path = InstallLibrary(device, WINCE_TEST_MARKER_LIB, "Program Files/Ombrix/marker.dll");
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  REQUIRE(module != nullptr);
  HMENU menu = LoadMenuW(module, MAKEINTRESOURCEW(15000));
  REQUIRE(menu != nullptr);
  CHECK(GetMenuItemCount(menu) == 2);
  // Position 0 is a plain command. Position 1 opens a popup and so has no command of its own,
  // which is reported as -1.
  CHECK(GetMenuItemID(menu, 0) == 15004);
  CHECK(GetMenuItemID(menu, 1) == static_cast<UINT>(-1));
  HMENU popup = GetSubMenu(menu, 1);
  REQUIRE(popup != nullptr);
  CHECK(ItemText(menu, 1, TRUE) == u"Options");
  // Item 15011 sits in the popup, yet is asked for through the outer menu: a lookup by command
  // goes down into popups.
  CHECK(ItemText(menu, 15011, FALSE) == u"Advanced Options");

  MENUITEMINFOW separator{};
  separator.cbSize = sizeof separator;
  separator.fMask = MIIM_TYPE;
  REQUIRE(GetMenuItemInfoW(popup, 1, TRUE, &separator));
  CHECK(separator.fType == MFT_SEPARATOR);

  // Asking the length only, then a buffer too short.
  MENUITEMINFOW length{};
  length.cbSize = sizeof length;
  length.fMask = MIIM_TYPE;
  REQUIRE(GetMenuItemInfoW(menu, 15010, FALSE, &length));
  // With dwTypeData left null nothing is copied, and cch comes back as the text's length, 16.
  CHECK(length.cch == 16);
  WCHAR shortText[5] = {};
  length.dwTypeData = shortText;
  // The capacity counts the terminator, so 5 leaves room for four characters of the 16. The call
  // still succeeds with the cut text.
  length.cch = 5;
  REQUIRE(GetMenuItemInfoW(menu, 15010, FALSE, &length));
  CHECK(std::u16string(shortText) == u"Move");

  MENUITEMINFOW rename{};
  rename.cbSize = sizeof rename;
  rename.fMask = MIIM_TYPE;
  rename.fType = MFT_STRING;
  rename.dwTypeData = const_cast<LPWSTR>(u"Move");
  REQUIRE(SetMenuItemInfoW(menu, 15010, FALSE, &rename));
  CHECK(ItemText(popup, 0, TRUE) == u"Move");

  // The return value is the state before the call. The second call therefore proves that the first
  // took effect, and also puts the item back.
  CHECK(EnableMenuItem(menu, 15011, MF_BYCOMMAND | MF_GRAYED) == MF_ENABLED);
  CHECK(EnableMenuItem(menu, 15011, MF_BYCOMMAND | MF_ENABLED) == MF_GRAYED);
  CHECK(CheckMenuItem(popup, 15011, MF_BYCOMMAND | MF_CHECKED) == MF_UNCHECKED);
  CHECK(CheckMenuItem(popup, 15011, MF_BYCOMMAND | MF_UNCHECKED) == MF_CHECKED);
  CHECK(EnableMenuItem(menu, 4242, MF_BYCOMMAND | MF_GRAYED) == static_cast<DWORD>(-1));
  CHECK(CheckMenuItem(menu, 4242, MF_BYCOMMAND | MF_CHECKED) == static_cast<DWORD>(-1));

  CHECK(DeleteMenu(menu, 15010, MF_BYCOMMAND));
  // The popup held 15010, the separator and 15011. Deleting 15010 through the outer menu takes it
  // out of the popup and leaves two.
  CHECK(GetMenuItemCount(popup) == 2);
  CHECK_FALSE(DeleteMenu(menu, 15010, MF_BYCOMMAND));
  CHECK(GetLastError() == ERROR_MENU_ITEM_NOT_FOUND);
  CHECK(ItemText(menu, 15010, FALSE) == u"<none>");

  CHECK(DeleteMenu(menu, 1, MF_BYPOSITION));
  CHECK(GetMenuItemCount(popup) == -1);  // went with its item
  CHECK(DestroyMenu(menu));
  // The first call ended the handle, so a second one must fail and not destroy twice.
  CHECK_FALSE(DestroyMenu(menu));
  CHECK(GetLastError() == ERROR_INVALID_MENU_HANDLE);
  CHECK(LoadMenuW(module, MAKEINTRESOURCEW(15999)) == nullptr);
  FreeLibrary(module);
}
