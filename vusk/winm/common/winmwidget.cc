// The widget layer over the native controls.
#include "vusk/winm/common/winmwidget.h"

#include "aygshell.h"
#include "windows.h"

namespace {

constexpr int32_t kDefaultMenuBarHeight = 20;

}  // namespace

int32_t GetMenuBarHeight() {
  HWND bar = SHFindMenuBar(GetDesktopWindow());
  RECT rect;
  if (bar == nullptr || !GetWindowRect(bar, &rect)) return kDefaultMenuBarHeight;
  return rect.bottom - rect.top;
}
