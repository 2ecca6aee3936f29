// The location sources over the radio drivers.
#include "vusk/winm/common/winmlocationsources.h"

#include "common/base/public/logging.h"

// Answers location questions from a radio driver, filling the caller's record or scan before the
// call returns. The alarm handed back is made with delay 0, so it only tells a caller waiting by
// callback that the data is already there. A null radio is replaced by the built-in one that
// reports no cell, which lets the readers use radio_ without a null check.
LocationRadio::~LocationRadio() {}

WinmLocationSources::WinmLocationSources(AlarmList* alarms, LocationRadio* radio)
    : alarms_(alarms), radio_(radio != nullptr ? radio : &no_radio_) {
  KDASSERT(alarms_ != nullptr);
}

int WinmLocationSources::GetSourceKinds() { return kLocationSourceCell | kLocationSourceWifi; }

Alarm* WinmLocationSources::GetCellInfo(LocationCellRecord* record) {
  // The driver fills a local record, so without a serving cell the caller's record stays
  // untouched, yet an alarm is still returned.
  LocationCellRecord cell;
  if (radio_->ReadServingCell(&cell)) {
    record->operator_name = cell.operator_name;
    record->mobile_country_code = cell.mobile_country_code;
    record->mobile_network_code = cell.mobile_network_code;
    record->location_area_code = cell.location_area_code;
    record->cell_id = cell.cell_id;
    if (cell.radio_type == kRadioGsm || cell.radio_type == kRadioCdma || cell.radio_type == kRadioUmts) {
      record->radio_type = cell.radio_type;
    } else {
      LogWarningIfEnabled("Unknown cell info radio type.  Could happen when there is no SIM card.");
    }
  }
  return alarms_->NewAlarm(0);
}

Alarm* WinmLocationSources::GetWifiScan(WifiScan* scan) {
  radio_->ReadWifiScan(scan);
  return alarms_->NewAlarm(0);
}

void WinmLocationSources::NotImplemented() { KDASSERT(false, "not implemented"); }

GString WinmLocationSources::GetCellText() {
  LocationCellRecord cell;
  if (!radio_->ReadServingCell(&cell)) return GString::FromUtf8("N/A");
  return GString::Format("%d:%d:%d:%d-%d", cell.mobile_country_code, cell.mobile_network_code,
                         cell.location_area_code, cell.cell_id, cell.radio_type);
}

int32_t WinmLocationSources::GetMobileCountryCode() {
  LocationCellRecord cell;
  if (!radio_->ReadServingCell(&cell)) return -1;
  return cell.mobile_country_code;
}
