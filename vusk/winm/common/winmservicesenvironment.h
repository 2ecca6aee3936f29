// WinmServicesEnvironment: the platform objects that the services container
// needs, with the data folder prepared and the 3000 ms tick that fires every
// alarm of the program. UI thread only.
#pragma once

#include <memory>

#include "common/base/winm/public/winmgtime.h"
#include "common/base/winm/public/winmtimerfactory.h"
#include "common/concurrent/winm/public/winmmainthreadrunner.h"
#include "common/net/http/winm/public/winmhttpfactory.h"
#include "common/platform/winm/public/winmmessageallocator.h"
#include "vusk/common/inc/vuskservices.h"
#include "vusk/winm/common/winmnetworkuseadapter.h"
#include "vusk/winm/common/winmuilanguageprovider.h"

// The owned objects, made before the environment that lists them.
class WinmEnvironmentParts {
 protected:
  WinmEnvironmentParts(WinmMessageAllocator* allocator, WinmMainThreadRunner* runner, WinmClock* clock);

  WinmHttpFactory own_http_;
  NoOpFactory own_no_ops_;
  WinmTimerFactory own_timers_;
  WinmNetworkUseAdapter own_network_;
  WinmUiLanguageProvider own_ui_language_;
};

class WinmServicesEnvironment : private WinmEnvironmentParts, public ServicesEnvironment, private TimerListener {
 public:
  static constexpr int32_t kTickMillis = 3000;

  // The borrowed objects must outlive the environment. Makes the folder
  // "cached" and lets the icon and inventory files be written again.
  WinmServicesEnvironment(WinmMessageAllocator* allocator, WinmMainThreadRunner* runner, ClientInfo* client,
                          WinmClock* clock, AlarmList* alarms, FileFactory* files, IconStore* icons,
                          LocationSources* location_sources);
  // The tick ends first.
  ~WinmServicesEnvironment() override;
  WinmServicesEnvironment(const WinmServicesEnvironment&) = delete;
  WinmServicesEnvironment& operator=(const WinmServicesEnvironment&) = delete;

 private:
  void OnTimer(int32_t value) override;

  std::unique_ptr<Timer> tick_;
};

// Below the application-data folder: creates "Ombrix Mobile\cached" and
// clears the read-only attribute of "icon_store" and of every inventory file
// of "cached", which a backup may have restored read-only.
void PrepareDataFolder();
