// The location sources over the stand-in's radio and wifi driver: the cell
// record and its text, a device without radio, and the wifi scan.
#include "vusk/winm/common/winmlocationsources.h"

#include <doctest/doctest.h>

#include <string>

#include "common/base/internal/gstring_test_text.h"
#include "common/base/winm/public/winmgtime.h"
#include "common/location/winm/internal/location_test_support.h"
#include "testing/child_process.h"

namespace {

const char kServingCell[] =
    "clock.frozen = 1\n"
    "cell.country = 234\n"
    "cell.network = 15\n"
    "cell.area = 1234\n"
    "cell.id = 5678\n"
    "cell.signal = 17\n"
    "cell.system_type = 0x100\n"
    "cell.operator = Example Mobile\n";

const char kAccessPoints[] =
    "clock.frozen = 1\n"
    "net.adapters = ETH1, WLAN1\n"
    "net.adapter.WLAN1.wireless = 1\n"
    "net.adapter.WLAN1.mac = 00-1A-2B-3C-4D-5E\n"
    "wifi.access_points = home, cafe\n"
    "wifi.ap.home.bssid = 00-11-22-33-44-55\n"
    "wifi.ap.home.ssid = Home\n"
    "wifi.ap.home.rssi = -65\n"
    "wifi.ap.cafe.bssid = 02-AB-CD-EF-01-23\n"
    "wifi.ap.cafe.ssid = Cafe Guest\n"
    "wifi.ap.cafe.rssi = -81\n";

class NotingAlarm : public AlarmCallback {
 public:
  void OnAlarm(Alarm*) override { ++fired; }
  int fired = 0;
};

struct Sources {
  explicit Sources(const std::string& profile) : ui(profile) { AlignWallClockWithTicks(); }

  // Drives the frozen clock until the cell text reads as given.
  bool CellTextReaches(const std::string& text) {
    return DriveClockUntil(&ui, [&] { return Utf8Text(sources.GetCellText()) == text; }, 500);
  }
  // Reads the scan into scan and fires its alarm; true when the alarm fired.
  bool ReadScan(WifiScan* scan) {
    NotingAlarm callback;
    sources.GetWifiScan(scan)->Schedule(&callback);
    alarms.FireDueAlarms();
    return callback.fired == 1;
  }

  UiThread ui;
  WinmClock clock;
  AlarmList alarms;
  WinmLocationSources sources{ui.runner(), &alarms, &clock};
};

}  // namespace

TEST_CASE("the serving cell reaches the record and the text, country code first and radio type last") {
  Sources s(kServingCell);
  CHECK(s.sources.GetSourceKinds() == (kLocationSourceCell | kLocationSourceWifi));
  REQUIRE(s.CellTextReaches("234:15:1234:5678-5"));
  CHECK(s.sources.GetMobileCountryCode() == 234);

  LocationCellRecord record;
  NotingAlarm callback;
  Alarm* alarm = s.sources.GetCellInfo(&record);
  REQUIRE(alarm != nullptr);
  CHECK(record.radio_type == kCellRadioUmts);
  CHECK(record.mobile_country_code == 234);
  CHECK(record.mobile_network_code == 15);
  CHECK(record.location_area_code == 1234);
  CHECK(record.cell_id == 5678);
  CHECK(Utf8Text(record.operator_name) == "Example Mobile");
  // Due at once: the caller's next tick calls back.
  alarm->Schedule(&callback);
  s.alarms.FireDueAlarms();
  CHECK(callback.fired == 1);

  // The reader follows the profile: a new cell reaches the text.
  s.ui.device().WriteProfile(std::string(kServingCell) + "cell.id = 9999\n");
  CHECK(s.CellTextReaches("234:15:1234:9999-5"));
}

