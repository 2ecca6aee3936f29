// Helpers of the location tests: the client's texts, radio sources and
// position keys that the test sets, a listener that writes down what it
// hears, and the whole location service over the loopback device.
#pragma once

#include <doctest/doctest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/keft/internal/loopback_mux_test_support.h"
#include "vusk/common/inc/foregroundwatcherserviceimpl.h"
#include "vusk/common/inc/locationserviceimpl.h"
#include "vusk/common/inc/searchpluginsettings.h"
#include "vusk/common/inc/winmprefstorage.h"
#include "vusk/common/src/server_suggest_test_support.h"
#include "vusk/common/src/suggest_test_support.h"
#include "vusk/common/src/location_keys_test_support.h"

class FakeClientInfo : public ClientInfo {
 public:
  GString GetPlatform() override { return GString::FromUtf8("WinMo"); }
  GString GetUiLanguage() override { return GString::FromUtf8("en_GB"); }
  GString GetSearchLocale() override { return GString::FromUtf8("en_GB"); }
  GString GetDistributionChannel() override { return GString::FromUtf8("chan"); }
  GString GetVersion() override { return GString::FromUtf8("2.1.1880"); }
  GString GetCapabilities() override { return GString(); }
  GString GetDownloadDomain() override { return GString(); }
  void SetPrefStorage(PrefStorage*) override {}
  GString GetClientName() override { return GString::FromUtf8("kwx"); }
  GString GetInstallKind() override { return GString::FromUtf8("cab"); }
  GString GetUserAgent() override { return GString(); }
};

// A wifi access point as the test gives it.
struct FakeAccessPoint {
  uint64_t bssid;
  const char* ssid;
  int16_t signal;
};

// Hands out the cell and scan the test sets, each with an alarm due at once.
class FakeLocationSources : public LocationSources {
 public:
  explicit FakeLocationSources(AlarmList* alarms) : alarms_(alarms) {
    cell.radio_type = 3;
    cell.mobile_country_code = 234;
    cell.mobile_network_code = 15;
    cell.location_area_code = 310;
    cell.cell_id = 4711;
    cell.operator_name = GString::FromUtf8("Op");
  }
  int GetSourceKinds() override { return kLocationSourceCell | kLocationSourceWifi; }
  Alarm* GetCellInfo(LocationCellRecord* record) override {
    ++cell_reads;
    *record = cell;
    return alarms_->NewAlarm(0);
  }
  Alarm* GetWifiScan(WifiScan* scan) override {
    scan->status = wifi_status;
    scan->time_ms = wifi_time_ms;
    for (const FakeAccessPoint& point : access_points) {
      scan->AddAccessPoint(point.bssid, GString::FromUtf8(point.ssid), point.signal);
    }
    return alarms_->NewAlarm(0);
  }

  LocationCellRecord cell;
  int32_t wifi_status = kWifiScanFound;
  int64_t wifi_time_ms = 1262303990000;
  std::vector<FakeAccessPoint> access_points;
  int cell_reads = 0;

 private:
  AlarmList* alarms_;
};

// "status 2", "changed", "unavailable 3", in the order heard.
class RecordingLocationListener : public LocationListener {
 public:
  void OnLocationStatus(int status) override { heard.push_back("status " + std::to_string(status)); }
  void OnLocationChanged() override { heard.push_back("changed"); }
  void OnLocationUnavailable(int reason) override { heard.push_back("unavailable " + std::to_string(reason)); }
  // What was heard since the last call.
  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    taken.swap(heard);
    return taken;
  }
  bool Heard(const std::string& what) const { return HeardSince(0, what); }
  bool HeardSince(size_t from, const std::string& what) const {
    for (size_t i = from; i < heard.size(); ++i) {
      if (heard[i] == what) return true;
    }
    return false;
  }

  std::vector<std::string> heard;
};

// The location service as the services container builds it, over the
// loopback device, with its poll following the foreground watcher. The
// feature is on and the listener registered unless the test says otherwise.
struct LocationRoad {
  static constexpr int64_t kStartMillis = 1262304000000;

  explicit LocationRoad(bool enabled = true, bool with_listener = true) {
    FreezeClockAt(kStartMillis);
    PrefStore(&prefs).SetBool(kPrefUseMyLocation, enabled);
    Restart();
    if (with_listener) service->AddListener(&listener);
  }
  ~LocationRoad() { watcher.RemoveListener(refresh.get()); }

  // The service anew, as after the program restarted, over key_service
  // (the fake keys unless one is given).
  void Restart(LocationKeyService* key_service = nullptr) {
    if (refresh) watcher.RemoveListener(refresh.get());
    refresh.reset();
    service.reset();
    keys.listeners.clear();
    if (key_service == nullptr) key_service = &keys;
    service.reset(new LocationServiceImpl(&client, &prefs, &sources, key_service, &d.clock, &network, &cache,
                                          &queries));
    key_service->AddListener(service->key_listener());
    refresh.reset(new LocationRefreshListener(&d.timers, service.get()));
    watcher.AddListener(refresh.get());
  }
  void Foreground() { watcher.OnActivated(nullptr); }
  // Lets ms of device time pass a second at a time, each second's timers
  // handled and the answers of what went out awaited.
  void Run(int64_t ms) {
    for (int64_t done = 0; done < ms; done += 1000) {
      AdvanceAndPump(1000);
      REQUIRE(d.PumpUntilAnsweredInHostTime());
    }
  }
  // Runs until the listener hears status 5 anew, for at most limit_ms.
  void RunUntilIdle(int64_t limit_ms = 10000) {
    size_t from = listener.heard.size();
    for (int64_t done = 0; done < limit_ms && !listener.HeardSince(from, "status 5"); done += 1000) Run(1000);
    REQUIRE(listener.HeardSince(from, "status 5"));
  }
  std::vector<ombrix::server::LocationRequestSeen> Requests() const { return d.net.location.Requests(); }
  GString Pref30() {
    GString text;
    PrefStore(&prefs).GetString(kPrefLastLocationText, &text);
    return text;
  }

  LoopbackMuxDevice d;
  WinmPrefStorage prefs{GetSearchPluginKey()};
  FakeClientInfo client;
  FakeLocationSources sources{&d.alarms};
  FakeLocationKeys keys;
  FakeNetwork network;
  LocationPlaceCache cache;
  LocationQueryFactory queries;
  ForegroundWatcherServiceImpl watcher{&d.clock, &network};
  RecordingLocationListener listener;
  std::unique_ptr<LocationServiceImpl> service;
  std::unique_ptr<LocationRefreshListener> refresh;
};
