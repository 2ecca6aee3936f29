// Fuzz target for the readers of what the wifi driver and the radio answer:
// every input is read as a BSSID list, a maker's scan-site list and each cell
// answer, and what comes out is checked against the rules of each reader.
#include <cstddef>
#include <cstdint>

#include "common/location/winm/internal/radioanswers.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

void CheckAccessPoints(const WifiScan& scan, size_t most, int most_ssid_units) {
  Require(static_cast<size_t>(scan.access_point_count()) <= most);
  Require(scan.status == (scan.access_point_count() > 0 ? kWifiScanFound : kWifiScanNothingFound));
  for (int i = 0; i < scan.access_point_count(); ++i) {
    Require(scan.access_point(i).bssid != 0 && scan.access_point(i).bssid < (int64_t{1} << 48));
    Require(scan.access_point(i).ssid.Length() <= most_ssid_units);
  }
}

bool KnownOrMinusOne(int32_t value) { return value == -1 || value >= 1; }

void ReadCell(const uint8_t* data, size_t size) {
  CellInfo info;
  ReadCellTowerAnswer(data, size, &info);
  if (size < 24) {
    Require(info.status == kCellInfoUnavailable);
  } else {
    Require(info.status == kCellInfoComplete || info.status == kCellInfoPartial);
    Require(KnownOrMinusOne(info.cell_id) && KnownOrMinusOne(info.mobile_network_code) &&
            KnownOrMinusOne(info.mobile_country_code));
    Require(KnownOrMinusOne(info.location_area_code) && info.location_area_code <= 0xFFFF);
    if (info.status == kCellInfoComplete) Require(info.cell_id > 0 && info.location_area_code != -1);
  }
  ReadSignalQualityAnswer(data, size, &info);
  ReadSystemTypeAnswer(data, size, &info);
  Require(info.radio_type == kCellRadioUnknown || info.radio_type == kCellRadioGsm ||
          info.radio_type == kCellRadioCdma || info.radio_type == kCellRadioUmts);
  ReadOperatorAnswer(data, size, &info);
  Require(size <= 8 ? info.operator_name.IsEmpty() : static_cast<size_t>(info.operator_name.Length()) <= size - 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WifiScan scan;
  scan.status = kWifiScanNothingFound;
  ReadBssidList(data, size, &scan);
  // Each item holds at least 104 bytes; an SSID is at most 32 bytes.
  CheckAccessPoints(scan, size < 4 ? 0 : (size - 4) / 104, 32);
  WifiScan sites;
  sites.status = kWifiScanNothingFound;
  ReadHtcScanSites(data, size, &sites);
  CheckAccessPoints(sites, size < 4 ? 0 : (size - 4) / 152, 65);
  ReadCell(data, size);
  return 0;
}
