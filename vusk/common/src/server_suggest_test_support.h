// Helpers of the server suggestion tests and benchmarks: a location source
// and a network-use adapter whose answers the test sets, and the whole
// suggest set with the server behind the cache.
#pragma once

#include "common/base/public/clock.h"
#include "common/base/public/timer.h"
#include "common/persistence/public/file.h"
#include "vusk/common/inc/eastereggsuggestprovider.h"
#include "vusk/common/inc/historyserviceimpl.h"
#include "vusk/common/inc/historysuggestprovider.h"
#include "vusk/common/inc/networkuseadapter.h"
#include "vusk/common/inc/nuvroservice.h"
#include "vusk/common/inc/prefstore.h"
#include "vusk/common/inc/suggestserviceimpl.h"

class FakeLocation : public SuggestLocationSource {
 public:
  bool IsEnabled() override { return enabled; }
  bool GetPosition(double* latitude, double* longitude) override {
    if (!has_position) return false;
    *latitude = 1.5;
    *longitude = -2.0;
    return true;
  }
  bool enabled = false;
  bool has_position = false;
};

class FakeNetwork : public NetworkUseAdapter {
 public:
  void CountUse() override { ++uses; }
  void ClearUseCount() override { uses = 0; }
  void ClearOverride() override { override_set = false; }
  void SetOverride() override { override_set = true; }
  bool MayUseNetwork() override { return override_set || allowed; }
  bool HasOverride() override { return override_set; }
  int uses = 0;
  bool allowed = true;
  bool override_set = false;
};

// The suggest set as the services container builds it at start, over fakes
// of the location source and the network-use adapter; listener hears the
// service.
struct SuggestSet {
  SuggestSet(Clock* clock, TimerFactory* timers, FileFactory* files, PrefStorage* prefs,
             SuggestServiceListener* listener)
      : history(clock, files),
        cache(files),
        service(clock, &cache),
        history_provider(&history, &service, kDefaultSuggestLimit),
        eggs(&service, kDefaultSuggestLimit),
        nuvro(&location),
        throttle(timers),
        server(&nuvro, &throttle, &cache, clock, &network),
        cached(&cache, &server, &service, prefs, kDefaultSuggestLimit) {
    service.AddProvider(&history_provider);
    service.AddProvider(&eggs);
    throttle.set_target(&server);
    ClearSuggestCacheIfOff(prefs, &cache);
    server.set_cached_provider(&cached);
    service.AddProvider(&cached);
    service.AddListener(listener);
    service.SetLimit(kDefaultSuggestLimit);
  }
  ~SuggestSet() { nuvro.CancelAll(); }

  FakeLocation location;
  FakeNetwork network;
  HistoryServiceImpl history;
  OmbrixSuggestCache cache;
  SuggestServiceImpl service;
  HistorySuggestProvider history_provider;
  EasterEggSuggestProvider eggs;
  NuvroService nuvro;
  SuggestThrottle throttle;
  ServerSuggestProvider server;
  CachedSuggestProvider cached;
};
