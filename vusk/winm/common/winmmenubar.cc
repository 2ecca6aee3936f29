// The soft-key bar over the shell's menu bar.
#include "vusk/winm/common/winmmenubar.h"

#include "aygshell.h"
#include "common/base/winm/public/winmlib.h"
#include "vusk/winm/common/winmwidget.h"

namespace {

// The index of the soft key whose button holds the popup menu.
constexpr int kMenuSoftKey = 1;
// MakeBar passes this value both as the mask and as the flags, so the two bits are selected and
// set: no default handling of the key, and a notice to the parent.
constexpr WORD kBackKeyOverride = SHMBOF_NODEFAULT | SHMBOF_NOTIFY;

}  // namespace

WinmMenuBar::WinmMenuBar(HWND parent, UINT menu_id, bool hide_input_button)
    : menu_id_(menu_id), parent_(parent), hide_input_button_(hide_input_button) {}

WinmMenuBar* WinmMenuBar::Create(HWND parent, UINT menu_id, bool keep_input_button) {
  auto* bar = new WinmMenuBar(parent, menu_id, !keep_input_button);
  bar->window_ = bar->MakeBar();
  if (bar->window_ == nullptr) {
    // The window is still null here, so the destructor has only the empty record list to clear.
    delete bar;
    return nullptr;
  }
  return bar;
}

WinmMenuBar::~WinmMenuBar() {
  if (window_ != nullptr) DestroyWindow(window_);
  for (MenuItemState* item : items_) delete item;
}

// Also run by Recreate, so whatever is set up here, the Back key override included, holds for a
// re-created bar too.
HWND WinmMenuBar::MakeBar() const {
  WinmLib* lib = WinmLib::Get();
  if (lib == nullptr || lib->sh_create_menu_bar == nullptr) return nullptr;
  SHMENUBARINFO info{};
  info.cbSize = sizeof info;
  info.hwndParent = parent_;
  info.dwFlags = SHCMBF_HMENU | (hide_input_button_ ? SHCMBF_HIDESIPBUTTON : 0);
  info.nToolBarId = menu_id_;
  info.hInstRes = WidgetInstance();
  if (!lib->sh_create_menu_bar(&info)) return nullptr;
  SendMessageW(info.hwndMB, SHCMBM_OVERRIDEKEY, VK_ESCAPE, MAKELPARAM(kBackKeyOverride, kBackKeyOverride));
  return info.hwndMB;
}

// A linear search keeps one record per command, and appending keeps them in the order of first
// use, which Recreate follows. The bar owns the records, and its destructor deletes them.
MenuItemState* WinmMenuBar::FindOrAddItem(int32_t command_id) {
  for (MenuItemState* item : items_) {
    if (item->command_id == command_id) return item;
  }
  auto* item = new MenuItemState(command_id);
  items_.Append(item);
  return item;
}

// The button is found by index, then its command gives the button info whose lParam holds the menu
// handle. The id matters only for the fallback message at the end. TB_GETBUTTONINFO answers with
// the button's index or -1, so 0 is a success and the test is >= 0.
HMENU WinmMenuBar::GetSoftKeyMenu(int32_t id) const {
  if (window_ == nullptr) return nullptr;
  TBBUTTON button{};
  if (SendMessageW(window_, TB_GETBUTTON, kMenuSoftKey, reinterpret_cast<LPARAM>(&button))) {
    TBBUTTONINFOW info{};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_LPARAM | TBIF_COMMAND;
    if (SendMessageW(window_, TB_GETBUTTONINFO, static_cast<WPARAM>(button.idCommand),
                     reinterpret_cast<LPARAM>(&info)) >= 0 &&
        info.lParam != 0) {
      return reinterpret_cast<HMENU>(info.lParam);
    }
  }
  return reinterpret_cast<HMENU>(SendMessageW(window_, SHCMBM_GETSUBMENU, 0, id));
}

void WinmMenuBar::SetSoftKeyText(int32_t id, const GString& text) {
  // Recorded before it is applied, so a text set while there is no window still appears after a
  // successful Recreate.
  FindOrAddItem(id)->soft_key_text = text;
  ApplySoftKeyText(id, text);
}

