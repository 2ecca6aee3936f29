// The radio sources of the location service: the serving cell and the latest
// wifi scan, each read into the caller's record and answered with an alarm
// due at once, which the caller schedules to be called back on the next
// tick.
#pragma once

#include <cstdint>

#include "common/base/public/asynccall.h"
#include "common/base/public/gstring.h"
#include "common/location/public/wifiscan.h"

// The cell numbers are -1 while not known.
struct LocationCellRecord {
  int32_t radio_type = -1;  // 3 GSM family, 4 CDMA family, 5 UMTS family
  int32_t mobile_country_code = -1;
  int32_t mobile_network_code = -1;
  int32_t location_area_code = -1;
  int32_t cell_id = -1;
  GString operator_name;
};

enum LocationSourceKind {
  kLocationSourceCell = 1,
  kLocationSourceWifi = 2,
};

class LocationSources {
 public:
  virtual ~LocationSources() = default;
  // The LocationSourceKind bits of the sources that exist.
  virtual int GetSourceKinds() = 0;
  // The alarm is the caller's to schedule.
  virtual Alarm* GetCellInfo(LocationCellRecord* record) = 0;
  virtual Alarm* GetWifiScan(WifiScan* scan) = 0;
};
