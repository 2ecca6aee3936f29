/*
 * Loads the resource module first, because the COM scope is built from it, and on the way down
 * expects the router to have no registered windows before giving up its reference.
 */
#include "vusk/winm/ombrixmobile/startupscope.h"

#include "common/base/public/logging.h"
#include "common/platform/winm/public/winmresourceloader.h"

StartupScope::StartupScope() {
  InitResourceLoader();
  com_.reset(new WinmLibScope(resource_module()));
  router_ = WinmMainEventHandler::Acquire();
  clock_.reset(new WinmClock);
}

StartupScope::~StartupScope() {
  clock_.reset();
  ReleaseResourceLoader();
  KDEXPECT(router_->registered_count() == 0);
  router_->Release();
  com_.reset();
}

HMODULE StartupScope::resource_module() const { return GetResourceLoader()->GetModule(); }
