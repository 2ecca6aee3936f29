// WinmServicesImpl: the services container of this platform. It adds the
// preference storage, the country tables, the location keys, the launch
// service and the install-state checker to the portable services.
//
// Create it once, after its environment, on the UI thread; it creates the
// process's multiplexer, paused. Delete it on the UI thread while the
// environment and the main-thread runner still exist.
#pragma once

#include <memory>

#include "common/platform/winm/public/winmregistryeditor.h"
#include "vusk/common/inc/countries.h"
#include "vusk/common/inc/voice_search_languages.h"
#include "vusk/common/inc/vuskservicesimpl.h"
#include "vusk/common/inc/winmprefstorage.h"
#include "vusk/winm/common/winmappinstallstatechecker.h"
#include "vusk/winm/common/winmlaunchservice.h"
#include "vusk/winm/common/winmlocationencryption.h"
#include "vusk/winm/common/winmuilanguageprovider.h"

class WinmServicesImpl : public VuskServicesImpl {
 public:
  // The environment is borrowed (fatal when null); its client information
  // gets the preference storage before any service exists.
  explicit WinmServicesImpl(ServicesEnvironment* environment);
  // The key download ends, then the services go, then the objects here that
  // they used.
  ~WinmServicesImpl() override;
  WinmServicesImpl(const WinmServicesImpl&) = delete;
  WinmServicesImpl& operator=(const WinmServicesImpl&) = delete;

  void* GetUnusedService() override { return nullptr; }
  LaunchService* GetLaunchService() override { return launch_.get(); }
  NoOpObject* GetNoOpObject() override { return &no_op_; }
  LocationKeyService* GetLocationKeyService() override { return location_keys_.get(); }
  PrefStorage* GetPrefStorage() override { return &prefs_; }
  Countries* GetCountries() override { return countries_.get(); }
  VoiceSearchLanguages* GetVoiceSearchLanguages() override { return voice_languages_.get(); }
  void NotImplemented() override;
  // Pref 12 when it holds an address, else the built-in one.
  GString GetAppRequestUrl() override;
  AppInstallStateChecker* GetAppInstallState() override { return &install_states_; }
  void FirstReserved() override {}
  void SecondReserved() override {}

  // "http://" + the application-request host + "/m/appreq/pocketquery".
  static GString BuiltInAppRequestUrl();

 private:
  WinmPrefStorage prefs_;
  WinmAppInstallStateChecker install_states_;
  NoOpObject no_op_;
  std::unique_ptr<WinmLaunchService> launch_;
  std::unique_ptr<Countries> countries_;
  std::unique_ptr<WinmLocationEncryption> location_keys_;
  std::unique_ptr<VoiceSearchLanguages> voice_languages_;
  WinmUiLanguageProvider ui_language_;
  WinmRegistryEditor registry_;
};
