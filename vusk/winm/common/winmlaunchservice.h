// WinmLaunchService: opens addresses in the browser, starts installed
// programs, and hands business searches to the maps application.
#pragma once

#include "vusk/common/inc/inventory.h"
#include "vusk/common/inc/launchservice.h"
#include "vusk/common/inc/locationservice.h"

class WinmLaunchService : public LaunchService {
 public:
  // The maps application's id in the inventory.
  static constexpr char kMapsAppId[] = "vrt";

  // Both borrowed; they must outlive the service.
  WinmLaunchService(Inventory* inventory, LocationService* location) : inventory_(inventory), location_(location) {}
  WinmLaunchService(const WinmLaunchService&) = delete;
  WinmLaunchService& operator=(const WinmLaunchService&) = delete;

  int32_t FirstUnsupported() override;
  int32_t OpenUrl(const GString& address) override;
  int32_t LaunchApp(const GString& launch_spec) override;
  // Needs the maps application in the inventory and installed, and a
  // location; otherwise nothing is launched.
  int32_t SearchBusiness(const GString& query) override;
  int32_t SecondUnsupported() override;

  // The parameters of the maps application for the query at the position.
  static GString BusinessSearchParameters(const GString& query, double latitude, double longitude);

 private:
  Inventory* inventory_;
  LocationService* location_;
};
