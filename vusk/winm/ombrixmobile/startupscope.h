// StartupScope: the process-wide objects around every start mode's work:
// the resource modules, COM and the platform table, a reference on the
// window router and the process's clock. Created first on the UI thread and
// destroyed last; the application is created inside it, since its window
// classes are registered with the resource module.
#pragma once

#include <memory>

#include "common/base/winm/public/winmgtime.h"
#include "common/base/winm/public/winmlib.h"
#include "common/platform/winm/public/winmmaineventhandler.h"

class StartupScope {
 public:
  StartupScope();
  // Every window is expected to be unregistered from the router by now.
  ~StartupScope();
  StartupScope(const StartupScope&) = delete;
  StartupScope& operator=(const StartupScope&) = delete;

  // The module the window classes and the resources come from.
  HMODULE resource_module() const;
  WinmMainEventHandler* router() const { return router_; }
  WinmClock* clock() const { return clock_.get(); }

 private:
  std::unique_ptr<WinmLibScope> com_;
  WinmMainEventHandler* router_;
  std::unique_ptr<WinmClock> clock_;
};
