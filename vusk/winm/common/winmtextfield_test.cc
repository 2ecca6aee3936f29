// The search box's edit field: its limit, caret and selection, the messages
// it answers itself, blocked keys, the listener's view of keys, characters
// and the input method, and the fatal failed creation.
#include "vusk/winm/common/winmtextfield.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "common/base/internal/fatal_test_helper.h"
#include "testing/test_device.h"
#include "vusk/winm/common/widget_test_support.h"
#include "wince_device.h"

namespace {

// Drives the edit field on a test device, either by sending window messages straight to it or by
// queuing typed keys and running the message loop, which has to run before typed input shows any
// effect. A recording listener turns the calls it gets into short strings, so a test checks what
// was reported and in which order by comparing one list. The shared fixture puts a shown field on
// a form and empties the record, so a test that uses it starts with no events. Tests about
// creation, the filter or the fatal path build their field by hand.
std::u16string Wide(const GString& text) { return text.GetWideString(); }

// Records every call; answers "handled" for the keys it is told to take.
class RecordingListener : public WidgetListener {
 public:
  bool OnArrowKey(WinmWidget*, UINT key) override {
    events.push_back("arrow " + std::to_string(key));
    // The answer decides whether the field goes on to report the release: with false, VK_DOWN
    // gives "arrow 40" and then "up 40"; with true, VK_UP ends at "arrow 38".
    return take_arrows;
  }
  void OnFocusChanged(WinmWidget*, bool focused) override { events.push_back(focused ? "focus" : "blur"); }
  void OnDestroyed(HWND) override { events.push_back("destroyed"); }
  bool OnKeyDown(UINT key) override {
    events.push_back("down " + std::to_string(key));
    return false;
  }
  bool OnKeyUp(UINT key) override {
    events.push_back("up " + std::to_string(key));
    return false;
  }
  bool OnChar(UINT key) override {
    events.push_back("char " + std::to_string(key));
    // With taken_char left at 0 no typed letter matches, so characters go on to the control unless
    // a test picks one.
    return key == taken_char;
  }
  void OnCharProcessed(UINT key) override {
    events.push_back("processed " + std::to_string(key));
    // The text is read inside the callback, not afterwards, because only that shows whether the
    // control already held the character at this moment. The pointer is null for a listener used
    // without the fixture.
    if (field != nullptr) text_after_char.push_back(Wide(field->GetText()));
  }
  void OnCandidatesOpened(HWND) override { events.push_back("candidates opened"); }
  void OnCandidatesClosed(HWND) override { events.push_back("candidates closed"); }

  std::vector<std::string> Take() {
    std::vector<std::string> out;
    // Swapping leaves the record empty, so a check covers only what happened since the previous
    // Take.
    out.swap(events);
    return out;
  }

  std::vector<std::string> events;
  std::vector<std::u16string> text_after_char;
  bool take_arrows = false;
  UINT taken_char = 0;
  WinmTextField* field = nullptr;
};

// A shown field on a form in the foreground.
struct Fixture {
  Fixture() : field(&font, RGB(255, 255, 255), RGB(0, 0, 0), form.window(), &listener, nullptr) {
    // The listener is built before the field, so it can learn the field's address only here; until
    // then its pointer is null.
    listener.field = &field;
    field.SetRect(RECT{0, 0, 200, 24});
    field.Show();
    // Whatever sizing and showing the field reported is dropped, so the tests need not expect it.
    listener.Take();
  }
  // The order of the members matters: the field is built last and destroyed first, while the
  // device, form, font and listener it was given are still alive.
  TestDevice device;
  WidgetForm form;
  WinmFont font;
  RecordingListener listener;
  WinmTextField field;
};

// The message packs the start of the selection into the low word and its end into the high word.
// MAKELONG(5, 5) is thus a caret behind five characters, and MAKELONG(0, 5) has all five selected.
DWORD SelectionOf(HWND window) { return static_cast<DWORD>(SendMessageW(window, EM_GETSEL, 0, 0)); }

}  // namespace

