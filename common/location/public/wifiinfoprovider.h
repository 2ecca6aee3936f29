// The wifi source of the services: starts and stops the scanner and hands
// out its latest scan and listeners.
#pragma once

#include <cstdint>

#include "common/location/public/wifiscan.h"

// A scan older than this no longer describes where the phone is.
constexpr int64_t kWifiScanMaxAgeMs = 30000;

class WifiListener;
class WinmClock;
class WinmMainThreadRunner;
class WinmWifiInfo;

class WifiInfoProvider {
 public:
  // use_htc: scan with the maker's wifi library (not done in this program).
  WifiInfoProvider(WinmMainThreadRunner* runner, WinmClock* clock, bool use_htc, int64_t interval_ms);
  virtual ~WifiInfoProvider();
  WifiInfoProvider(const WifiInfoProvider&) = delete;
  WifiInfoProvider& operator=(const WifiInfoProvider&) = delete;

  // True starts the scanner unless it runs; false stops it.
  virtual void SetActive(bool active);
  // Fatal for null. Status kWifiScanNotRunning without a scanner; a scan
  // older than kWifiScanMaxAgeMs reads kWifiScanTooOld.
  virtual void GetScan(WifiScan* scan);
  // The own MAC as of the last GetScan.
  virtual int64_t GetOwnMac();
  // A listener on the running scanner, owned by the caller; null when none
  // runs.
  virtual WifiListener* NewListener();
  virtual int32_t Reserved();

  void EnsureStarted();

 private:
  WinmMainThreadRunner* runner_;
  WinmClock* clock_;
  bool use_htc_;
  int64_t interval_ms_;
  WinmWifiInfo* info_ = nullptr;
  int64_t own_mac_ = 0;
};