TEST_CASE("a cell only partly known has no cell text") {
  Sources s(std::string(kServingCell) + "cell.area = 70000\n");
  LocationCellRecord record;
  REQUIRE(DriveClockUntil(
      &s.ui,
      [&] {
        NotingAlarm callback;
        s.sources.GetCellInfo(&record)->Schedule(&callback);
        s.alarms.FireDueAlarms();
        return record.cell_id == 5678 && record.radio_type == kCellRadioUmts;
      },
      500));
  CHECK(record.location_area_code == -1);
  CHECK(Utf8Text(s.sources.GetCellText()) == "N/A");
  CHECK(s.sources.GetMobileCountryCode() == 234);
}

TEST_CASE("a device without radio has no cell and its text is N/A") {
  Sources s("clock.frozen = 1\n");
  CHECK(Utf8Text(s.sources.GetCellText()) == "N/A");
  CHECK(s.sources.GetMobileCountryCode() == -1);
  LocationCellRecord record;
  record.radio_type = kCellRadioGsm;
  record.cell_id = 42;
  NotingAlarm callback;
  s.sources.GetCellInfo(&record)->Schedule(&callback);
  s.alarms.FireDueAlarms();
  CHECK(callback.fired == 1);
  CHECK(record.cell_id == -1);
  CHECK(record.mobile_country_code == -1);
  // No radio type to give: the record's stays.
  CHECK(record.radio_type == kCellRadioGsm);

  ChildResult child = RunInChild([&] { s.sources.NotImplemented(); });
  CHECK(child.exited);
  CHECK(child.exit_code == 1);
}

TEST_CASE("the cell record takes the numbers and the operator, and only a known radio type") {
  const struct {
    CellRadioType given;
    int32_t kept;
  } cases[] = {{kCellRadioGsm, 3},     {kCellRadioCdma, 4}, {kCellRadioUmts, 5},
               {kCellRadioUnknown, 7}, {CellRadioType(0), 7}, {CellRadioType(6), 7}};
  for (const auto& c : cases) {
    CAPTURE(c.given);
    CellInfo info;
    info.radio_type = c.given;
    info.mobile_country_code = 234;
    info.mobile_network_code = 15;
    info.location_area_code = 1234;
    info.cell_id = 5678;
    info.operator_name = GString::FromUtf8("Op");
    LocationCellRecord record;
    record.radio_type = 7;
    CopyCellInfoToRecord(info, &record);
    CHECK(record.radio_type == c.kept);
    CHECK(record.mobile_country_code == 234);
    CHECK(record.mobile_network_code == 15);
    CHECK(record.location_area_code == 1234);
    CHECK(record.cell_id == 5678);
    CHECK(Utf8Text(record.operator_name) == "Op");
  }
}

TEST_CASE("the wifi scan of the profile's access points reaches the location service's record") {
  Sources s(kAccessPoints);
  WifiScan scan;
  REQUIRE(DriveClockUntil(&s.ui, [&] { return s.ReadScan(&scan) && scan.status == kWifiScanFound; }));
  REQUIRE(scan.access_point_count() == 2);
  CHECK(scan.access_point(0).bssid == 0x001122334455ULL);
  CHECK(Utf8Text(scan.access_point(0).ssid) == "Home");
  CHECK(scan.access_point(0).signal_strength == -65);
  CHECK(scan.access_point(1).bssid == 0x02ABCDEF0123ULL);
  CHECK(Utf8Text(scan.access_point(1).ssid) == "Cafe Guest");
  CHECK(scan.access_point(1).signal_strength == -81);
  CHECK(scan.time_ms > 0);
  // Without radio the cell stays empty while the wifi runs.
  CHECK(Utf8Text(s.sources.GetCellText()) == "N/A");
}

TEST_CASE("deleting the sources ends their readers, so that new sources can start anew") {
  for (int round = 0; round < 2; ++round) {
    CAPTURE(round);
    Sources s(kServingCell);
    REQUIRE(s.CellTextReaches("234:15:1234:5678-5"));
    // The foreground listener hears without acting.
    s.sources.foreground_listener()->OnForeground(ForegroundInterval());
    s.sources.foreground_listener()->OnBackground();
  }
}