TEST_CASE("a new field is hidden, in its font, and has the input method's suggestions turned off") {
  TestDevice device;
  WidgetForm form;
  WinmFont font;
  // Listener and filter are both null, so the messages sent below also show that the field works
  // without either.
  WinmTextField field(&font, RGB(255, 255, 255), RGB(0, 0, 0), form.window(), nullptr, nullptr);
  HWND window = field.GetWindow();
  REQUIRE(window != nullptr);
  CHECK(GetParent(window) == form.window());
  CHECK_FALSE(IsWindowVisible(window));
  CHECK_FALSE(field.IsVisible());
  CHECK(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)) == font.GetHandle());
  CHECK(SendMessageW(window, EM_SETEXTENDEDSTYLE, 0, 0) == ES_EX_FOCUSBORDERDISABLED);
  CHECK(WinceReadJournal("input_context") == std::vector<std::string>{"2\t0"});
  CHECK(field.background() == RGB(255, 255, 255));
  CHECK(field.hint_colour() == RGB(0, 0, 0));
}

TEST_CASE("typing an 80th character into the field is refused") {
  Fixture f;
  f.field.SetFocus();
  // One character more than kMaxLength. The first 79 must stay, so the limit drops the extra one
  // and does not reject the text as a whole.
  std::u16string text(80, u'a');
  REQUIRE(WinceTypeText(text.c_str()));
  RunWidgetLoop();
  CHECK(Wide(f.field.GetText()) == std::u16string(79, u'a'));
}

TEST_CASE("SetText puts the caret at the end and SetFocus selects all") {
  Fixture f;
  f.field.SetText(GString::FromUtf8("pizza"));
  CHECK(Wide(f.field.GetText()) == u"pizza");
  CHECK(SelectionOf(f.field.GetWindow()) == MAKELONG(5, 5));
  f.field.SetFocus();
  CHECK(GetFocus() == f.field.GetWindow());
  CHECK(SelectionOf(f.field.GetWindow()) == MAKELONG(0, 5));
  CHECK(f.field.focused());
  CHECK(f.listener.Take() == std::vector<std::string>{"focus"});
  f.field.SetText(GString());
  CHECK(f.field.GetText().IsEmpty());
}

TEST_CASE("WM_SETCURSOR focuses and selects all, and the field never draws itself inactive") {
  Fixture f;
  HWND window = f.field.GetWindow();
  f.field.SetText(GString::FromUtf8("abc"));
  // The answer 1 tells the system that the message is dealt with and needs no further cursor
  // handling.
  CHECK(SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), 0) == 1);
  CHECK(GetFocus() == window);
  CHECK(SelectionOf(window) == MAKELONG(0, 3));
  // A wparam of 0 says that the frame is turning inactive; the answer is 1 all the same.
  CHECK(SendMessageW(window, WM_NCACTIVATE, 0, 0) == 1);
}

TEST_CASE("keys reach the listener first, and a character it takes never reaches the control") {
  Fixture f;
  f.field.SetFocus();
  f.listener.Take();
  // The taken 'b' must show up as "char 98" with no "processed 98" behind it, since the control
  // never gets it.
  f.listener.taken_char = 'b';
  REQUIRE(WinceTypeText(u"abc"));
  RunWidgetLoop();
  CHECK(Wide(f.field.GetText()) == u"ac");
  CHECK(f.listener.Take() ==
        std::vector<std::string>{"char 97", "processed 97", "char 98", "char 99", "processed 99"});
  // The control has handled a character before the listener hears it was.
  CHECK(f.listener.text_after_char == std::vector<std::u16string>{u"a", u"ac"});

  REQUIRE(WinceTypeKey(VK_DOWN));
  RunWidgetLoop();
  // The press gives "down" alone. The arrow call belongs to the release and comes before the
  // general "up", which is why the listener can hold that one back.
  CHECK(f.listener.Take() == std::vector<std::string>{"down 40", "arrow 40", "up 40"});
  f.listener.take_arrows = true;
  REQUIRE(WinceTypeKey(VK_UP));
  RunWidgetLoop();
  CHECK(f.listener.Take() == std::vector<std::string>{"down 38", "arrow 38"});
}

