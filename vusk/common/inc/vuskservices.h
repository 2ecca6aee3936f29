// The services container as the application reaches it, and the platform
// objects that the services need, handed to the container as one
// ServicesEnvironment.
#pragma once

#include "common/base/public/asynccall.h"
#include "common/base/public/clock.h"
#include "common/base/public/gstring.h"
#include "common/base/public/timer.h"
#include "common/net/http/winm/public/httpfactory.h"
#include "common/persistence/public/file.h"
#include "vusk/common/inc/appinstallstatechecker.h"
#include "vusk/common/inc/clientinfo.h"
#include "vusk/common/inc/iconstore.h"
#include "vusk/common/inc/locationsources.h"
#include "vusk/common/inc/networkuseadapter.h"
#include "vusk/common/inc/uilanguageprovider.h"

class Countries;
class EventRecorder;
class ForegroundWatcherServiceImpl;
class HistoryServiceImpl;
class InventoryService;
class LaunchService;
class LocationKeyService;
class LocationServiceImpl;
class PrefStorage;
class StringTripleList;
class SuggestServiceImpl;
class VoiceSearchLanguages;

// A placeholder of the platform: its operations do nothing.
class NoOpObject {
 public:
  virtual ~NoOpObject();
  virtual void DoNothing() {}
};

// The platform's factory of placeholders; it makes nothing yet.
class NoOpFactory {
 public:
  virtual ~NoOpFactory();
};

// Borrowed platform objects; each must outlive the container.
class ServicesEnvironment {
 public:
  // None may be null (fatal).
  ServicesEnvironment(AlarmList* alarms, Clock* clock, HttpFactory* http, NoOpFactory* no_ops, FileFactory* files,
                      TimerFactory* timers, IconStore* icons, ClientInfo* client, UiLanguageProvider* ui_language,
                      LocationSources* location_sources, NetworkUseAdapter* network);
  virtual ~ServicesEnvironment();
  ServicesEnvironment(const ServicesEnvironment&) = delete;
  ServicesEnvironment& operator=(const ServicesEnvironment&) = delete;

  AlarmList* alarms() const { return alarms_; }
  Clock* clock() const { return clock_; }
  HttpFactory* http() const { return http_; }
  NoOpFactory* no_ops() const { return no_ops_; }
  FileFactory* files() const { return files_; }
  TimerFactory* timers() const { return timers_; }
  IconStore* icons() const { return icons_; }
  ClientInfo* client() const { return client_; }
  UiLanguageProvider* ui_language() const { return ui_language_; }
  LocationSources* location_sources() const { return location_sources_; }
  NetworkUseAdapter* network() const { return network_; }

 private:
  AlarmList* alarms_;
  Clock* clock_;
  HttpFactory* http_;
  NoOpFactory* no_ops_;
  FileFactory* files_;
  TimerFactory* timers_;
  IconStore* icons_;
  ClientInfo* client_;
  UiLanguageProvider* ui_language_;
  LocationSources* location_sources_;
  NetworkUseAdapter* network_;
};

// The getters answer what the container holds, creating nothing.
class VuskServices {
 public:
  virtual ~VuskServices();
  virtual ServicesEnvironment* GetEnvironment() = 0;
  virtual HistoryServiceImpl* GetHistoryService() = 0;
  virtual InventoryService* GetInventoryService() = 0;
  // No such service on this platform: null.
  virtual void* GetUnusedService() = 0;
  virtual LaunchService* GetLaunchService() = 0;
  virtual NoOpObject* GetNoOpObject() = 0;
  virtual SuggestServiceImpl* GetSuggestService() = 0;
  virtual EventRecorder* GetEventRecorder() = 0;
  virtual LocationServiceImpl* GetLocationService() = 0;
  virtual LocationKeyService* GetLocationKeyService() = 0;
  virtual StringTripleList* GetStringTripleList() = 0;
  virtual PrefStorage* GetPrefStorage() = 0;
  virtual Countries* GetCountries() = 0;
  virtual VoiceSearchLanguages* GetVoiceSearchLanguages() = 0;
  // Callers must not use it: fatal.
  virtual void NotImplemented() = 0;
  virtual ForegroundWatcherServiceImpl* GetForegroundWatcher() = 0;
  // The address the multiplexer posts to.
  virtual GString GetAppRequestUrl() = 0;
  virtual AppInstallStateChecker* GetAppInstallState() = 0;
  virtual void FirstReserved() = 0;
  virtual void SecondReserved() = 0;
};
