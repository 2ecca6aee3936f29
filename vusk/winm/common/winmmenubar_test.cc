// The soft-key bar: made from the resource module's menu, the Back key
// given to the owner, soft-key texts, item states and their survival across
// a re-creation, and no bar when the shell refuses.
#include "vusk/winm/common/winmmenubar.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "aygshell.h"
#include "common/base/winm/public/winmlib.h"
#include "vusk/winm/common/url_test_support.h"
#include "vusk/winm/common/widget_test_support.h"
#include "wince/aygshell/menubar_test_support.h"

namespace {

// Drives a real bar over the test shell and reads the result back from the window and its menu,
// not from the records, except where a case is about the records themselves. Each case builds its
// own fixture, makes a bar on the fixture's form and deletes it before the fixture goes. Shell
// failures are armed by name just before the call that should meet them.
constexpr UINT kMenuId = 15100;
constexpr int kLeftKey = 15004;
// The right soft key, the one whose popup menu GetSoftKeyMenu looks up by button index 1.
constexpr int kMenuKey = SOFTKEY_POPUP_COMMAND_BASE + 1;

GString Text(const char* text) { return GString::FromUtf8(text); }

// The program's resources, the run-time bindings, and a form to own the bar.
struct BarFixture {
  // Members are built in declared order, so the device exists before the loader is asked for its
  // module, and the form comes last and is destroyed first.
  BarFixture() : scope(GetResourceLoader()->GetModule()) {}
  PagesDevice device;
  WinmLibScope scope;
  WidgetForm form;
};


// "<text>" of the item, with "-" when greyed and "+" when checked; "<none>"
// when the menu lacks it.
std::string ItemOf(HMENU menu, UINT id) {
  WCHAR text[64] = {};
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_TYPE | MIIM_STATE;
  info.dwTypeData = text;
  info.cch = 64;
  if (!GetMenuItemInfoW(menu, id, FALSE, &info)) return "<none>";
  // The length up to the terminator comes from a temporary u16string. Each unit is then narrowed
  // to a char, which suits the plain ASCII menu texts used here.
  std::string out(text, text + std::u16string(text).size());
  if ((info.fState & MFS_GRAYED) != 0) out += "-";
  if ((info.fState & MFS_CHECKED) != 0) out += "+";
  return out;
}

// Looks the menu up afresh on each call, so it also works after Recreate has replaced the window
// and its menu.
std::vector<std::string> MenuOf(const WinmMenuBar& bar) {
  HMENU menu = bar.GetSoftKeyMenu(kMenuKey);
  std::vector<std::string> out;
  for (UINT id : {15010u, 15011u, 15012u}) out.push_back(ItemOf(menu, id));
  return out;
}

// Returns the lParam of each queued WM_HOTKEY, in order, or nothing when the bar does not take the
// key.
std::vector<LPARAM> HotKeysAfterBack(HWND bar) {
  std::vector<LPARAM> out;
  if (!WincePressMenuBarKey(bar, VK_ESCAPE)) return out;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, WM_HOTKEY, WM_HOTKEY, PM_REMOVE)) out.push_back(msg.lParam);
  return out;
}

}  // namespace

TEST_CASE("the bar comes from the menu resource and gives the Back key to its owner") {
  BarFixture f;
  WinmMenuBar* bar = WinmMenuBar::Create(f.form.window(), kMenuId, false);
  REQUIRE(bar != nullptr);
  REQUIRE(bar->window() != nullptr);
  CHECK(GetParent(bar->window()) == f.form.window());
  CHECK(SoftKeyText(bar->window(), kLeftKey) == u"Search");
  CHECK(SoftKeyText(bar->window(), kMenuKey) == u"Menu");
  CHECK(MenuOf(*bar) == std::vector<std::string>{"Settings", "History", "Help"});
  // One press gives two messages, down and up. The low word holds the modifiers, 0 and then
  // MOD_KEYUP, and the high word holds the key.
  CHECK(HotKeysAfterBack(bar->window()) == std::vector<LPARAM>{MAKELPARAM(0, VK_ESCAPE), MAKELPARAM(MOD_KEYUP, VK_ESCAPE)});
  delete bar;
}

TEST_CASE("no bar when the shell refuses one") {
  BarFixture f;
  // Makes the next SHCreateMenuBar call fail.
  WinceFaultArm("SHCreateMenuBar", 1, ERROR_OUTOFMEMORY, false);
  CHECK(WinmMenuBar::Create(f.form.window(), kMenuId, true) == nullptr);
  // A menu the resources lack is refused as well.
  CHECK(WinmMenuBar::Create(f.form.window(), 15999, true) == nullptr);
}