TEST_CASE("with keys blocked, key downs and characters are swallowed but arrow releases still reach the listener") {
  Fixture f;
  HWND window = f.field.GetWindow();
  f.field.SetFocus();
  f.listener.Take();
  f.field.SetKeysBlocked(true);
  CHECK(SendMessageW(window, WM_KEYDOWN, 'A', 0) == 0);
  CHECK(SendMessageW(window, WM_CHAR, 'a', 0) == 0);
  CHECK(SendMessageW(window, WM_KEYUP, 'A', 0) == 0);
  CHECK(SendMessageW(window, WM_KEYUP, VK_LEFT, 0) == 0);
  CHECK(f.field.GetText().IsEmpty());
  // Of the four messages only the release of VK_LEFT (37) leaves a trace. No "up 37" follows,
  // although take_arrows is false, so blocking also cuts off the general key-up call.
  CHECK(f.listener.Take() == std::vector<std::string>{"arrow 37"});

  f.field.SetKeysBlocked(false);
  REQUIRE(WinceTypeText(u"x"));
  RunWidgetLoop();
  CHECK(Wide(f.field.GetText()) == u"x");
}

TEST_CASE("a key the input method processed reaches the listener as the real key") {
  Fixture f;
  REQUIRE(WincePostProcessKeyUp(f.field.GetWindow(), VK_RIGHT));
  RunWidgetLoop();
  CHECK(f.listener.Take() == std::vector<std::string>{"arrow 39", "up 39"});
  // The form's window got no such key, and the same lookup for it yields just VK_PROCESSKEY.
  CHECK(ImmGetVirtualKey(f.form.window()) == VK_PROCESSKEY);
}

TEST_CASE("the input method's candidate list opening and closing reach the listener") {
  Fixture f;
  HWND window = f.field.GetWindow();
  SendMessageW(window, WM_IME_NOTIFY, IMN_OPENCANDIDATE, 0);
  SendMessageW(window, WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 0);
  // A notification that is neither opening nor closing must add nothing to the two events.
  SendMessageW(window, WM_IME_NOTIFY, 1, 0);
  CHECK(f.listener.Take() == std::vector<std::string>{"candidates opened", "candidates closed"});
}

TEST_CASE("focus changes reach the listener, and the field's end reaches it as OnDestroyed") {
  Fixture f;
  f.field.SetFocus();
  ::SetFocus(f.form.window());
  CHECK(f.listener.Take() == std::vector<std::string>{"focus", "blur"});
  CHECK_FALSE(f.field.focused());
  // The message is sent by hand, so the event can be read while the field object and its listener
  // still exist.
  SendMessageW(f.field.GetWindow(), WM_DESTROY, 0, 0);
  CHECK(f.listener.Take() == std::vector<std::string>{"destroyed"});
}

namespace {

// Takes WM_CHAR before the field, answering 7.
class CharFilter : public UiEventFilter {
 public:
  LRESULT FilterMessage(HWND, UINT message, WPARAM, LPARAM, bool* handled) override {
    *handled = message == WM_CHAR;
    // The 7 is returned for other messages too, but it counts only where handled was set; the key
    // down further on still reaches the listener.
    return 7;
  }
};

}  // namespace

TEST_CASE("the UI events filter sees the field's messages first and its answer is final when it handled one") {
  TestDevice device;
  WidgetForm form;
  CharFilter filter;
  RecordingListener listener;
  WinmTextField field(nullptr, RGB(255, 255, 255), RGB(0, 0, 0), form.window(), &listener, &filter);
  CHECK(SendMessageW(field.GetWindow(), WM_CHAR, 'a', 0) == 7);
  CHECK(field.GetText().IsEmpty());
  SendMessageW(field.GetWindow(), WM_KEYDOWN, 'A', 0);
  CHECK(listener.Take() == std::vector<std::string>{"down 65"});
}

TEST_CASE("a field whose control cannot be created ends the process") {
  std::string text = ExpectFatal([] {
    // 0x1234 is no window, so a child control cannot be created under it.
    WinmTextField field(nullptr, RGB(255, 255, 255), RGB(0, 0, 0), reinterpret_cast<HWND>(0x1234), nullptr, nullptr);
  });
  // The fatal text has to name the field's own source file, which shows that the process ended
  // there and not in some helper.
  CHECK(text.find("winmtextfield.cc") != std::string::npos);
}
