// Static text over the native STATIC control.
#include "vusk/winm/common/winmlabel.h"

// The constructor makes the native child control, wraps its handle for the base widget and then
// applies the font. The destructor detaches the wrapper from the base before deleting it.
WinmLabel::WinmLabel(const GString& text, Font* font, HWND parent, const RECT& rect)
    : WinmWidget(font), text_(text) {
  HWND window = CreateWindowExW(0, u"STATIC", text.GetWideString(), WS_CHILD | WS_VISIBLE, rect.left, rect.top,
                                rect.right - rect.left, rect.bottom - rect.top, parent, nullptr, WidgetInstance(),
                                nullptr);
  wrapper_ = new WindowWrapper(window, rect);
  // The wrapper exists even when window creation failed, so the destructor's delete holds either
  // way.
  if (window != nullptr) SetWindow(wrapper_);
  ResetFont();
}

WinmLabel::~WinmLabel() {
  SetWindow(nullptr);
  delete wrapper_;
}
