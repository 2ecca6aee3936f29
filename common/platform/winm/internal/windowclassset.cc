// WindowClassSet: plain window classes whose windows are then subclassed by
// the router.
#include "common/platform/winm/public/windowclassset.h"

WindowClassSet::WindowClassSet(HINSTANCE module) : module_(module) {}

WindowClassSet::~WindowClassSet() {
  for (const GString& name : names_) UnregisterClassW(name.GetWideString(), module_);
}

ATOM WindowClassSet::Register(const GString& name) {
  UnregisterClassW(name.GetWideString(), module_);
  names_.Append(name);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = &DefWindowProcW;
  window_class.hInstance = module_;
  window_class.lpszClassName = name.GetWideString();
  return RegisterClassW(&window_class);
}
