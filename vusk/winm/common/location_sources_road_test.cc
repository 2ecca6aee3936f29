// The location service over the device's own radio sources: with the feature
// on, the position query that reaches the loopback server carries the
// profile's serving cell and the access points the wifi driver sees.
#include <doctest/doctest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/location/winm/internal/location_test_support.h"
#include "vusk/common/src/location_test_support.h"
#include "vusk/winm/common/winmlocationsources.h"

using ombrix::server::LocationFix;
using ombrix::server::LocationRequestSeen;

namespace {

const char kRadioProfile[] =
    "cell.country = 234\n"
    "cell.network = 15\n"
    "cell.area = 1234\n"
    "cell.id = 5678\n"
    "cell.signal = 17\n"
    "cell.system_type = 0x108\n"
    "cell.operator = Example Mobile\n"
    "net.adapters = WLAN1\n"
    "net.adapter.WLAN1.wireless = 1\n"
    "net.adapter.WLAN1.mac = 00-1A-2B-3C-4D-5E\n"
    "wifi.access_points = lobby, cafe\n"
    "wifi.ap.lobby.bssid = 00-11-22-33-44-55\n"
    "wifi.ap.lobby.ssid = Lobby\n"
    "wifi.ap.lobby.rssi = -58\n"
    "wifi.ap.cafe.bssid = 02-AB-CD-EF-01-23\n"
    "wifi.ap.cafe.ssid = Cafe Guest\n"
    "wifi.ap.cafe.rssi = -81\n";

struct IgnoredAlarm : AlarmCallback {
  void OnAlarm(Alarm*) override {}
};

// The location road with the device's sources in place of the fake ones,
// run until both have read the profile once.
struct RadioRoad {
  RadioRoad() : road(true, false, kRadioProfile) {
    sources.reset(new WinmLocationSources(road.d.ui.runner(), &road.d.alarms, &road.d.clock));
    road.Restart(nullptr, sources.get());
    road.service->AddListener(&road.listener);
    road.d.net.location.SetCellFix(1234, 5678, LocationFix{51.5, -0.12});
    WifiScan scan;
    REQUIRE(DriveClockUntil(&road.d.ui, [&] {
      sources->GetWifiScan(&scan)->Schedule(&ignored);
      road.d.alarms.FireDueAlarms();
      return scan.status == kWifiScanFound && Utf8(sources->GetCellText()) != "N/A";
    }));
  }
  ~RadioRoad() {
    // The service goes before the sources it reads.
    road.watcher.RemoveListener(road.refresh.get());
    road.refresh.reset();
    road.service.reset();
  }

  LocationRoad road;
  IgnoredAlarm ignored;
  std::unique_ptr<WinmLocationSources> sources;
};

}  // namespace

TEST_CASE("location sources road the position query carries the profile's cell and access points") {
  RadioRoad r;
  r.road.Foreground();
  r.road.RunUntilIdle();

  std::vector<LocationRequestSeen> seen = r.road.Requests();
  REQUIRE_FALSE(seen.empty());
  const LocationRequestSeen& radio = seen[0];
  CHECK(radio.parsed);
  CHECK(radio.has_network);
  CHECK(radio.radio_type == 3);
  CHECK(radio.operator_name == "Example Mobile");
  CHECK(radio.has_cell);
  CHECK(radio.country_code == 234);
  CHECK(radio.network_code == 15);
  CHECK(radio.area_code == 1234);
  CHECK(radio.cell_id == 5678);
  CHECK(radio.has_wifi);
  REQUIRE(radio.access_points.size() == 2);
  CHECK(radio.access_points[0].mac == "00-11-22-33-44-55");
  CHECK(radio.access_points[0].ssid == "Lobby");
  CHECK(radio.access_points[0].signal == -58);
  CHECK(radio.access_points[1].mac == "02-ab-cd-ef-01-23");
  CHECK(radio.access_points[1].ssid == "Cafe Guest");
  CHECK(radio.access_points[1].signal == -81);

  Location location;
  REQUIRE(r.road.service->GetLocation(&location));
  CHECK(location.latitude == doctest::Approx(51.5));
}
