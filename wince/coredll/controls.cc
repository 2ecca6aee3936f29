// The native controls EDIT, BUTTON, STATIC and COMBOBOX: their state, their
// messages, their plain painting and their notifications to the parent.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "wince/coredll/window_internal.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_strings.h"

namespace {

// Implements four built-in window classes on one shared window procedure, ControlProc, which is
// instantiated once per class with that class's message handler. It creates a Control at
// WM_CREATE, finds it again for each later message and drops it at WM_NCDESTROY. Handlers change
// that state, invalidate the window and let WM_PAINT draw from it; user actions are reported to
// the parent through Notify. The text of EDIT, BUTTON and STATIC stays with the window itself,
// while a COMBOBOX keeps its items in its Control.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kFace = RGB(212, 208, 200);
constexpr COLORREF kHighlight = RGB(51, 102, 204);
constexpr int kCheckSize = 11;
constexpr int kNoLimit = 0x7FFFFFFE;

// One per control window, with the fields of all four kinds side by side; a handler uses only the
// common ones and its own.
struct Control {
  HWND parent = nullptr;
  UINT id = 0;
  DWORD style = 0;
  HFONT font = nullptr;
  bool focused = false;
  // EDIT
  int limit = kNoLimit;
  // Character positions in the text. selection_end is also the caret, and start may lie after end,
  // so users of the range sort it first.
  int selection_start = 0;
  int selection_end = 0;
  int scroll = 0;  // pixels of text left of the window
  LRESULT extended_style = 0;
  // BUTTON
  bool pressed = false;
  WPARAM check = BST_UNCHECKED;
  // COMBOBOX
  std::vector<std::u16string> items;
  // An index into items, or CB_ERR when nothing is selected.
  int selected = CB_ERR;
  bool dropped = false;
  // Height of the open list below the box. It is remembered while the list is closed and the
  // window is only as high as the box.
  int list_height = 0;
  // Set while the control changes its own size, so that the resulting WM_WINDOWPOSCHANGED is not
  // taken for a size set from outside.
  bool resizing = false;
};

// Each window's state, touched by its own thread only; the map is shared.
std::mutex g_controls_mutex;
auto* g_controls = new std::map<HWND, std::shared_ptr<Control>>();

// Returns a shared pointer so that the state outlives the message being handled, even if the
// parent destroys the window during a notification and the map entry goes.
std::shared_ptr<Control> StateOf(HWND window) {
  std::lock_guard<std::mutex> lock(g_controls_mutex);
  auto it = g_controls->find(window);
  return it == g_controls->end() ? nullptr : it->second;
}

std::u16string TextOf(HWND window) {
  int length = GetWindowTextLengthW(window);
  // One character more than the length, because GetWindowTextW also writes the terminator. The
  // resize then cuts the string to what was copied.
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, &text[0], length + 1)));
  return text;
}

void Notify(const Control& c, HWND window, WORD code) {
  // SendMessageW returns only after the parent has handled the message, so callers update their
  // state first. wParam carries the control's id in the low word and the code in the high word.
  if (c.parent != nullptr) SendMessageW(c.parent, WM_COMMAND, MAKEWPARAM(c.id, code), reinterpret_cast<LPARAM>(window));
}

HFONT FontOf(const Control& c) { return c.font != nullptr ? c.font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT)); }

void Fill(HDC dc, const RECT& rect, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

void Frame(HDC dc, const RECT& r, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  // Right and bottom lie outside the rectangle, hence the -1: a 10 by 10 rectangle at the origin
  // is drawn from 0 to 9. The fifth point closes the outline.
  const POINT points[] = {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1},
                          {r.left, r.top}};
  Polyline(dc, points, 5);
  // The old pen goes back first, since a pen still selected into a device context must not be
  // deleted.
  SelectObject(dc, old);
  DeleteObject(pen);
}

int TextWidth(HDC dc, const std::u16string& text, int count) {
  SIZE size{};
  GetTextExtentExPointW(dc, text.c_str(), count, 0, nullptr, nullptr, &size);
  return size.cx;
}

