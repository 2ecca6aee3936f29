// The location sources over the radio: the serving cell copied as the radio
// reports it, the cell text, and a device without radio.
#include "vusk/winm/common/winmlocationsources.h"

#include <doctest/doctest.h>

#include "common/base/internal/gstring_test_text.h"
#include "testing/child_process.h"
#include "testing/test_device.h"

namespace {

// Checks the location sources against a scripted radio whose cell fields and presence each step
// changes between calls. The sources keep the pointer to the radio, so a changed field shows at
// the next question without making them again. Alarms are scheduled on a counting callback and run
// by firing the alarm list by hand, which separates the data, present at once, from the notice
// that follows. The second case passes a null radio.
class FakeRadio : public LocationRadio {
 public:
  bool ReadServingCell(LocationCellRecord* out) override {
    if (!has_cell) return false;
    out->radio_type = cell.radio_type;
    out->mobile_country_code = cell.mobile_country_code;
    out->mobile_network_code = cell.mobile_network_code;
    out->location_area_code = cell.location_area_code;
    out->cell_id = cell.cell_id;
    out->operator_name = cell.operator_name;
    return true;
  }
  void ReadWifiScan(WifiScan* scan) override {
    scan->Reset();
    scan->status = kWifiScanFound;
    scan->time_ms = 5;
    scan->AddAccessPoint(0x112233445566ULL, GString::FromUtf8("net"), -60);
  }
  bool has_cell = true;
  LocationCellRecord cell;
};

// Counts calls instead of keeping a flag, so one callback can serve several alarms and the total
// shows whether each one fired.
class NotingAlarm : public AlarmCallback {
 public:
  void OnAlarm(Alarm*) override { ++fired; }
  int fired = 0;
};

}  // namespace

TEST_CASE("the serving cell as the radio reports it, its text with the country code first, and N/A without radio") {
  TestDevice device;
  AlarmList alarms;
  FakeRadio radio;
  radio.cell.radio_type = 5;
  radio.cell.mobile_country_code = 234;
  radio.cell.mobile_network_code = 15;
  radio.cell.location_area_code = 1234;
  radio.cell.cell_id = 5678;
  radio.cell.operator_name = GString::FromUtf8("Op");
  WinmLocationSources sources(&alarms, &radio);
  CHECK(sources.GetSourceKinds() == (kLocationSourceCell | kLocationSourceWifi));
  // The text runs country 234, network 15, area 1234, cell 5678, then a dash and radio type 5.
  CHECK(Utf8Text(sources.GetCellText()) == "234:15:1234:5678-5");
  CHECK(sources.GetMobileCountryCode() == 234);

  LocationCellRecord record;
  NotingAlarm callback;
  Alarm* alarm = sources.GetCellInfo(&record);
  REQUIRE(alarm != nullptr);
  CHECK(record.radio_type == 5);
  CHECK(record.mobile_country_code == 234);
  CHECK(record.mobile_network_code == 15);
  CHECK(record.location_area_code == 1234);
  CHECK(record.cell_id == 5678);
  CHECK(Utf8Text(record.operator_name) == "Op");
  // Due at once: the caller's next tick calls back.
  alarm->Schedule(&callback);
  alarms.FireDueAlarms();
  CHECK(callback.fired == 1);

  // A radio type the sources do not know leaves the record's.
  for (int type : {0, 2, 6, -1}) {
    CAPTURE(type);
    radio.cell.radio_type = type;
    LocationCellRecord unknown;
    // The record starts with 4, a known type that differs from the four tried, so a 4 afterwards
    // proves the field was not written while the cell id still was.
    unknown.radio_type = 4;
    sources.GetCellInfo(&unknown)->Schedule(&callback);
    CHECK(unknown.radio_type == 4);
    CHECK(unknown.cell_id == 5678);
  }
  // Fires the four alarms the loop left scheduled before the wifi step adds its own.
  alarms.FireDueAlarms();

  WifiScan scan;
  sources.GetWifiScan(&scan)->Schedule(&callback);
  CHECK(scan.status == kWifiScanFound);
  CHECK(scan.access_point_count() == 1);
  alarms.FireDueAlarms();

  radio.has_cell = false;
  CHECK(Utf8Text(sources.GetCellText()) == "N/A");
  CHECK(sources.GetMobileCountryCode() == -1);
}

TEST_CASE("a device without radio has no cell and a wifi source that is not running") {
  TestDevice device;
  AlarmList alarms;
  WinmLocationSources sources(&alarms, nullptr);
  CHECK(Utf8Text(sources.GetCellText()) == "N/A");
  LocationCellRecord record;
  NotingAlarm callback;
  sources.GetCellInfo(&record)->Schedule(&callback);
  // Without a cell the record keeps the -1 defaults it was made with.
  CHECK(record.cell_id == -1);
  CHECK(record.radio_type == -1);
  WifiScan scan;
  // The scan starts with an access point and a found status, so the checks below prove that the
  // old result is wiped.
  scan.AddAccessPoint(1, GString(), -1);
  scan.status = kWifiScanFound;
  sources.GetWifiScan(&scan)->Schedule(&callback);
  CHECK(scan.status == kWifiScanNotRunning);
  CHECK(scan.access_point_count() == 0);
  alarms.FireDueAlarms();
  // One call came from the cell alarm and one from the wifi alarm: having no radio still completes
  // both requests.
  CHECK(callback.fired == 2);

  // The fatal assertion ends its process, so it runs in a child and is judged by the exit code.
  ChildResult child = RunInChild([&] { sources.NotImplemented(); });
  CHECK(child.exited);
  CHECK(child.exit_code == 1);
}
