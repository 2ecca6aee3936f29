// The drop-down list: its control, its list's room, and the selected text.
#include "vusk/winm/common/winmcombobox.h"

#include <doctest/doctest.h>

#include "testing/test_device.h"
#include "vusk/winm/common/widget_test_support.h"
#include "wince_device.h"

TEST_CASE("the combo box is control 16002 and sorts its items, and its selected text is empty without a selection") {
  TestDevice device;
  WidgetForm form;
  WinmFont font;
  int context = 0;
  WinmComboBox box(&font, form.window(), &context, RECT{10, 40, 200, 60});
  HWND window = box.GetWindow();
  REQUIRE(window != nullptr);
  CHECK(box.context() == &context);
  CHECK(SameRect(box.wrapper()->rect(), RECT{10, 40, 200, 60}));
  CHECK(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)) == font.GetHandle());

  CHECK(box.GetSelectedText().IsEmpty());
  SendMessageW(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Kilometres"));
  SendMessageW(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Empty"));
  SendMessageW(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Miles"));
  // Nothing selected yet: no text, and no buffer of a negative length asked for.
  CHECK(box.GetSelectedText().IsEmpty());
  SendMessageW(window, CB_SETCURSEL, 2, 0);
  CHECK(box.GetSelectedText().EqualsUtf8("Miles"));
  SendMessageW(window, CB_SETCURSEL, 0, 0);
  CHECK(box.GetSelectedText().EqualsUtf8("Empty"));
  SendMessageW(window, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  CHECK(box.GetSelectedText().IsEmpty());

  // The parent hears the control by its id.
  box.SetFocus();
  WidgetForm::TakeCommands();
  REQUIRE(WinceTypeKey(VK_DOWN));
  RunWidgetLoop();
  bool heard = false;
  for (const auto& command : WidgetForm::TakeCommands()) {
    heard = heard || command.first == MAKEWPARAM(WinmComboBox::kControlId, CBN_SELCHANGE);
  }
  CHECK(heard);
}
