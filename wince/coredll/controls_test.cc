// The native controls as the UI uses them: typing into a limited EDIT, a
// tapped check box and its WM_COMMAND, a sorted COMBOBOX, and their painting.
#include <doctest/doctest.h>

#include <mutex>
#include <string>
#include <vector>

#include "testing/test_device.h"
#include "wince/coredll/peer_test_support.h"
#include "wince/coredll/screen_test_support.h"
#include "wince_device.h"
#include "windows.h"

namespace {

// Guards g_commands, which ParentProc appends to and TakeCommands empties. The list is global, so
// it outlives any one Form.
std::mutex g_commands_mutex;
std::vector<std::pair<WPARAM, LPARAM>> g_commands;

// Records each WM_COMMAND and answers it with 0, and leaves other messages to DefWindowProcW. The
// control's id and notification code arrive packed in wparam and its handle in lparam, so a test
// can check which control spoke and why.
LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND) {
    std::lock_guard<std::mutex> lock(g_commands_mutex);
    g_commands.emplace_back(wparam, lparam);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Swaps the shared list with an empty one under the lock, so a call returns just what arrived
// since the previous call. Tests also call it for that side effect, to drop commands they don't
// want to compare.
std::vector<std::pair<WPARAM, LPARAM>> TakeCommands() {
  std::lock_guard<std::mutex> lock(g_commands_mutex);
  std::vector<std::pair<WPARAM, LPARAM>> out;
  out.swap(g_commands);
  return out;
}

// A shown top-level window over the screen, in the foreground, whose
// WM_COMMAND messages are kept.
class Form {
 public:
  Form() {
    WNDCLASSW c{};
    c.lpfnWndProc = &ParentProc;
    c.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    c.lpszClassName = u"Form";
    RegisterClassW(&c);
    window_ = CreateWindowExW(0, u"Form", u"Form", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(window_);
    // Drops commands left by an earlier test or by creating the window, so that a test starts from
    // an empty list.
    TakeCommands();
  }
  ~Form() {
    // The window goes first, because a class can't be unregistered while a window of it exists.
    // The next test registers the same class name again.
    DestroyWindow(window_);
    UnregisterClassW(u"Form", nullptr);
  }
  HWND window() const { return window_; }
  // Takes edges in r, but CreateWindowExW wants a width and height: {10, 10, 110, 30} becomes 100
  // by 20 at (10, 10). For a child window the menu argument carries the control id, which comes
  // back in the low word of WM_COMMAND's wparam.
  HWND Add(const char16_t* class_name, const char16_t* text, DWORD style, const RECT& r, UINT id) const {
    return CreateWindowExW(0, class_name, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, window_, reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr,
                           nullptr);
  }

 private:
  HWND window_ = nullptr;
};

// Dispatches with translation, as a program's loop does.
void RunLoop() {
  MSG msg;
  // PeekMessageW returns FALSE once the queue is empty, so the loop drains what is pending and
  // returns instead of waiting for more.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Reads at most 255 characters plus the terminator; longer text comes back cut.
std::u16string TextOf(HWND window) {
  WCHAR buffer[256] = {};
  GetWindowTextW(window, buffer, 256);
  return buffer;
}

}  // namespace

TEST_CASE("an EDIT limited to 79 refuses the 80th typed character") {
  TestDevice device;
  Form form;
  HWND edit = form.Add(u"EDIT", u"", ES_AUTOHSCROLL, RECT{10, 10, 110, 30}, 7);
  REQUIRE(edit != nullptr);
  SendMessageW(edit, EM_LIMITTEXT, 79, 0);
  CHECK(SendMessageW(edit, EM_SETEXTENDEDSTYLE, ES_EX_FOCUSBORDERDISABLED, ES_EX_FOCUSBORDERDISABLED) == 0);
  // The point lies inside the EDIT's 10..110 by 10..30, so the tap gives it the focus. The typing
  // below names no window and relies on that focus.
  REQUIRE(WinceTapScreen(20, 20));
  RunLoop();
  CHECK(GetFocus() == edit);
  // One character more than the limit of 79 set above.
  std::u16string typed(80, u'x');
  REQUIRE(WinceTypeText(typed.c_str()));
  RunLoop();
  CHECK(GetWindowTextLengthW(edit) == 79);
  std::vector<std::pair<WPARAM, LPARAM>> commands = TakeCommands();
  int changes = 0;
  for (const auto& command : commands) {
    // The low word is the id given to Add and the high word the notification. Other notifications,
    // such as those about focus, may be in the list too, so only matching entries are counted.
    if (command.first == MAKEWPARAM(7, EN_CHANGE) && command.second == reinterpret_cast<LPARAM>(edit)) ++changes;
  }
  // One EN_CHANGE for each accepted character; the refused 80th sends none.
  CHECK(changes == 79);
  // Back deletes before the caret; a selection is replaced by what is typed.
  REQUIRE(WinceTypeKey(VK_BACK));
  RunLoop();
  CHECK(GetWindowTextLengthW(edit) == 78);
  SetWindowTextW(edit, u"hello");
  // The range 0 to -1 selects the whole text, here 0 to 5 for "hello".
  SendMessageW(edit, EM_SETSEL, 0, -1);
  // Neither 9 is a possible answer for a five-character text, so the checks pass only if EM_GETSEL
  // writes both values.
  DWORD start = 9, end = 9;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  CHECK(start == 0);
  CHECK(end == 5);
  WinceTypeText(u"J");
  RunLoop();
  CHECK(TextOf(edit) == u"J");
  // Equal ends make an empty selection, which puts the caret after the "J". Typing "ay" gives
  // "Jay", the left key steps back before the "y", and "-" goes in there.
  SendMessageW(edit, EM_SETSEL, 1, 1);
  WinceTypeText(u"ay");
  WinceTypeKey(VK_LEFT);
  WinceTypeText(u"-");
  RunLoop();
  CHECK(TextOf(edit) == u"Ja-y");
  // The limit holds for typing only.
  std::u16string pasted(100, u'p');
  CHECK(SetWindowTextW(edit, pasted.c_str()));
  CHECK(GetWindowTextLengthW(edit) == 100);
}

TEST_CASE("a tapped check box answers BM_GETCHECK 1 and its parent got WM_COMMAND") {
  TestDevice device;
  Form form;
  HWND box = form.Add(u"BUTTON", u"Remember", BS_AUTOCHECKBOX | WS_TABSTOP, RECT{10, 50, 120, 70}, 21);
  HWND push = form.Add(u"BUTTON", u"OK", BS_PUSHBUTTON, RECT{10, 80, 60, 100}, 22);
  REQUIRE(box != nullptr);
  CHECK(SendMessageW(box, BM_GETCHECK, 0, 0) == BST_UNCHECKED);
  REQUIRE(WinceTapScreen(15, 55));
  RunLoop();
  CHECK(SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED);
  // Comparing the whole list proves there was exactly one command for the tap, not merely that a
  // click was among them.
  CHECK(TakeCommands() == std::vector<std::pair<WPARAM, LPARAM>>{{MAKEWPARAM(21, BN_CLICKED), reinterpret_cast<LPARAM>(box)}});
  // Far to the right of the mark but still inside the control's 10..120 by 50..70: a tap on the
  // label toggles the box as well.
  REQUIRE(WinceTapScreen(100, 65));
  RunLoop();
  CHECK(SendMessageW(box, BM_GETCHECK, 0, 0) == BST_UNCHECKED);
  SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
  CHECK(SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED);
  // Drops the command of the second tap, so the comparison below sees the push button's alone.
  TakeCommands();
  // A push button clicks without a check.
  REQUIRE(WinceTapScreen(30, 90));
  RunLoop();
  CHECK(SendMessageW(push, BM_GETCHECK, 0, 0) == BST_UNCHECKED);
  CHECK(TakeCommands() ==
        std::vector<std::pair<WPARAM, LPARAM>>{{MAKEWPARAM(22, BN_CLICKED), reinterpret_cast<LPARAM>(push)}});
  // The check box is drawn with its mark.
  CHECK(ScreenPixels(RECT{1 + 10 + 4, 50 + 9, 1 + 10 + 7, 50 + 10}) == std::vector<uint32_t>{0, 0, 0});
  // No window under a point: nothing to tap.
  DestroyWindow(form.window());
  CHECK_FALSE(WinceTapScreen(15, 55));
}

TEST_CASE("a sorted COMBOBOX lists in order and selects by prefix") {
  TestDevice device;
  Form form;
  // The height asked for is 21 + 80 = 101, which covers the closed box and its open list together.
  HWND combo = form.Add(u"COMBOBOX", u"", CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP,
                        RECT{10, 10, 110, 10 + 21 + 80}, 16002);
  REQUIRE(combo != nullptr);
  RECT r;
  GetWindowRect(combo, &r);
  CHECK(r.bottom - r.top == 21);  // the list's room is below the closed box
  CHECK(SendMessageW(combo, CB_GETCURSEL, 0, 0) == CB_ERR);
  // CB_ADDSTRING returns the row the string landed in. "austria" goes before "Ireland" at 0 and
  // "Germany" between them at 1. The order ignores case: by character code the lower-case "a"
  // would come after both capitals.
  CHECK(SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Ireland")) == 0);
  CHECK(SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"austria")) == 0);
  CHECK(SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Germany")) == 1);
  // A null string is refused and adds no row, so the count below stays at 3.
  CHECK(SendMessageW(combo, CB_ADDSTRING, 0, 0) == CB_ERR);
  CHECK(SendMessageW(combo, CB_GETCOUNT, 0, 0) == 3);
  std::vector<std::u16string> listed;
  for (WPARAM i = 0; i < 3; ++i) {
    LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, i, 0);
    // The length leaves out the terminator, but CB_GETLBTEXT writes one, so the buffer has room
    // for one more character until the resize drops it.
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    CHECK(SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(&text[0])) == length);
    text.resize(static_cast<size_t>(length));
    listed.push_back(text);
  }
  CHECK(listed == std::vector<std::u16string>{u"austria", u"Germany", u"Ireland"});
  // A start of -1 searches from the first row. "ger" finds "Germany" at row 1, so the prefix match
  // ignores case too.
  CHECK(SendMessageW(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"ger")) == 1);
  CHECK(SendMessageW(combo, CB_GETCURSEL, 0, 0) == 1);
  CHECK(SendMessageW(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"x")) == CB_ERR);
  // A search that finds nothing leaves the earlier selection in place.
  CHECK(SendMessageW(combo, CB_GETCURSEL, 0, 0) == 1);
  // Rows run from 0 to 2, so 3 is the first index out of range.
  CHECK(SendMessageW(combo, CB_GETLBTEXTLEN, 3, 0) == CB_ERR);
  CHECK(SendMessageW(combo, CB_GETLBTEXT, 7, 0) == CB_ERR);
  // A tap opens the list below the box; a tap on its first row picks it.
  TakeCommands();
  REQUIRE(WinceTapScreen(20, 15));
  RunLoop();
  GetWindowRect(combo, &r);
  // The open list is part of the combo's own window, which grows from 21 to 101 pixels.
  CHECK(r.bottom - r.top == 21 + 80);
  // The box ends at y = 10 + 21 = 31, so y = 34 is three pixels into the list, on its first row.
  // That moves the selection from row 1 to row 0.
  REQUIRE(WinceTapScreen(20, 10 + 21 + 3));
  RunLoop();
  CHECK(SendMessageW(combo, CB_GETCURSEL, 0, 0) == 0);
  // The list was emptied before the first tap, so opening and closing the drop-down must send the
  // parent nothing besides the selection change.
  CHECK(TakeCommands() ==
        std::vector<std::pair<WPARAM, LPARAM>>{{MAKEWPARAM(16002, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo)}});
  GetWindowRect(combo, &r);
  CHECK(r.bottom - r.top == 21);
}

