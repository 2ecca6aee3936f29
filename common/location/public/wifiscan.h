// The latest wifi scan as the wifi source hands it over: when it was made,
// how it went, and the access points it saw.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"

struct AccessPoint {
  uint64_t bssid = 0;  // 48-bit hardware address, first byte most significant
  GString ssid;
  int16_t signal_strength = 0;
};

enum WifiScanStatus {
  kWifiScanFound = 0,
  kWifiScanNothingFound = 1,
  kWifiScanNotYet = 2,
  kWifiScanNotRunning = 3,
  kWifiScanTooOld = 4,
};

class WifiScan {
 public:
  WifiScan() = default;
  ~WifiScan() { Reset(); }
  WifiScan(const WifiScan&) = delete;
  WifiScan& operator=(const WifiScan&) = delete;

  // Back to a fresh scan: source not running, time -1, no access points.
  void Reset() {
    status = kWifiScanNotRunning;
    time_ms = -1;
    for (AccessPoint* point : points_) delete point;
    points_.Resize(0);
  }
  void AddAccessPoint(uint64_t bssid, const GString& ssid, int16_t signal_strength) {
    points_.Append(new AccessPoint{bssid, ssid, signal_strength});
  }
  int access_point_count() const { return points_.count(); }
  const AccessPoint& access_point(int index) const { return *points_[index]; }

  int32_t status = kWifiScanNotRunning;
  int64_t time_ms = -1;  // milliseconds since 1970

 private:
  GVector<AccessPoint*> points_;
};
