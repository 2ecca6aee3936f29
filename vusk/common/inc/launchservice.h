// Opening addresses and applications for the services' callers: the browser,
// an installed program, the maps application's business search.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"

enum LaunchResult {
  kLaunchSucceeded = 0,
  kLaunchFailed = 2,
};

class LaunchService {
 public:
  virtual ~LaunchService();
  // Not needed on this platform: always fails.
  virtual int32_t FirstUnsupported() = 0;
  virtual int32_t OpenUrl(const GString& address) = 0;
  virtual int32_t LaunchApp(const GString& launch_spec) = 0;
  // The query in the maps application, around the current location.
  virtual int32_t SearchBusiness(const GString& query) = 0;
  virtual int32_t SecondUnsupported() = 0;
};