TEST_CASE("STATIC and EDIT paint their text in the font they are given") {
  TestDevice device;
  Form form;
  HWND label = form.Add(u"STATIC", u"Country", 0, RECT{0, 0, 100, 20}, 1);
  // Painting happens while messages are dispatched, so the loop must run before the pixels are
  // read.
  RunLoop();
  std::vector<uint32_t> pixels = ScreenPixels(RECT{0, 0, 100, 20});
  size_t inked = 0;
  // Form's background brush is white, so any other colour counts as ink.
  for (uint32_t p : pixels) inked += p != 0xFFFFFF ? 1 : 0;
  CHECK(inked > 20);
  LOGFONTW description{};
  // A negative height asks for a character height of 20 rather than a cell height.
  description.lfHeight = -20;
  HFONT big = CreateFontIndirectW(&description);
  // TRUE asks the control to redraw itself with the new font.
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(big), TRUE);
  CHECK(SendMessageW(label, WM_GETFONT, 0, 0) == reinterpret_cast<LRESULT>(big));
  RunLoop();
  size_t bigger = 0;
  for (uint32_t p : ScreenPixels(RECT{0, 0, 100, 20})) bigger += p != 0xFFFFFF ? 1 : 0;
  CHECK(bigger > inked);
  // A focused, empty EDIT shows its caret.
  HWND edit = form.Add(u"EDIT", u"", 0, RECT{0, 40, 100, 60}, 2);
  SetFocus(edit);
  RunLoop();
  // Reads the single pixel at (2, 50), near the left edge and halfway down the EDIT, and expects
  // the caret's black.
  CHECK(ScreenPixels(RECT{2, 50, 3, 51}) == std::vector<uint32_t>{0});
  // The control still holds the font, so it is destroyed before the font is deleted.
  DestroyWindow(label);
  DeleteObject(big);
}