int LineHeight(HFONT font) {
  // Measures on a memory device context, so the height is available outside painting too. The
  // empty string is enough, as only the height is used.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentExPointW(dc, u"", 0, 0, nullptr, nullptr, &size);
  SelectObject(dc, old);
  DeleteDC(dc);
  return size.cy;
}

// Paints through f(dc, client) with the control's font and a transparent
// text background.
template <typename F>
void Paint(HWND window, const Control& c, F f) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  // Without a device context f does not run and there is no paint to end.
  if (dc == nullptr) return;
  RECT client{};
  GetClientRect(window, &client);
  HGDIOBJ old = SelectObject(dc, FontOf(c));
  SetBkMode(dc, TRANSPARENT);
  f(dc, client);
  SelectObject(dc, old);
  EndPaint(window, &paint);
}

// ---- EDIT -------------------------------------------------------------------

void EditPaint(HWND window, Control* c) {
  std::u16string text = TextOf(window);
  Paint(window, *c, [&](HDC dc, const RECT& client) {
    Fill(dc, client, kWhite);
    int caret = TextWidth(dc, text, c->selection_end);
    // The caret stays in view: the text scrolls under the window.
    int room = std::max<int>(1, client.right - 2);
    // Scrolls just far enough. With room 100 and the caret at 130, scroll becomes 30; if the caret
    // then moves to 20, the next line sets scroll to 20.
    if (caret - c->scroll > room) c->scroll = caret - room;
    if (caret < c->scroll) c->scroll = caret;
    // The text starts 2 pixels inside the window and moves left by the scroll amount; the caret
    // bar below uses the same offset.
    RECT line{2 - c->scroll, client.top, client.right, client.bottom};
    SetTextColor(dc, kBlack);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &line, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (c->focused) {
      int x = 2 + caret - c->scroll;
      RECT bar{x, client.top + 2, x + 1, client.bottom - 2};
      Fill(dc, bar, kBlack);
    }
  });
}

void EditType(HWND window, Control* c, char16_t character) {
  std::u16string text = TextOf(window);
  int length = static_cast<int>(text.size());
  // Sorts the two ends and limits them to the current length, because the text may have been
  // replaced by a shorter one since the selection was set.
  int start = std::min(std::min(c->selection_start, c->selection_end), length);
  int end = std::min(std::max(c->selection_start, c->selection_end), length);
  if (character == VK_BACK) {
    if (start == end && start == 0) return;
    // Without a selection, backspace takes the one character before the caret; at the very start
    // it has nothing to take and returned above.
    if (start == end) --start;
    text.erase(static_cast<size_t>(start), static_cast<size_t>(end - start));
  } else if (character >= 0x20) {
    // The limit holds for typing only.
    if (length - (end - start) + 1 > c->limit) return;
    // Replaces the selection, or inserts when it is empty. Typing x over positions 1 to 3 of
    // "abcd" gives "axd" with the caret at 2.
    text.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), 1, character);
    ++start;
  } else {
    // Other control characters change nothing and send no EN_CHANGE.
    return;
  }
  // The caret is moved and the text stored before the notification, so a parent that asks during
  // EN_CHANGE gets the new state.
  c->selection_start = c->selection_end = start;
  SetWindowTextW(window, text.c_str());
  Notify(*c, window, EN_CHANGE);
}