TEST_CASE("a new item record is the default one, found again by its command") {
  BarFixture f;
  WinmMenuBar* bar = WinmMenuBar::Create(f.form.window(), kMenuId, true);
  REQUIRE(bar != nullptr);
  MenuItemState* item = bar->FindOrAddItem(15011);
  CHECK(item->command_id == 15011);
  CHECK_FALSE(item->checked);
  CHECK(item->enabled);
  CHECK_FALSE(item->removed);
  CHECK(item->soft_key_text.IsEmpty());
  CHECK(item->menu_item_text.IsEmpty());
  CHECK(bar->FindOrAddItem(15011) == item);
  CHECK(bar->FindOrAddItem(15010) != item);
  // Three lookups used two commands, so there are two records.
  CHECK(bar->items().count() == 2);
  delete bar;
}

TEST_CASE("an empty soft-key text hides the key and a later text shows it again") {
  BarFixture f;
  WinmMenuBar* bar = WinmMenuBar::Create(f.form.window(), kMenuId, true);
  REQUIRE(bar != nullptr);
  HWND window = bar->window();
  bar->SetSoftKeyText(kLeftKey, GString());
  CHECK((SoftKeyState(window, kLeftKey) & TBSTATE_HIDDEN) != 0);
  // A hidden key cannot be pressed either; the press works again once a text is set.
  CHECK_FALSE(WincePressSoftKey(window, 0));
  bar->SetSoftKeyText(kLeftKey, Text("Go"));
  CHECK((SoftKeyState(window, kLeftKey) & TBSTATE_HIDDEN) == 0);
  CHECK(SoftKeyText(window, kLeftKey) == u"Go");
  CHECK(WincePressSoftKey(window, 0));
  // A key the bar does not have changes nothing.
  bar->SetSoftKeyText(4242, Text("x"));
  CHECK(SoftKeyText(window, kLeftKey) == u"Go");
  delete bar;
}

TEST_CASE("Recreate re-applies removed, disabled, checked and renamed items in record order") {
  BarFixture f;
  WinmMenuBar* bar = WinmMenuBar::Create(f.form.window(), kMenuId, true);
  REQUIRE(bar != nullptr);
  // These four calls also fix the record order: 15010, 15011, 15012, then the left key.
  bar->SetMenuItemText(15010, Text("Options"));
  bar->SetItemEnabled(15011, false);
  bar->SetItemChecked(15012, true);
  bar->SetSoftKeyText(kLeftKey, Text("Go"));
  // The minus marks the greyed item and the plus the checked one.
  CHECK(MenuOf(*bar) == std::vector<std::string>{"Options", "History-", "Help+"});
  bar->RemoveItem(15011);
  CHECK(MenuOf(*bar) == std::vector<std::string>{"Options", "<none>", "Help+"});
  // The same item renamed twice: the later text wins after the re-creation too.
  bar->SetMenuItemText(15010, Text("Preferences"));

  HWND old_window = bar->window();
  bar->Recreate();
  REQUIRE(bar->window() != nullptr);
  // The old window must be gone, or the form would be left with two bars.
  CHECK_FALSE(IsWindow(old_window));
  CHECK(MenuOf(*bar) == std::vector<std::string>{"Preferences", "<none>", "Help+"});
  CHECK(SoftKeyText(bar->window(), kLeftKey) == u"Go");
  // The down and up messages arrive again, so the new window got its own Back key override.
  CHECK(HotKeysAfterBack(bar->window()).size() == 2);

  // Bringing the removed item back: clear its flag and re-create; it keeps
  // its greyed state.
  bar->FindOrAddItem(15011)->removed = false;
  bar->Recreate();
  CHECK(MenuOf(*bar) == std::vector<std::string>{"Preferences", "History-", "Help+"});
  delete bar;
}

TEST_CASE("a re-creation the shell refuses leaves no bar and the records kept") {
  BarFixture f;
  WinmMenuBar* bar = WinmMenuBar::Create(f.form.window(), kMenuId, true);
  REQUIRE(bar != nullptr);
  bar->SetItemChecked(15012, true);
  WinceFaultArm("SHCreateMenuBar", 1, ERROR_OUTOFMEMORY, false);
  bar->Recreate();
  CHECK(bar->window() == nullptr);
  // With no window this only updates the record; the text is seen on the bar after the next
  // Recreate.
  bar->SetSoftKeyText(kLeftKey, Text("Go"));
  CHECK(bar->GetSoftKeyMenu(kMenuKey) == nullptr);
  // The armed failure was used up by the first attempt, so this one succeeds and applies both the
  // check mark and the text set in between.
  bar->Recreate();
  REQUIRE(bar->window() != nullptr);
  CHECK(MenuOf(*bar) == std::vector<std::string>{"Settings", "History", "Help+"});
  CHECK(SoftKeyText(bar->window(), kLeftKey) == u"Go");
  delete bar;
}
