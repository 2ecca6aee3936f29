// WinmMenuBar: the soft-key bar of a window, made by the shell from a menu
// resource. It keeps the state of every item it was asked to change, so a
// re-created bar looks as the old one did.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"
#include "windows.h"

struct MenuItemState {
  explicit MenuItemState(int32_t id) : command_id(id) {}
  int32_t command_id;
  bool checked = false;
  bool enabled = true;
  bool removed = false;
  GString soft_key_text;
  GString menu_item_text;
};

class WinmMenuBar {
 public:
  // The bar of the menu resource of the resource module; the Back key is
  // overridden so that the parent gets it (WM_HOTKEY). Null when the shell
  // refuses.
  static WinmMenuBar* Create(HWND parent, UINT menu_id, bool keep_input_button);
  ~WinmMenuBar();
  WinmMenuBar(const WinmMenuBar&) = delete;
  WinmMenuBar& operator=(const WinmMenuBar&) = delete;

  // The record of the command, a new default one appended when there is none.
  MenuItemState* FindOrAddItem(int32_t command_id);
  // The popup menu of the right soft key, else the shell's submenu of the id.
  HMENU GetSoftKeyMenu(int32_t id) const;
  // An empty text hides the soft key; any other text shows it with that text.
  void SetSoftKeyText(int32_t id, const GString& text);
  void SetMenuItemText(int32_t id, const GString& text);
  void SetItemEnabled(int32_t id, bool enabled);
  void SetItemChecked(int32_t id, bool checked);
  void RemoveItem(int32_t id);
  // Makes the bar again from the resource and re-applies every record in
  // order; a caller brings a removed item back by clearing its flag first.
  void Recreate();

  // Null after a re-creation the shell refused.
  HWND window() const { return window_; }
  const GVector<MenuItemState*>& items() const { return items_; }

 private:
  WinmMenuBar(HWND parent, UINT menu_id, bool hide_input_button);
  // The shell's bar with the Back key overridden; null when refused.
  HWND MakeBar() const;
  void ApplySoftKeyText(int32_t id, const GString& text);
  void ApplyMenuItemText(int32_t id, const GString& text);
  void ApplyItemState(const MenuItemState& item);

  UINT menu_id_;
  HWND parent_;
  HWND window_ = nullptr;
  bool hide_input_button_;
  GVector<MenuItemState*> items_;
};