LRESULT EditMessage(HWND window, Control* c, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      EditPaint(window, c);
      return 0;
    case WM_CHAR:
      EditType(window, c, static_cast<char16_t>(wparam));
      return 0;
    case WM_KEYDOWN: {
      int length = GetWindowTextLengthW(window);
      // Limits the caret to the text before stepping, since the text may have become shorter: with
      // length 3 and a stale position 7, left gives 2 and right gives 3.
      if (wparam == VK_LEFT) c->selection_end = std::max(0, std::min(c->selection_end, length) - 1);
      if (wparam == VK_RIGHT) c->selection_end = std::min(length, c->selection_end + 1);
      if (wparam == VK_LEFT || wparam == VK_RIGHT) {
        // An arrow key leaves no selection, only a caret.
        c->selection_start = c->selection_end;
        InvalidateRect(window, nullptr, FALSE);
      }
      return 0;
    }
    case EM_GETSEL:
      if (wparam != 0) *reinterpret_cast<DWORD*>(wparam) = static_cast<DWORD>(c->selection_start);
      if (lparam != 0) *reinterpret_cast<DWORD*>(lparam) = static_cast<DWORD>(c->selection_end);
      return MAKELONG(c->selection_start, c->selection_end);
    case EM_SETSEL: {
      int length = GetWindowTextLengthW(window);
      int start = static_cast<int>(static_cast<intptr_t>(wparam));
      int end = static_cast<int>(lparam);
      if (start < 0) {
        // A negative start removes the selection and leaves the caret where it was.
        c->selection_start = c->selection_end;
      } else {
        c->selection_start = std::min(start, length);
        // A negative or too large end means the end of the text, so 0 and -1 select everything.
        c->selection_end = end < 0 || end > length ? length : end;
      }
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    }
    case EM_LIMITTEXT:
      // Zero lifts the limit, and larger values are cut to fit an int. Text that is already longer
      // stays as it is.
      c->limit = wparam == 0 ? kNoLimit : static_cast<int>(std::min<WPARAM>(wparam, kNoLimit));
      return 0;
    case EM_SETEXTENDEDSTYLE: {
      LRESULT previous = c->extended_style;
      // wparam is a mask of the bits to change. From 5, mask 3 and value 2 give 6: the bit 4 is
      // outside the mask and stays. A mask of 0 changes nothing.
      c->extended_style = (c->extended_style & ~static_cast<LRESULT>(wparam)) | (lparam & static_cast<LRESULT>(wparam));
      return previous;
    }
    case WM_LBUTTONDOWN:
      SetFocus(window);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      c->focused = message == WM_SETFOCUS;
      InvalidateRect(window, nullptr, FALSE);
      Notify(*c, window, message == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

// ---- BUTTON -----------------------------------------------------------------

bool IsCheckBox(const Control& c) { return (c.style & 0xF) == BS_AUTOCHECKBOX; }

void ButtonClick(HWND window, Control* c) {
  // The check changes before the parent hears of the click, so BM_GETCHECK inside its BN_CLICKED
  // handler answers the new state.
  if (IsCheckBox(*c)) c->check = c->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
  InvalidateRect(window, nullptr, FALSE);
  Notify(*c, window, BN_CLICKED);
}

void ButtonPaint(HWND window, const Control& c) {
  std::u16string text = TextOf(window);
  Paint(window, c, [&](HDC dc, const RECT& client) {
    SetTextColor(dc, kBlack);
    if (IsCheckBox(c)) {
      Fill(dc, client, kWhite);
      // Centres the box: in a window 21 pixels high it starts at (21 - 11) / 2 = 5. The mark, 3
      // pixels in from each side, is 5 pixels wide.
      int top = (client.bottom - kCheckSize) / 2;
      RECT box{1, top, 1 + kCheckSize, top + kCheckSize};
      Frame(dc, box, kBlack);
      if (c.check == BST_CHECKED) {
        RECT mark{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3};
        Fill(dc, mark, kBlack);
      }
      RECT label{box.right + 4, client.top, client.right, client.bottom};
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &label, DT_SINGLELINE | DT_VCENTER);
      return;
    }
    Fill(dc, client, c.pressed ? kHighlight : kFace);
    Frame(dc, client, c.focused ? kHighlight : kBlack);
    RECT label = client;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &label, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  });
}

LRESULT ButtonMessage(HWND window, Control* c, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      ButtonPaint(window, *c);
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(window);
      c->pressed = true;
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_LBUTTONUP: {
      // A release counts only if the press began on this button.
      if (!c->pressed) return 0;
      c->pressed = false;
      RECT client;
      GetClientRect(window, &client);
      // The casts through short keep the sign, so a point left of or above the window, such as
      // 0xFFFF for -1, fails the test below.
      int x = static_cast<short>(LOWORD(lparam)), y = static_cast<short>(HIWORD(lparam));
      if (x >= 0 && y >= 0 && x < client.right && y < client.bottom) {
        ButtonClick(window, c);
      } else {
        // Released outside: no click, but the button must be drawn again without its pressed
        // colour. ButtonClick does its own invalidating.
        InvalidateRect(window, nullptr, FALSE);
      }
      return 0;
    }
    case WM_KEYUP:
      if (wparam == VK_SPACE) ButtonClick(window, c);
      return 0;
    case BM_GETCHECK:
      return IsCheckBox(*c) ? static_cast<LRESULT>(c->check) : BST_UNCHECKED;
    case BM_SETCHECK:
      // Setting the check from the program sends no BN_CLICKED, unlike a click. Push buttons
      // ignore the value.
      if (IsCheckBox(*c)) c->check = wparam == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      c->focused = message == WM_SETFOCUS;
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

// ---- STATIC -----------------------------------------------------------------

LRESULT StaticMessage(HWND window, Control* c, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_PAINT) return DefWindowProcW(window, message, wparam, lparam);
  std::u16string text = TextOf(window);
  Paint(window, *c, [&](HDC dc, const RECT& client) {
    Fill(dc, client, kWhite);
    SetTextColor(dc, kBlack);
    RECT line = client;
    // Without DT_SINGLELINE the text starts at the top left, and line breaks in it begin new
    // lines.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &line, 0);
  });
  return 0;
}

// ---- COMBOBOX ---------------------------------------------------------------

int BoxHeight(const Control& c) { return LineHeight(FontOf(c)) + 6; }
// Measured from the current font at each call, so a new font takes effect at once. A line height
// of 14 gives rows of 16 and a box of 20.
int ItemHeight(const Control& c) { return LineHeight(FontOf(c)) + 2; }

// Every character of prefix must match, ignoring case; an empty prefix matches every text.
bool StartsWithNoCase(const std::u16string& text, const char16_t* prefix) {
  for (size_t i = 0; prefix[i] != 0; ++i) {
    if (i >= text.size() || WinceToLower(text[i]) != WinceToLower(prefix[i])) return false;
  }
  return true;
}

bool LessNoCase(const std::u16string& a, const std::u16string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char16_t x, char16_t y) {
    return WinceToLower(x) < WinceToLower(y);
  });
}

