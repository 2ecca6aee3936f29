// The search box's edit field over the native EDIT control.
#include "vusk/winm/common/winmtextfield.h"

#include "aygshell.h"
#include "common/base/public/logging.h"
#include "vusk/winm/common/renderer.h"

namespace {

constexpr UINT kFirstArrowKey = VK_LEFT;
constexpr UINT kLastArrowKey = VK_DOWN;

// The virtual keys for left, up, right and down have consecutive codes, 37 to 40, so one range
// check covers all four.
bool IsArrowKey(UINT key) { return key >= kFirstArrowKey && key <= kLastArrowKey; }

// The input method would otherwise offer words of its own under the field,
// over the suggestion box.
void TurnOffInputMethodSuggestions(HWND window) {
  // Loaded at run time and looked up by ordinal. If the library or the function is absent, the
  // field still works and the setting is left as it was.
  HMODULE shell = LoadLibraryW(u"aygshell");
  if (shell == nullptr) return;
  auto set_context = reinterpret_cast<SHSetInputContextProc>(
      GetProcAddressW(shell, MAKEINTRESOURCEW(SHSETINPUTCONTEXT_ORDINAL)));
  if (set_context != nullptr) {
    DWORD off = 0;
    set_context(window, SHIC_FEATURE_AUTOSUGGEST, &off);
  }
  FreeLibrary(shell);
}

}  // namespace

WinmTextField::WinmTextField(Font* font, COLORREF background, COLORREF hint_colour, HWND parent,
                             WidgetListener* listener, UiEventFilter* filter)
    : WinmWidget(font),
      font_(font),
      listener_(listener),
      filter_(filter),
      router_(WinmMainEventHandler::Acquire()),
      background_(background),
      hint_colour_(hint_colour) {
  HWND window = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 0, 0, parent, nullptr,
                                WidgetInstance(), nullptr);
  if (window == nullptr) {
    if (LogLevel() >= kLogLevelWarn) LogWarning("Error creating editbox: %d", static_cast<int32_t>(GetLastError()));
    KDASSERT(false);
  }
  wrapper_ = new WindowWrapper(window, RECT{0, 0, 0, 0});
  wrapper_->Hide();
  // This limits what the user can enter; the EDIT control does not apply it to text set by
  // SetText.
  SendMessageW(window, EM_LIMITTEXT, kMaxLength, 0);
  ResetFont();
  SendMessageW(window, EM_SETEXTENDEDSTYLE, ES_EX_FOCUSBORDERDISABLED, ES_EX_FOCUSBORDERDISABLED);
  TurnOffInputMethodSuggestions(window);
  // From here on the window's messages come to HandleMessage. Registering after the set-up keeps
  // the messages sent above from the filter and the listener.
  previous_ = router_->RegisterWindowHandler(window, this);
  SetWindow(wrapper_);
  // The override called above does not call the base version, so that one is called here.
  WinmWidget::ResetFont();
}

WinmTextField::~WinmTextField() {
  // Comes first, while wrapper_ can still supply the window handle. The router is released last
  // because it is needed here.
  router_->UnregisterWindowHandler(wrapper_->window());
  hint_text_ = GString();
  delete wrapper_;
  SetWindow(nullptr);
  router_->Release();
}

void WinmTextField::SetText(const GString& text) {
  HWND window = wrapper_->window();
  SetWindowTextW(window, text.GetWideString());
  // Equal start and end select nothing and put the caret after the text: 5 and 5 for "pizza".
  SendMessageW(window, EM_SETSEL, static_cast<WPARAM>(text.Length()), text.Length());
}

GString WinmTextField::GetText() const {
  HWND window = wrapper_->window();
  int length = GetWindowTextLengthW(window);
  if (length <= 0) return GString();
  // The length leaves out the terminating zero, so "pizza" needs 6 characters. The string is built
  // from the number really copied.
  GVector<WCHAR> buffer(length + 1);
  int copied = GetWindowTextW(window, buffer.data(), length + 1);
  return GString::FromWideChars(buffer.data(), copied);
}

