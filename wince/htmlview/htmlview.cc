// The HTML display control library: its window class, which keeps the source
// it is given and shows it as plain text.
#include "htmlview.h"

#include <map>
#include <mutex>
#include <vector>

#include "wince/coredll/device_internal.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_gdi.h"
#include "wince_windows.h"

namespace {

// Runs a display control that collects HTML source piece by piece and paints it as plain text.
// DisplayProc keeps one state per window in a map under this mutex: DTM_ADDTEXTW appends to the
// source, and DTM_CLEAR and DTM_ENDOFSOURCE ask for a repaint. Paint then works on a copy of the
// state and splits the source with PlainLines, so the mutex is not held while drawing.
// InitHTMLControl must register the class before such a window can be created.
std::mutex g_controls_mutex;

// Allocated once and never freed, so it stays usable while the process exits.
std::map<HWND, WinceHtmlControlState>& Controls() {
  static auto* controls = new std::map<HWND, WinceHtmlControlState>;
  return *controls;
}

// A text that ends before the word does simply compares unequal. at must not exceed the text's
// size, or compare throws.
bool StartsWithAt(const std::u16string& text, size_t at, const std::u16string& word) {
  return text.compare(at, word.size(), word) == 0;
}

// The source's text, one element a line: tags dropped, a line break tag ends
// a line, the common entities decoded.
std::vector<std::u16string> PlainLines(const std::u16string& source) {
  static const std::pair<std::u16string, char16_t> kEntities[] = {
      {u"&amp;", u'&'}, {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'}, {u"&#39;", u'\''}};
  // Starts with one empty line, so lines.back() is valid from the first character on.
  std::vector<std::u16string> lines(1);
  for (size_t i = 0; i < source.size();) {
    if (source[i] == u'<') {
      size_t end = source.find(u'>', i);
      // A tag that is never closed ends the text; what was collected before it is kept.
      if (end == std::u16string::npos) break;
      std::u16string tag = source.substr(i + 1, end - i - 1);
      if (tag == u"br" || tag == u"br/" || tag == u"br /") lines.emplace_back();
      i = end + 1;
      continue;
    }
    bool decoded = false;
    for (const auto& entity : kEntities) {
      if (StartsWithAt(source, i, entity.first)) {
        lines.back() += entity.second;
        // Moves past the whole entity, so its result is not decoded again: "&amp;lt;" becomes
        // "&lt;" and not "<".
        i += entity.first.size();
        decoded = true;
        break;
      }
    }
    if (decoded) continue;
    // Line ends in the source add nothing; a<br>b gives two lines, while a raw line feed between a
    // and b gives "ab".
    if (source[i] != u'\r' && source[i] != u'\n') lines.back() += source[i];
    ++i;
  }
  return lines;
}

void Paint(HWND window) {
  WinceHtmlControlState state;
  // For a window without an entry the state stays at its defaults.
  WinceGetHtmlControlState(window, &state);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HGDIOBJ old_font = state.font != nullptr ? SelectObject(dc, static_cast<HFONT>(state.font)) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  RECT line = client;
  for (const std::u16string& text : PlainLines(state.source)) {
    if (line.top >= line.bottom) break;
    int height = DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &line, 0);
    // Moves down by at least 1, so the loop gets on even when DrawTextW answers 0.
    line.top += height > 0 ? height : 1;
  }
  // The old font goes back before EndPaint gives up the device context.
  if (old_font != nullptr) SelectObject(dc, old_font);
  EndPaint(window, &paint);
}

LRESULT CALLBACK DisplayProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE: {
      std::lock_guard<std::mutex> lock(g_controls_mutex);
      Controls()[window] = WinceHtmlControlState();
      return 0;
    }
    case WM_DESTROY: {
      std::lock_guard<std::mutex> lock(g_controls_mutex);
      // Messages after this, such as WM_NCDESTROY, find no entry.
      Controls().erase(window);
      return 0;
    }
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_SETFONT:
    case DTM_CLEAR:
    case DTM_ADDTEXTW:
    case DTM_ENDOFSOURCE: {
      {
        std::lock_guard<std::mutex> lock(g_controls_mutex);
        auto found = Controls().find(window);
        if (found == Controls().end()) return 0;
        WinceHtmlControlState& state = found->second;
        if (message == WM_SETFONT) {
          state.font = reinterpret_cast<void*>(wparam);
          // A zero lparam asks for no redraw, so the new font shows at the next paint.
          if (lparam == 0) return 0;
        } else if (message == DTM_CLEAR) {
          state.source.clear();
          state.ended = false;
        } else if (message == DTM_ADDTEXTW) {
          // Added text is not shown at once; the repaint comes with DTM_ENDOFSOURCE, so many small
          // pieces cost one repaint.
          if (lparam != 0) state.source += reinterpret_cast<const char16_t*>(lparam);
          return 0;
        } else {
          state.ended = true;
        }
      }
      // Reached after the mutex is released, by DTM_CLEAR, DTM_ENDOFSOURCE and a WM_SETFONT that
      // asks for a redraw.
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

// May be called repeatedly: a class that is already registered counts as success.
extern "C" BOOL InitHTMLControl(HINSTANCE instance) {
  if (DWORD e = WinceFaultHit("InitHTMLControl")) {
    SetLastError(e);
    return FALSE;
  }
  WNDCLASSW c{};
  c.lpfnWndProc = &DisplayProc;
  c.hInstance = instance;
  c.lpszClassName = WC_HTML;
  return RegisterClassW(&c) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS ? TRUE : FALSE;
}

// Hands out a copy made under the mutex. When it answers false, *state is left as it was.
bool WinceGetHtmlControlState(HWND window, WinceHtmlControlState* state) {
  std::lock_guard<std::mutex> lock(g_controls_mutex);
  auto found = Controls().find(window);
  if (found == Controls().end()) return false;
  *state = found->second;
  return true;
}

namespace {
const WinceExport kExports[] = {
    {"InitHTMLControl", 0, reinterpret_cast<void*>(&InitHTMLControl)},
};
// Its one object registers the exports while static objects are initialized, before any call into
// the library is needed.
struct Register {
  Register() { WinceRegisterBuiltinModule("htmlview", kExports, sizeof kExports / sizeof kExports[0]); }
} g_register;
}  // namespace