// Shows the list below the box or only the box; the list's room is kept.
void ComboSetDropped(HWND window, Control* c, bool dropped) {
  c->dropped = dropped;
  RECT r;
  GetWindowRect(window, &r);
  c->resizing = true;
  // With a box of 20 and a list room of 80, the window is 100 high when open and 20 when closed.
  // Opening also raises it above its siblings so that they do not cover the list; closing keeps
  // the order.
  SetWindowPos(window, dropped ? HWND_TOP : nullptr, 0, 0, r.right - r.left,
               BoxHeight(*c) + (dropped ? c->list_height : 0), SWP_NOMOVE | SWP_NOACTIVATE | (dropped ? 0 : SWP_NOZORDER));
  c->resizing = false;
}

void ComboSelect(HWND window, Control* c, int index, bool notify) {
  // Out-of-range and unchanged indexes are ignored here, so callers may pass an index past the
  // end, and CBN_SELCHANGE means a real change.
  if (index < 0 || index >= static_cast<int>(c->items.size()) || index == c->selected) return;
  c->selected = index;
  InvalidateRect(window, nullptr, FALSE);
  if (notify) Notify(*c, window, CBN_SELCHANGE);
}

void ComboPaint(HWND window, const Control& c) {
  Paint(window, c, [&](HDC dc, const RECT& client) {
    int box = BoxHeight(c);
    RECT frame{0, 0, client.right, std::min<LONG>(box, client.bottom)};
    Fill(dc, frame, kWhite);
    Frame(dc, frame, c.focused ? kHighlight : kBlack);
    SetTextColor(dc, kBlack);
    if (c.selected != CB_ERR) {
      const std::u16string& text = c.items[static_cast<size_t>(c.selected)];
      RECT line{3, 0, client.right - 3, frame.bottom};
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &line, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    if (!c.dropped) return;
    RECT list{0, box, client.right, client.bottom};
    Fill(dc, list, kWhite);
    Frame(dc, list, kBlack);
    for (size_t i = 0; i < c.items.size(); ++i) {
      RECT row{1, box + static_cast<LONG>(i) * ItemHeight(c), client.right - 1, 0};
      row.bottom = row.top + ItemHeight(c);
      // Rows that begin below the window are left out; a row that is only partly visible is still
      // drawn.
      if (row.top >= client.bottom) break;
      if (static_cast<int>(i) == c.selected) Fill(dc, row, kHighlight);
      SetTextColor(dc, static_cast<int>(i) == c.selected ? kWhite : kBlack);
      RECT text_row{row.left + 2, row.top, row.right, row.bottom};
      DrawTextW(dc, c.items[i].c_str(), static_cast<int>(c.items[i].size()), &text_row,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
  });
}

LRESULT ComboText(const Control& c, WPARAM index, LPARAM buffer, bool copy) {
  // The index is unsigned, so -1 arrives as a huge number and is refused here as well.
  if (index >= c.items.size()) return CB_ERR;
  const std::u16string& item = c.items[index];
  if (copy) {
    if (buffer == 0) return CB_ERR;
    std::copy(item.begin(), item.end(), reinterpret_cast<WCHAR*>(buffer));
    // The buffer must hold one character more than the length returned, for this terminator.
    // Callers get the length from CB_GETLBTEXTLEN.
    reinterpret_cast<WCHAR*>(buffer)[item.size()] = 0;
  }
  return static_cast<LRESULT>(item.size());
}

LRESULT ComboMessage(HWND window, Control* c, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      ComboPaint(window, *c);
      return 0;
    case WM_WINDOWPOSCHANGED: {
      // A size set from outside holds the list's room too.
      const auto* position = reinterpret_cast<const WINDOWPOS*>(lparam);
      // Only a height above the box counts as list room. Set to 120 with a box of 20, the list
      // gets 100, and the call below brings a closed control back to 20.
      if (!c->resizing && (position->flags & SWP_NOSIZE) == 0 && position->cy > BoxHeight(*c)) {
        c->list_height = position->cy - BoxHeight(*c);
        ComboSetDropped(window, c, c->dropped);
      }
      return 0;
    }
    case CB_ADDSTRING: {
      if (lparam == 0) return CB_ERR;
      std::u16string item = reinterpret_cast<const WCHAR*>(lparam);
      auto at = c->items.end();
      // The list is sorted because strings enter only here. upper_bound puts a string that differs
      // only in case after the ones already there.
      if ((c->style & CBS_SORT) != 0) at = std::upper_bound(c->items.begin(), c->items.end(), item, LessNoCase);
      int index = static_cast<int>(at - c->items.begin());
      c->items.insert(at, item);
      // Keeps the same item selected: if item 2 is selected and a new one goes in at 1, the
      // selection moves to 3.
      if (c->selected != CB_ERR && c->selected >= index) ++c->selected;
      InvalidateRect(window, nullptr, FALSE);
      return index;
    }
    case CB_GETCOUNT:
      return static_cast<LRESULT>(c->items.size());
    case CB_GETCURSEL:
      return c->selected;
    case CB_SETCURSEL:
      // Any index past the end, including -1, clears the selection and answers CB_ERR.
      if (wparam >= c->items.size()) {
        c->selected = CB_ERR;
        InvalidateRect(window, nullptr, FALSE);
        return CB_ERR;
      }
      // Selections made by the program pass false for notify, so the parent hears only of the
      // user's own choices.
      ComboSelect(window, c, static_cast<int>(wparam), false);
      return c->selected;
    case CB_SELECTSTRING: {
      if (lparam == 0 || c->items.empty()) return CB_ERR;
      int count = static_cast<int>(c->items.size());
      int after = static_cast<int>(static_cast<intptr_t>(wparam));
      // wparam names the item after which the search begins; a value out of range starts it at the
      // first item.
      if (after < -1 || after >= count) after = -1;
      for (int step = 1; step <= count; ++step) {
        // Wraps around the end: with 3 items and after = 1 the order is 2, 0, 1, so the named item
        // itself comes last. With -1 it is 0, 1, 2.
        int index = (after + step) % count;
        if (StartsWithNoCase(c->items[static_cast<size_t>(index)], reinterpret_cast<const WCHAR*>(lparam))) {
          ComboSelect(window, c, index, false);
          return index;
        }
      }
      return CB_ERR;
    }
    case CB_GETLBTEXTLEN:
      return ComboText(*c, wparam, 0, false);
    case CB_GETLBTEXT:
      return ComboText(*c, wparam, lparam, true);
    case WM_LBUTTONDOWN: {
      SetFocus(window);
      int y = static_cast<short>(HIWORD(lparam));
      if (c->dropped && y >= BoxHeight(*c)) {
        // With a box of 20 and rows of 16, a click at y = 45 gives 25 / 16 = item 1. A click below
        // the last item selects nothing, but the list still closes.
        ComboSelect(window, c, (y - BoxHeight(*c)) / ItemHeight(*c), true);
        ComboSetDropped(window, c, false);
      } else {
        ComboSetDropped(window, c, !c->dropped);
      }
      return 0;
    }
    case WM_KEYDOWN:
      // CB_ERR is -1, so the first press of down with no selection chooses item 0.
      if (wparam == VK_DOWN) ComboSelect(window, c, c->selected + 1, true);
      if (wparam == VK_UP && c->selected > 0) ComboSelect(window, c, c->selected - 1, true);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      c->focused = message == WM_SETFOCUS;
      // An open list closes when the focus goes elsewhere.
      if (!c->focused && c->dropped) ComboSetDropped(window, c, false);
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

// ---- The procedure of every control -----------------------------------------

template <LRESULT (*Handle)(HWND, Control*, UINT, WPARAM, LPARAM)>
LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    auto c = std::make_shared<Control>();
    c->parent = create->hwndParent;
    // For a child window the menu argument carries the control's id.
    c->id = static_cast<UINT>(reinterpret_cast<uintptr_t>(create->hMenu));
    c->style = static_cast<DWORD>(create->style);
    {
      std::lock_guard<std::mutex> lock(g_controls_mutex);
      (*g_controls)[window] = c;
    }
    if (Handle == &ComboMessage) {
      // The height given at creation covers box and list together. Of 120 with a box of 20, 100 is
      // kept for the list and the window shrinks to the box. The state is already in the map,
      // because this resizing sends messages back into this procedure.
      c->list_height = std::max(0, create->cy - BoxHeight(*c));
      ComboSetDropped(window, c.get(), false);
    }
    return 0;
  }
  std::shared_ptr<Control> c = StateOf(window);
  // Messages that arrive before WM_CREATE or after WM_NCDESTROY have no state and get the default
  // handling.
  if (c == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  switch (message) {
    case WM_NCDESTROY: {
      std::lock_guard<std::mutex> lock(g_controls_mutex);
      // Only the map's reference goes here; the local c keeps the state alive until this call
      // returns.
      g_controls->erase(window);
      return 0;
    }
    case WM_SETFONT:
      c->font = reinterpret_cast<HFONT>(wparam);
      if (lparam != 0) InvalidateRect(window, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(c->font);
    default:
      return Handle(window, c.get(), message, wparam, lparam);
  }
}

}  // namespace

void WinceRegisterControlClasses() {
  struct Builtin {
    const char16_t* name;
    WNDPROC procedure;
  };
  const Builtin builtins[] = {
      {u"EDIT", &ControlProc<&EditMessage>},
      {u"BUTTON", &ControlProc<&ButtonMessage>},
      {u"STATIC", &ControlProc<&StaticMessage>},
      {u"COMBOBOX", &ControlProc<&ComboMessage>},
  };
  for (const Builtin& b : builtins) {
    WNDCLASSW c{};
    c.lpfnWndProc = b.procedure;
    c.lpszClassName = b.name;
    RegisterClassW(&c);
  }
}