void WinmTextField::SetFocus() {
  WinmWidget::SetFocus();
  // 0 and -1 select the whole text, so the next character typed replaces it.
  SendMessageW(wrapper_->window(), EM_SETSEL, 0, -1);
}

void WinmTextField::ResetFont() {
  LogInfoIfEnabled("Reset Font for WinmTextField");
  if (font_ == nullptr) return;
  SendMessageW(wrapper_->window(), WM_SETFONT, reinterpret_cast<WPARAM>(font_->GetHandle()), TRUE);
}

LRESULT WinmTextField::CallPrevious(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return CallPreviousProcedure(previous_, window, message, wparam, lparam);
}

bool WinmTextField::ShowsHint(HWND window) const {
  return resources_ != nullptr && !focused_ && !hint_text_.IsEmpty() && GetWindowTextLengthW(window) == 0;
}

void WinmTextField::PaintHint(HWND window) {
  RECT client{0, 0, 0, 0};
  GetClientRect(window, &client);
  RECT area{0, 0, client.right - client.left, client.bottom - client.top};
  Renderer* renderer = NewWindowRenderer(resources_, window);
  if (font_ != nullptr) renderer->PushFont(font_);
  renderer->FillRect(area, background_);
  renderer->DrawText(hint_text_, area, hint_colour_);
  delete renderer;
}

// A message passes the filter, then the listener, then the control's own procedure. Whoever
// handles it ends the path by returning early.
LRESULT WinmTextField::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (filter_ != nullptr) {
    bool handled = false;
    LRESULT result = filter_->FilterMessage(window, message, wparam, lparam, &handled);
    if (handled) return result;
  }
  UINT key = static_cast<UINT>(wparam);
  if (key == VK_PROCESSKEY) key = ImmGetVirtualKey(window);
  switch (message) {
    case WM_DESTROY:
      if (listener_ != nullptr) listener_->OnDestroyed(window);
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Updated before the listener is told and before the repaint, because ShowsHint decides by
      // this value.
      focused_ = message == WM_SETFOCUS;
      if (listener_ != nullptr) listener_->OnFocusChanged(this, focused_);
      if (!hint_text_.IsEmpty()) InvalidateRect(window, nullptr, FALSE);
      break;
    case WM_PAINT:
      // The paint ends here, so the control finds nothing left to paint.
      if (ShowsHint(window)) PaintHint(window);
      break;
    case WM_SETCURSOR:
      SetFocus();
      return 1;
    case WM_NCACTIVATE:
      // Zero means the window is being deactivated. Returning 1 lets that go ahead without the
      // control's own handling.
      if (wparam == 0) return 1;
      break;
    case WM_KEYDOWN:
      if (keys_blocked_) return 0;
      if (listener_ != nullptr && listener_->OnKeyDown(key)) return 0;
      break;
    case WM_KEYUP:
      // Asked before the block is checked, so the listener hears of arrow keys even while other
      // keys are held back.
      if (listener_ != nullptr && IsArrowKey(key) && listener_->OnArrowKey(this, key)) return 0;
      if (keys_blocked_) return 0;
      if (listener_ != nullptr && listener_->OnKeyUp(key)) return 0;
      break;
    case WM_CHAR:
      if (keys_blocked_) return 0;
      if (listener_ != nullptr && listener_->OnChar(key)) return 0;
      break;
    case WM_IME_NOTIFY:
      if (listener_ == nullptr) break;
      if (wparam == IMN_OPENCANDIDATE) listener_->OnCandidatesOpened(window);
      if (wparam == IMN_CLOSECANDIDATE) listener_->OnCandidatesClosed(window);
      break;
    default:
      break;
  }
  LRESULT result = CallPrevious(window, message, wparam, lparam);
  // Reached only when neither the block nor OnChar stopped the character, and after the control
  // has taken it. Typing "a" after "pizz", OnChar still finds "pizz" in the field and this call
  // finds "pizza".
  if (message == WM_CHAR && listener_ != nullptr) listener_->OnCharProcessed(key);
  return result;
}
