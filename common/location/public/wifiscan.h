// The latest wifi scan: the access points seen, when, and what the status
// says about them.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"

enum WifiScanStatus : int32_t {
  kWifiScanAccessPoints = 0,  // access points present
  kWifiScanNothingFound = 1,  // scanned, nothing found
  kWifiScanNoScanYet = 2,
  kWifiScanNotRunning = 3,  // the source is not running
  kWifiScanTooOld = 4,      // older than kWifiScanMaxAgeMs
};

// A scan older than this no longer describes where the phone is.
constexpr int64_t kWifiScanMaxAgeMs = 30000;

struct AccessPoint {
  // The 48-bit MAC, first byte most significant.
  int64_t bssid = 0;
  GString ssid;
  int16_t signal_strength = 0;
};

// Copies are deep: each scan owns its access points.
class WifiScan {
 public:
  // Status kWifiScanNotRunning, time -1, no access points.
  WifiScan();
  WifiScan(const WifiScan& other);
  WifiScan& operator=(const WifiScan& other);
  ~WifiScan();

  int32_t status;
  // Milliseconds since 1970; -1 or 0 when the scan has no time.
  int64_t time;

  int count() const { return points_.count(); }
  const AccessPoint& at(int index) const { return *points_[index]; }
  void Append(const AccessPoint& point);
  void Clear();

 private:
  GVector<AccessPoint*> points_;
};

// The six bytes of a MAC as one number: b0<<40 | ... | b5; 0 for null.
int64_t MacToNumber(const uint8_t* bytes);
