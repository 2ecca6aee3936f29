// The environment handed to the services container.
#include "vusk/common/inc/vuskservices.h"

#include "common/base/public/logging.h"
#include "vusk/common/inc/launchservice.h"

// Holds the out-of-line destructors of several service classes and the environment, a bundle of
// eleven pointers from which the services container draws its clock, files, network and other
// parts. The constructor stores the pointers and asserts that none is null; the destructor's body
// releases none of them.
NoOpObject::~NoOpObject() {}

NoOpFactory::~NoOpFactory() {}

LaunchService::~LaunchService() {}

VuskServices::~VuskServices() {}

ServicesEnvironment::ServicesEnvironment(AlarmList* alarms, Clock* clock, HttpFactory* http, NoOpFactory* no_ops,
                                         FileFactory* files, TimerFactory* timers, IconStore* icons, ClientInfo* client,
                                         UiLanguageProvider* ui_language, LocationSources* location_sources,
                                         NetworkUseAdapter* network)
    : alarms_(alarms),
      clock_(clock),
      http_(http),
      no_ops_(no_ops),
      files_(files),
      timers_(timers),
      icons_(icons),
      client_(client),
      ui_language_(ui_language),
      location_sources_(location_sources),
      network_(network) {
  // Checked here so that a forgotten part shows up where the environment is built, not at the
  // service that first uses it.
  KDASSERT(alarms_ != nullptr);
  KDASSERT(clock_ != nullptr);
  KDASSERT(http_ != nullptr);
  KDASSERT(no_ops_ != nullptr);
  KDASSERT(files_ != nullptr);
  KDASSERT(timers_ != nullptr);
  KDASSERT(icons_ != nullptr);
  KDASSERT(client_ != nullptr);
  KDASSERT(ui_language_ != nullptr);
  KDASSERT(location_sources_ != nullptr);
  KDASSERT(network_ != nullptr);
}

ServicesEnvironment::~ServicesEnvironment() {}
