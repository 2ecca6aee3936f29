// The location sources over the cell reader and the wifi scanner.
#include "vusk/winm/common/winmlocationsources.h"

#include "common/base/public/logging.h"
#include "common/location/public/wifiinfoprovider.h"
#include "common/location/winm/public/winmcellidinfo.h"

namespace {

// How often the radio and the wifi driver are asked anew.
constexpr int64_t kRefreshIntervalMs = 10000;

}  // namespace

void CopyCellInfoToRecord(const CellInfo& info, LocationCellRecord* record) {
  record->operator_name = info.operator_name;
  record->mobile_country_code = info.mobile_country_code;
  record->mobile_network_code = info.mobile_network_code;
  record->location_area_code = info.location_area_code;
  record->cell_id = info.cell_id;
  if (info.radio_type == kCellRadioGsm || info.radio_type == kCellRadioCdma || info.radio_type == kCellRadioUmts) {
    record->radio_type = info.radio_type;
  } else {
    LogWarningIfEnabled("Unknown cell info radio type.  Could happen when there is no SIM card.");
  }
}

WinmLocationSources::WinmLocationSources(WinmMainThreadRunner* runner, AlarmList* alarms, WinmClock* clock)
    : cell_(new CellIdProvider(runner, false, kRefreshIntervalMs)),
      wifi_(new WifiInfoProvider(runner, clock, false, kRefreshIntervalMs)),
      alarms_(alarms) {
  KDASSERT(alarms_ != nullptr);
  // Without the radio library the cell source stays empty.
  if (cell_->has_radio()) cell_->EnsureStarted();
  wifi_->EnsureStarted();
  wifi_->SetActive(true);
}

WinmLocationSources::~WinmLocationSources() {
  delete wifi_;
  delete cell_;
}

int WinmLocationSources::GetSourceKinds() { return kLocationSourceCell | kLocationSourceWifi; }

CellInfo WinmLocationSources::ReadCell() {
  CellInfo info;
  cell_->GetInfo(&info);
  return info;
}

Alarm* WinmLocationSources::GetCellInfo(LocationCellRecord* record) {
  CopyCellInfoToRecord(ReadCell(), record);
  return alarms_->NewAlarm(0);
}

Alarm* WinmLocationSources::GetWifiScan(WifiScan* scan) {
  wifi_->GetScan(scan);
  return alarms_->NewAlarm(0);
}

void WinmLocationSources::NotImplemented() { KDASSERT(false, "not implemented"); }

GString WinmLocationSources::GetCellText() {
  CellInfo info = ReadCell();
  if (info.status != kCellInfoComplete) return GString::FromUtf8("N/A");
  return GString::Format("%d:%d:%d:%d-%d", info.mobile_country_code, info.mobile_network_code,
                         info.location_area_code, info.cell_id, static_cast<int32_t>(info.radio_type));
}

int32_t WinmLocationSources::GetMobileCountryCode() { return ReadCell().mobile_country_code; }
