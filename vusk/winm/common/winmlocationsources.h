// WinmLocationSources: the serving cell and the wifi scan as the location
// service reads them, each answered with an alarm due at once.
#pragma once

#include <cstdint>

#include "common/base/public/asynccall.h"
#include "common/location/public/cellinfo.h"
#include "vusk/common/inc/foregroundwatcherserviceimpl.h"
#include "vusk/common/inc/locationsources.h"

class CellIdProvider;
class WifiInfoProvider;
class WinmClock;
class WinmMainThreadRunner;

// The cell record of the location service from the radio's cell: the
// operator and the four cell numbers; the radio type only when it is a known
// one, else the record's stays.
void CopyCellInfoToRecord(const CellInfo& info, LocationCellRecord* record);

class WinmLocationSources : public LocationSources {
 public:
  // On the UI thread; all borrowed. Starts the wifi scanner and, when the
  // radio library loads, the cell reader.
  WinmLocationSources(WinmMainThreadRunner* runner, AlarmList* alarms, WinmClock* clock);
  // Stops the wifi scanner, then the cell reader (their threads end).
  ~WinmLocationSources() override;
  WinmLocationSources(const WinmLocationSources&) = delete;
  WinmLocationSources& operator=(const WinmLocationSources&) = delete;

  // Cell and wifi.
  int GetSourceKinds() override;
  Alarm* GetCellInfo(LocationCellRecord* record) override;
  Alarm* GetWifiScan(WifiScan* scan) override;
  // Callers must not use it: fatal.
  void NotImplemented();
  // "mcc:mnc:lac:cell-radio", or "N/A" while the cell is not fully known
  // (no radio, no SIM card).
  GString GetCellText();
  // -1 while not known.
  int32_t GetMobileCountryCode();

  // For the foreground watcher; it hears nothing the sources act on. Remove
  // it from the watcher before deleting the sources.
  ForegroundListener* foreground_listener() { return &foreground_listener_; }

 private:
  class IgnoredForeground : public ForegroundListener {
   public:
    void OnForeground(const ForegroundInterval&) override {}
    void OnBackground() override {}
  };

  CellInfo ReadCell();

  IgnoredForeground foreground_listener_;
  CellIdProvider* cell_;
  WifiInfoProvider* wifi_;
  AlarmList* alarms_;
};