void WinmMenuBar::ApplySoftKeyText(int32_t id, const GString& text) {
  if (window_ == nullptr) return;
  TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  // The state is read first so that only the hidden bit changes: an enabled key at 0x04 becomes
  // 0x0C when hidden and 0x04 again when shown.
  info.dwMask = TBIF_STATE;
  if (SendMessageW(window_, TB_GETBUTTONINFO, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&info)) < 0) return;
  if (text.IsEmpty()) {
    info.fsState |= TBSTATE_HIDDEN;
  } else {
    // A key hidden by an empty text shows again with its new text.
    info.fsState &= static_cast<BYTE>(~TBSTATE_HIDDEN);
    info.dwMask |= TBIF_TEXT;
    info.pszText = const_cast<LPWSTR>(text.GetWideString());
  }
  SendMessageW(window_, TB_SETBUTTONINFO, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&info));
  DrawMenuBar(window_);
}

void WinmMenuBar::SetMenuItemText(int32_t id, const GString& text) {
  FindOrAddItem(id)->menu_item_text = text;
  ApplyMenuItemText(id, text);
}

void WinmMenuBar::ApplyMenuItemText(int32_t id, const GString& text) {
  HMENU menu = GetSoftKeyMenu(id);
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  // Reads the item's type so that the write below, under the same mask, puts it back unchanged
  // along with the new text. An id missing from the menu ends here.
  info.fMask = MIIM_TYPE;
  if (menu == nullptr || !GetMenuItemInfoW(menu, static_cast<UINT>(id), FALSE, &info)) return;
  info.dwTypeData = const_cast<LPWSTR>(text.GetWideString());
  info.cch = static_cast<UINT>(text.Length());
  SetMenuItemInfoW(menu, static_cast<UINT>(id), FALSE, &info);
}

void WinmMenuBar::SetItemEnabled(int32_t id, bool enabled) {
  MenuItemState* item = FindOrAddItem(id);
  item->enabled = enabled;
  ApplyItemState(*item);
}

void WinmMenuBar::SetItemChecked(int32_t id, bool checked) {
  MenuItemState* item = FindOrAddItem(id);
  item->checked = checked;
  ApplyItemState(*item);
}

// Sets both states from the record, so changing one keeps the other: checking a disabled item
// leaves it greyed.
void WinmMenuBar::ApplyItemState(const MenuItemState& item) {
  HMENU menu = GetSoftKeyMenu(item.command_id);
  if (menu == nullptr) return;
  UINT id = static_cast<UINT>(item.command_id);
  EnableMenuItem(menu, id, MF_BYCOMMAND | (item.enabled ? MF_ENABLED : MF_GRAYED));
  CheckMenuItem(menu, id, MF_BYCOMMAND | (item.checked ? MF_CHECKED : MF_UNCHECKED));
  DrawMenuBar(window_);
}

void WinmMenuBar::RemoveItem(int32_t id) {
  // The record outlives the menu entry, because the resource brings the item back in each new bar
  // and Recreate must delete it again.
  FindOrAddItem(id)->removed = true;
  HMENU menu = GetSoftKeyMenu(id);
  if (menu != nullptr) DeleteMenu(menu, static_cast<UINT>(id), MF_BYCOMMAND);
}

void WinmMenuBar::Recreate() {
  if (window_ != nullptr) DestroyWindow(window_);
  window_ = MakeBar();
  // The records stay when the shell refuses, so a later call can still restore them.
  if (window_ == nullptr) return;
  for (const MenuItemState* item : items_) {
    if (item->removed) {
      HMENU menu = GetSoftKeyMenu(item->command_id);
      if (menu != nullptr) DeleteMenu(menu, static_cast<UINT>(item->command_id), MF_BYCOMMAND);
    }
    // A record that is enabled and unchecked leaves the state the resource gave.
    if (item->checked || !item->enabled) ApplyItemState(*item);
    if (!item->soft_key_text.IsEmpty()) ApplySoftKeyText(item->command_id, item->soft_key_text);
    if (!item->menu_item_text.IsEmpty()) ApplyMenuItemText(item->command_id, item->menu_item_text);
  }
  DrawMenuBar(window_);
}
