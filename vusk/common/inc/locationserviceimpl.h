// The location service: while the application is in front and the user has
// the feature on, it reads the serving cell and the wifi scan, asks the
// server for a position and then for the place names around it, and keeps
// the result, cached by serving cell. UI thread only.
#pragma once

#include <cstdint>

#include "common/base/public/asynccall.h"
#include "common/base/public/clock.h"
#include "common/base/public/gvector.h"
#include "common/base/public/timer.h"
#include "common/keft/public/locationproto.h"
#include "common/keft/services/public/locationqueryservice.h"
#include "vusk/common/inc/clientinfo.h"
#include "vusk/common/inc/foregroundwatcherserviceimpl.h"
#include "vusk/common/inc/locationkeyservice.h"
#include "vusk/common/inc/locationservice.h"
#include "vusk/common/inc/locationsources.h"
#include "vusk/common/inc/networkuseadapter.h"
#include "vusk/common/inc/nuvroservice.h"
#include "vusk/common/inc/prefstore.h"

// Fixes with their place names by serving cell (location area code, cell
// id). Not bounded: a phone meets few cells.
class LocationPlaceCache {
 public:
  LocationPlaceCache() = default;
  virtual ~LocationPlaceCache();
  LocationPlaceCache(const LocationPlaceCache&) = delete;
  LocationPlaceCache& operator=(const LocationPlaceCache&) = delete;

  static uint64_t Key(int32_t location_area_code, int32_t cell_id);

  virtual bool Contains(uint64_t key) const;
  // False, out untouched, when the key is not held.
  virtual bool Get(uint64_t key, Location* out) const;
  // Replaces the key's entry or appends one.
  virtual void Put(uint64_t key, const Location& location);
  virtual void Clear();

  int count() const { return keys_.count(); }

 private:
  int IndexOf(uint64_t key) const;

  GVector<uint64_t> keys_;
  GVector<Location*> locations_;  // owned, in step with keys_
};

class LocationServiceImpl : public LocationService,
                            public SuggestLocationSource,
                            private AlarmCallback,
                            private RequestListener,
                            private TimerListener,
                            private LocationKeyListener {
 public:
  static constexpr int64_t kRequestSpacingMillis = 5000;
  static constexpr int64_t kFixLifetimeMillis = 900000;

  // Everything is borrowed and must outlive the service. The state text and
  // the enabled flag come from prefs 30 and 31.
  LocationServiceImpl(ClientInfo* client, PrefStorage* prefs, LocationSources* sources, LocationKeyService* keys,
                      Clock* clock, NetworkUseAdapter* network, LocationPlaceCache* cache,
                      LocationQueryFactory* queries);
  // Cancels what is outstanding; no listener is told.
  ~LocationServiceImpl() override;
  LocationServiceImpl(const LocationServiceImpl&) = delete;
  LocationServiceImpl& operator=(const LocationServiceImpl&) = delete;

  // Switching off drops what is under way, the fix and the cache.
  void SetEnabled(bool enabled) override;
  bool IsEnabled() override;
  // Without usable keys a refresh of them is asked for.
  bool GetLocation(Location* out) override;
  void AddListener(LocationListener* listener) override;
  void RemoveListener(LocationListener* listener) override;

  // The current fix, for the suggestion request.
  bool GetPosition(double* latitude, double* longitude) override;

  // The poll's listener: each timer event may start a cycle.
  TimerListener* poll_listener() { return this; }
  // The part that the key service tells of each reply.
  LocationKeyListener* key_listener() { return this; }

 private:
  void OnAlarm(Alarm* alarm) override;
  void OnComplete(AsyncRequest* request) override;
  void OnFailed(AsyncRequest* request) override;
  void OnTimer(int32_t value) override;
  void OnLocationKeyReply() override;

  int ListenerIndex(LocationListener* listener) const;
  int64_t NowMillis() const;
  bool MayStartCycle() const;
  // Step 1: both sources read, their alarms scheduled.
  void StartCycle();
  // Step 2: the cached fix of the cell, or the position query.
  void OnSourcesRead();
  void OnPositionReply();
  void StartPlaceQuery();
  void OnPlaceReply();
  // The new fix becomes the current one.
  void FinishCycle();
  void FailCycle(AsyncRequest* failed);
  // Alarms and queries cancelled, the message dropped.
  void CancelCycle();
  void DropQuery(LocationQueryService** query);

  // A request message with the client's fields 1 to 4.
  LocRequestProto* NewRequestMessage() const;
  void AddRadioQuery(LocRequestProto* request) const;
  bool HasCellKey() const;
  uint64_t CellKey() const;

  void NotifyStatus(int status);
  void NotifyChanged();
  // Reason (when no location is available now), then idle.
  void NotifyUnavailable(int reason);

  ClientInfo* client_;
  PrefStore prefs_;
  LocationSources* sources_;
  LocationKeyService* keys_;
  Clock* clock_;
  GString last_place_text_;
  NetworkUseAdapter* network_;
  bool enabled_ = false;
  int64_t next_request_ms_ = 0;
  GVector<LocationListener*> listeners_;
  LocRequestProto* request_ = nullptr;
  Alarm* cell_alarm_ = nullptr;
  Alarm* wifi_alarm_ = nullptr;
  LocationQueryService* position_query_ = nullptr;
  LocationQueryService* place_query_ = nullptr;
  LocationCellRecord cell_;
  WifiScan wifi_;
  Location current_;
  Location new_;
  LocationPlaceCache* cache_;
  LocationQueryFactory* queries_;
};

// The place names of a reply position: kind 10 gives name 2, kind 2 name 3
// (the last one seen), and of the kind-5 areas the one nearest 10 square
// miles gives name 1 (the earlier on a tie).
void ReadPlaceNames(const LocPositionProto& position, Location* location);
// The square miles of a rectangle in degrees (times 10^7).
double PlaceAreaSquareMiles(const LocLatLngRectProto& extent);

// Polls the location service every 1000 ms while the application is in
// front.
class LocationRefreshListener : public ForegroundListener {
 public:
  static constexpr int32_t kPollMillis = 1000;

  // Both borrowed.
  LocationRefreshListener(TimerFactory* timers, LocationServiceImpl* service);
  ~LocationRefreshListener() override;
  LocationRefreshListener(const LocationRefreshListener&) = delete;
  LocationRefreshListener& operator=(const LocationRefreshListener&) = delete;

  void OnForeground(const ForegroundInterval& away) override;
  void OnBackground() override;
  bool polling() const { return timer_ != nullptr; }

 private:
  Timer* timer_ = nullptr;
  TimerFactory* timers_;
  LocationServiceImpl* service_;
};