TEST_CASE("typing that follows a tap goes to the window the tap gave the focus") {
  TestDevice device;
  Form form;
  HWND box = form.Add(u"BUTTON", u"Box", BS_AUTOCHECKBOX, RECT{0, 0, 100, 20}, 5);
  HWND edit = form.Add(u"EDIT", u"", 0, RECT{0, 40, 100, 60}, 6);
  // Starts the focus on the other control, so that characters sent to the old focus would be
  // missing from the EDIT.
  SetFocus(box);
  // Nothing runs between the tap and the typing: the thread takes them in
  // order, so the focus has moved when the characters come out.
  REQUIRE(WinceTapScreen(10, 50));
  REQUIRE(WinceTypeText(u"ab"));
  REQUIRE(WinceTypeKey(VK_BACK));
  REQUIRE(WinceTypeText(u"c"));
  RunLoop();
  CHECK(GetFocus() == edit);
  // "ab" loses its "b" to the back key and then gains "c"; any other order of the input would give
  // a different text.
  CHECK(TextOf(edit) == u"ac");
  CHECK(SendMessageW(box, BM_GETCHECK, 0, 0) == BST_UNCHECKED);
}

TEST_CASE("taps and typing reach the controls of another process in order") {
  TestDevice device;
  InstallPeer(device);
  Peer peer;
  REQUIRE(peer.ok());
  PostMessageW(peer.window(), kPeerShowPainted, MAKELONG(10, 10), MAKELONG(100, 100));
  PostMessageW(peer.window(), kPeerAddControls, 0, 0);
  // The peer runs in its own process, so the test waits for its journal to show progress instead
  // of running a message loop here.
  REQUIRE(WaitUntilInHostTime([] { return PeerJournalHas("painted 1"); }));
  REQUIRE(SetForegroundWindow(peer.ui()));
  REQUIRE(WinceTapScreen(15, 15));
  REQUIRE(WaitUntilInHostTime([] { return PeerJournalHas("command 5 0"); }));
  // The tap took the focus to the check box; one on the EDIT takes it there.
  REQUIRE(WinceTapScreen(15, 35));
  // Typing starts only after the peer has reported the focus on the EDIT.
  REQUIRE(WaitUntilInHostTime([] { return PeerJournalHas("command 6 256"); }));  // EN_SETFOCUS
  REQUIRE(WinceTypeText(u"abc"));
  REQUIRE(WinceTypeKey(VK_BACK));
  REQUIRE(WinceTypeText(u"d"));
  CHECK(WaitUntilInHostTime([] { return PeerJournalHas("text abd"); }));
  // Each keystroke leaves its own record, so the steps on the way to "abd" show that the
  // characters arrived one by one and in order.
  for (const char* text : {"text a", "text ab", "text abc"}) CHECK(PeerJournalHas(text));
  CHECK_FALSE(WinceTapScreen(239, 319));  // nothing shown there
}
