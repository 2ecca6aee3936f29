// Fuzz target for the menu reader: every input is the RT_MENU template of a
// library, loaded and walked item by item, popups included. Oracle: no item
// takes fewer than four bytes of the template, and every text read back fits
// the buffer it was read into.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_device.h"
#include "wince/coredll/resource_test_support.h"
#include "windows.h"

namespace {

const WCHAR* const kPath = u"\\fuzz_menu.dll";

size_t Walk(HMENU menu, int depth) {
  if (depth > 32) __builtin_trap();
  int count = GetMenuItemCount(menu);
  if (count < 0) __builtin_trap();
  size_t items = static_cast<size_t>(count);
  for (int i = 0; i < count; ++i) {
    WCHAR text[8];
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_TYPE | MIIM_ID | MIIM_SUBMENU | MIIM_STATE;
    info.dwTypeData = text;
    info.cch = 8;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) __builtin_trap();
    if (info.cch > 7 || text[info.cch] != 0) __builtin_trap();
    if (info.hSubMenu != nullptr) items += Walk(info.hSubMenu, depth + 1);
  }
  return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> blob = ResourceBlob({BlobResource{4, 1, std::vector<uint8_t>(data, data + size)}});
  if (!WriteResourceLibrary(FuzzDeviceRoot() + "/fuzz_menu.dll", blob)) __builtin_trap();
  HMODULE module = LoadLibraryExW(kPath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) __builtin_trap();
  HMENU menu = LoadMenuW(module, MAKEINTRESOURCEW(1));
  if (menu != nullptr) {
    size_t items = Walk(menu, 0);
    if (size < 4 || items > (size - 4) / 4) __builtin_trap();
    if (!DestroyMenu(menu)) __builtin_trap();
  }
  FreeLibrary(module);
  return 0;
}
