// VuskServicesImpl: the portable part of the services container. It owns the
// process's multiplexer (created paused, so that nothing is sent before the
// user interface lets it) and the search services, creates them in Init and
// takes them down in Shutdown. UI thread only.
#pragma once

#include "common/base/public/asynccall.h"
#include "common/keft/public/keftcookierequest.h"
#include "common/keft/public/keftprotorequest.h"
#include "common/keft/services/public/locationqueryservice.h"
#include "vusk/common/inc/eastereggsuggestprovider.h"
#include "vusk/common/inc/eventrecorder.h"
#include "vusk/common/inc/foregroundwatcherserviceimpl.h"
#include "vusk/common/inc/historyserviceimpl.h"
#include "vusk/common/inc/historysuggestprovider.h"
#include "vusk/common/inc/inventoryproviders.h"
#include "vusk/common/inc/locationserviceimpl.h"
#include "vusk/common/inc/nuvroservice.h"
#include "vusk/common/inc/ombrixsuggestcache.h"
#include "vusk/common/inc/stringtriplelist.h"
#include "vusk/common/inc/suggestserviceimpl.h"
#include "vusk/common/inc/vuskservices.h"

class VuskServicesImpl : public VuskServices, private ForegroundListener, private RequestListener {
 public:
  // Holds the environment (not owned; fatal when null) and nothing else yet.
  explicit VuskServicesImpl(ServicesEnvironment* environment);
  // Shutdown, when the subclass has not run it.
  ~VuskServicesImpl() override;
  VuskServicesImpl(const VuskServicesImpl&) = delete;
  VuskServicesImpl& operator=(const VuskServicesImpl&) = delete;

  ServicesEnvironment* GetEnvironment() override { return environment_; }
  HistoryServiceImpl* GetHistoryService() override { return history_; }
  InventoryService* GetInventoryService() override { return inventory_; }
  SuggestServiceImpl* GetSuggestService() override { return suggest_; }
  EventRecorder* GetEventRecorder() override { return events_; }
  LocationServiceImpl* GetLocationService() override { return location_; }
  StringTripleList* GetStringTripleList() override { return string_triples_; }
  ForegroundWatcherServiceImpl* GetForegroundWatcher() override { return foreground_; }

 protected:
  // Creates the multiplexer (paused; a second container is fatal), the
  // cookie and every service. Uses the subclass's preference storage,
  // location-key service, request address and install-state checker.
  void Init();
  // Ends the cookie request, runs the shutdown hooks, then deletes the
  // services and the multiplexer. The subclass calls it before the objects
  // of its own that the services use go; later calls do nothing.
  void Shutdown();

 private:
  // The foreground part: the recorder sends what has gathered when the
  // application goes to the background.
  void OnForeground(const ForegroundInterval& away) override;
  void OnBackground() override;
  // The cookie request's end.
  void OnComplete(AsyncRequest* request) override;
  void OnFailed(AsyncRequest* request) override;

  KeftClientConfig* NewClientConfig();
  void CreateMux();
  void InitCookie();
  void CreateInventory();
  void CreateLocation();
  void CreateSuggest();
  void CreateForegroundWatcher();
  void DeleteInventory();

  ServicesEnvironment* environment_;
  InventoryService* inventory_ = nullptr;
  HistoryServiceImpl* history_ = nullptr;
  EventRecorder* events_ = nullptr;
  LocationPlaceCache* place_cache_ = nullptr;
  LocationServiceImpl* location_ = nullptr;
  LocationQueryFactory* location_queries_ = nullptr;
  KeftCookieRequest* cookie_request_ = nullptr;
  KeftCall* cookie_call_ = nullptr;  // not owned: it ends itself
  SuggestServiceImpl* suggest_ = nullptr;
  OmbrixSuggestCache* suggest_cache_ = nullptr;
  HistorySuggestProvider* history_provider_ = nullptr;
  EasterEggSuggestProvider* easter_eggs_ = nullptr;
  SuggestThrottle* throttle_ = nullptr;
  ServerSuggestProvider* server_suggest_ = nullptr;
  CachedSuggestProvider* cached_suggest_ = nullptr;
  NuvroService* nuvro_ = nullptr;
  StringTripleList* string_triples_ = nullptr;
  ForegroundWatcherServiceImpl* foreground_ = nullptr;
  LocationRefreshListener* location_refresh_ = nullptr;
  // What the inventory service stands on.
  InventoryManager* inventory_manager_ = nullptr;
  DefaultInventoryProvider* default_inventory_ = nullptr;
  FileInventoryProvider* file_inventory_ = nullptr;
  ServerInventoryProvider* server_inventory_ = nullptr;
  RefreshingInventoryProvider* refreshing_inventory_ = nullptr;
  bool shut_down_ = false;
};
