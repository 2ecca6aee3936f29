// The wifi source of the services over the scanner.
#include "common/location/public/wifiinfoprovider.h"

#include "common/base/public/logging.h"
#include "common/base/winm/public/winmgtime.h"
#include "common/location/winm/public/winmwifiinfo.h"

// Owns the scanner, which exists only while the source is active: switching on creates it,
// switching off deletes it, and a null info_ means stopped. Reading a scan also refreshes the
// stored own MAC, which therefore keeps its last value once the scanner is gone.
WifiInfoProvider::WifiInfoProvider(WinmMainThreadRunner* runner, WinmClock* clock, bool use_htc, int64_t interval_ms)
    : runner_(runner), clock_(clock), use_htc_(use_htc), interval_ms_(interval_ms) {}

WifiInfoProvider::~WifiInfoProvider() { delete info_; }

void WifiInfoProvider::EnsureStarted() {
  if (info_ == nullptr) info_ = new WinmWifiInfo(runner_, use_htc_, interval_ms_);
}

void WifiInfoProvider::SetActive(bool active) {
  if (active) {
    LogInfoIfEnabled("starting wifi thread");
    EnsureStarted();
  } else {
    LogInfoIfEnabled("stopping wifi thread");
    delete info_;
    info_ = nullptr;
  }
}

void WifiInfoProvider::GetScan(WifiScan* scan) {
  KDASSERT(scan != nullptr);
  if (info_ == nullptr) {
    scan->Reset();
    return;
  }
  info_->CopyLatest(scan, &own_mac_);
  // Only a scan that was made has an age.
  if (scan->time_ms > 0 && clock_->CurrentMillisSinceEpoch() - scan->time_ms > kWifiScanMaxAgeMs) {
    // Only the status changes; the access points stay in the scan. An age of exactly 30000 ms
    // still passes, 30001 ms does not.
    scan->status = kWifiScanTooOld;
  }
}

int64_t WifiInfoProvider::GetOwnMac() { return own_mac_; }

WifiListener* WifiInfoProvider::NewListener() { return info_ == nullptr ? nullptr : new WifiListener(info_); }

int32_t WifiInfoProvider::Reserved() { return 0; }
