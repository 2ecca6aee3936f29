// The work area of the pop-up UI.
#include "vusk/winm/common/workareawatcher.h"

#include "common/base/winm/public/winmlib.h"
#include "vusk/winm/common/winmwidget.h"
#include "wince_sip.h"

namespace {

// The visible desktop while the panel is up; false when the panel is down
// or the device cannot say.
bool VisibleDesktopBesidePanel(RECT* rect) {
  SIPINFO info{};
  info.cbSize = sizeof info;
  if (!SipGetInfo(&info) || (info.fdwFlags & SIPF_ON) == 0) return false;
  *rect = info.rcVisibleDesktop;
  return true;
}

// The screen without a menu bar's height at its top and its bottom.
RECT BetweenMenuBars() {
  int32_t bar = GetMenuBarHeight();
  return RECT{0, bar, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN) - bar};
}

}  // namespace

void WorkAreaWatcher::Recompute() {
  RECT rect{};
  input_panel_on_ = HasSoftInputPanel() && VisibleDesktopBesidePanel(&rect);
  if (!input_panel_on_) rect = BetweenMenuBars();
  if (EqualRect(&rect, &rect_)) return;
  rect_ = rect;
  // By index, so that a listener that removes itself meanwhile ends no
  // iteration past the list.
  for (int i = 0; i < listeners_.count(); ++i) listeners_[i]->OnWorkAreaChanged(rect_);
}

void WorkAreaWatcher::AddListener(WorkAreaListener* listener) { listeners_.Append(listener); }

void WorkAreaWatcher::RemoveListener(WorkAreaListener* listener) {
  for (WorkAreaListener** entry = listeners_.begin(); entry != listeners_.end(); ++entry) {
    if (*entry == listener) {
      listeners_.Erase(entry, 1);
      return;
    }
  }
}
