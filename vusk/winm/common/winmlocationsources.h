// WinmLocationSources: the serving cell and the wifi scan as the location
// service reads them, each answered with an alarm due at once.
#pragma once

#include <cstdint>

#include "common/base/public/asynccall.h"
#include "vusk/common/inc/locationsources.h"

// What the radio drivers report.
class LocationRadio {
 public:
  virtual ~LocationRadio();
  // False while there is no serving cell (no radio, no SIM card).
  virtual bool ReadServingCell(LocationCellRecord* cell) = 0;
  virtual void ReadWifiScan(WifiScan* scan) = 0;
};

// A device without radio: no cell, and a wifi source that is not running.
class NoLocationRadio : public LocationRadio {
 public:
  bool ReadServingCell(LocationCellRecord*) override { return false; }
  void ReadWifiScan(WifiScan* scan) override { scan->Reset(); }
};

class WinmLocationSources : public LocationSources {
 public:
  enum RadioType { kRadioGsm = 3, kRadioCdma = 4, kRadioUmts = 5 };

  // Both borrowed; radio null is a device without radio.
  WinmLocationSources(AlarmList* alarms, LocationRadio* radio);
  WinmLocationSources(const WinmLocationSources&) = delete;
  WinmLocationSources& operator=(const WinmLocationSources&) = delete;

  // Cell and wifi.
  int GetSourceKinds() override;
  // The operator and the four cell numbers; the radio type only when known,
  // else the record's stays.
  Alarm* GetCellInfo(LocationCellRecord* record) override;
  Alarm* GetWifiScan(WifiScan* scan) override;
  // Callers must not use it: fatal.
  void NotImplemented();
  // "mcc:mnc:lac:cell-radio", or "N/A" without a serving cell.
  GString GetCellText();
  // -1 without a serving cell.
  int32_t GetMobileCountryCode();

 private:
  AlarmList* alarms_;
  NoLocationRadio no_radio_;
  LocationRadio* radio_;
};
