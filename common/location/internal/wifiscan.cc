// The wifi scan record and the MAC-to-number rule.
#include "common/location/public/wifiscan.h"

#include "common/base/public/logging.h"

// Each scan owns heap copies of its access points, so copying a scan duplicates every point and
// clearing it deletes them.
WifiScan::WifiScan() : status(kWifiScanNotRunning), time(-1) {}

WifiScan::WifiScan(const WifiScan& other) : status(other.status), time(other.time) {
  for (int i = 0; i < other.count(); ++i) Append(other.at(i));
}

WifiScan& WifiScan::operator=(const WifiScan& other) {
  // Without this check, Clear would delete the very points about to be copied.
  if (this == &other) return *this;
  Clear();
  status = other.status;
  time = other.time;
  for (int i = 0; i < other.count(); ++i) Append(other.at(i));
  return *this;
}

WifiScan::~WifiScan() { Clear(); }

void WifiScan::Append(const AccessPoint& point) { points_.Append(new AccessPoint(point)); }

void WifiScan::Clear() {
  for (AccessPoint* point : points_) delete point;
  points_.Resize(0);
}

int64_t MacToNumber(const uint8_t* bytes) {
  if (bytes == nullptr) {
    LogWarningIfEnabled("NULL bssid, wifi disabled exactly as we check for mac");
    return 0;
  }
  // Six shifts of eight bits fill 48 bits, so the result is never negative.
  int64_t number = 0;
  for (int i = 0; i < 6; ++i) number = (number << 8) | bytes[i];
  return number;
}
