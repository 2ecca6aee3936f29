// The wifi scanner over the stand-in's driver: what a scan finds, its age on
// the device clock, listeners, stopping mid-scan, and the driver's errors.
#include "common/location/winm/public/winmwifiinfo.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "common/base/internal/fatal_test_helper.h"
#include "common/base/winm/public/winmgtime.h"
#include "common/concurrent/winm/internal/thread_test_support.h"
#include "common/location/public/wifiinfoprovider.h"
#include "common/location/winm/internal/location_test_support.h"

namespace {

const char kAdapters[] =
    "clock.frozen = 1\n"
    "net.adapters = ETH1, WLAN1\n"
    "net.adapter.ETH1.mac = 00-50-BF-00-00-01\n"
    "net.adapter.WLAN1.wireless = 1\n"
    "net.adapter.WLAN1.mac = 00-1A-2B-3C-4D-5E\n"
    "wifi.access_points = home, zero, long\n"
    "wifi.ap.home.bssid = 00-11-22-33-44-55\n"
    "wifi.ap.home.ssid = Home\n"
    "wifi.ap.home.rssi = 0xFFFFFFBF\n"
    "wifi.ap.zero.bssid = 00-00-00-00-00-00\n"
    "wifi.ap.zero.ssid = Zero\n"
    "wifi.ap.long.bssid = 66-77-88-99-AA-BB\n"
    "wifi.ap.long.ssid = ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\n"
    "wifi.ap.long.rssi = -80\n";

// The name under which the journal records WLAN1's power calls. It ends in the adapter's name, so
// it fits only profiles that call the wireless adapter WLAN1.
const char kAdapterPower[] = "{98C5250D-C29A-4985-AE5F-AFE5367E5006}\\WLAN1";

// Long enough that no timed rescan comes while a test looks at one scan.
constexpr int64_t kNoRescanMs = 1000000000;

std::string Utf8(const GString& text) {
  GVector<uint8_t> bytes;
  text.ToUtf8(&bytes);
  return std::string(bytes.begin(), bytes.end());
}

class Wifi {
 public:
  explicit Wifi(const std::string& profile, int64_t interval_ms = kNoRescanMs)
      : ui_(profile), provider_(ui_.runner(), &clock_, false, interval_ms) {
    AlignWallClockWithTicks();
  }
  UiThread& ui() { return ui_; }
  WifiInfoProvider& provider() { return provider_; }
  WinmClock& clock() { return clock_; }

  // The provider's scan, kept in the fixture.
  const WifiScan& Scan() {
    // Each call overwrites scan_, so a reference from an earlier Scan() or FirstScan() shows the
    // newest copy. A test that needs an old value must copy it out first.
    provider_.GetScan(&scan_);
    return scan_;
  }
  // Starts the scanner and drives the clock through its first scan.
  const WifiScan& FirstScan() {
    // The profiles freeze the clock, so the scanner's 3000 ms wait ends only because the clock is
    // driven here. The loop stops at any status but kWifiScanNotYet, also at one that found
    // nothing, so callers check the status themselves.
    provider_.SetActive(true);
    REQUIRE(DriveClockUntil(&ui_, [&] { return Scan().status != kWifiScanNotYet; }));
    return Scan();
  }

 private:
  // The order matters: provider_ is built with the runner of ui_ and the address of clock_, so
  // both come before it and are destroyed after it.
  UiThread ui_;
  WinmClock clock_;
  WifiInfoProvider provider_;
  WifiScan scan_;
};

// The fields have no lock, because the callback and the test's own reads are expected on one
// thread; the recorded thread id lets a test check that.
struct CountingCallback : WifiListenerCallback {
  void OnWifiScan(WifiListener*) override {
    ++calls;
    thread = GetCurrentThreadId();
  }
  int calls = 0;
  DWORD thread = 0;
};

std::vector<std::string> PowerCalls() { return WinceReadJournal("power"); }

}  // namespace

TEST_CASE("The first scan finds the wireless adapter's access points, its own MAC, and keeps it powered meanwhile") {
  Wifi wifi(kAdapters);
  // Before SetActive(true) there is no scanner: the status says so, and NewListener has nothing to
  // attach to and gives null.
  CHECK(wifi.Scan().status == kWifiScanNotRunning);
  CHECK(wifi.provider().NewListener() == nullptr);
  const WifiScan& scan = wifi.FirstScan();
  CHECK(scan.status == kWifiScanFound);
  // Two of the profile's three access points: the one with the zero address is left out. REQUIRE
  // ends the test here rather than let the lines below index past the list.
  REQUIRE(scan.access_point_count() == 2);
  CHECK(scan.access_point(0).bssid == 0x001122334455);
  CHECK(Utf8(scan.access_point(0).ssid) == "Home");
  // The profile's 0xFFFFFFBF taken as a signed 32-bit number: 0x100000000 - 0xFFFFFFBF = 65, hence
  // -65.
  CHECK(scan.access_point(0).signal_strength == -65);
  CHECK(Utf8(scan.access_point(1).ssid) == "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
  CHECK(wifi.provider().GetOwnMac() == 0x001A2B3C4D5E);
  std::vector<std::string> power = PowerCalls();
  // The order shows the requirement held around the query: set, read back, released. Only the
  // first three entries are compared, so further power calls would not fail the test.
  REQUIRE(power.size() >= 3);
  CHECK(power[0] == std::string("SetPowerRequirement\t") + kAdapterPower + "\tD1\t0x1001");
  CHECK(power[1] == std::string("GetDevicePower\t") + kAdapterPower + "\t0x1001");
  CHECK(power[2] == std::string("ReleasePowerRequirement\t") + kAdapterPower);
}

TEST_CASE("Before the first scan the status is no scan yet, whatever the clock says") {
  // One wireless adapter, so that the scan stays in its 3000 ms wait while
  // the clock stands.
  Wifi wifi("clock.frozen = 1\nnet.adapters = WLAN1\nnet.adapter.WLAN1.wireless = 1\n");
  wifi.provider().SetActive(true);
  // Waits in host time, since driving the device clock would end the very wait the test needs. The
  // second driver call is the list refresh, after which the scan waits.
  REQUIRE(EventuallyInHostTime([] { return WinceFaultCount("DeviceIoControl") >= 2; }));
  // Moves the wall clock 365 days on, 31536000000 ms; the LL keeps the product from overflowing 32
  // bits. An age taken from this clock must not turn "not yet" into "too old".
  WinceClockSetUtc(WinceClockUtcMicros() / 1000 + 365LL * 24 * 3600 * 1000);
  CHECK(wifi.Scan().status == kWifiScanNotYet);
}

TEST_CASE("A scan one millisecond more than 30000 ms old reads as too old, one exactly 30000 ms old keeps its status") {
  Wifi wifi(kAdapters);
  REQUIRE(wifi.FirstScan().status == kWifiScanFound);
  // Copied as a number, because the next Scan() overwrites the fixture's scan.
  const int64_t made = wifi.Scan().time_ms;
  const int64_t now = wifi.clock().CurrentMillisSinceEpoch();
  // Keeps the advance below from being negative. A scan already 100 ms old, for example, is
  // advanced by 29900 ms to exactly 30000.
  REQUIRE(made + 30000 >= now);
  WinceClockAdvance(made + 30000 - now);
  CHECK(wifi.Scan().status == kWifiScanFound);
  CHECK(wifi.Scan().time_ms == made);
  WinceClockAdvance(1);
  CHECK(wifi.Scan().status == kWifiScanTooOld);
  // Age changes the status alone; the access points stay readable.
  CHECK(wifi.Scan().access_point_count() == 2);
}

TEST_CASE("A waiting listener starts a scan at once and hears its result once, on the UI thread") {
  Wifi wifi(kAdapters);
  wifi.FirstScan();
  wifi.ui().PumpForHostTime(20);
  // The next timed rescan is 1000000000 ms away, so a count above this one shows that Wait itself
  // started a scan.
  const int driver_calls = WinceFaultCount("DeviceIoControl");
  CountingCallback callback;
  WifiListener* listener = wifi.provider().NewListener();
  REQUIRE(listener != nullptr);
  // From here the listener is no longer the test's to delete: it is deleted right after its
  // callback returns, so the pointer must not be used after the loop below.
  listener->Wait(&callback);
  REQUIRE(DriveClockUntil(&wifi.ui(), [&] { return callback.calls > 0; }));
  CHECK(WinceFaultCount("DeviceIoControl") > driver_calls);
  CHECK(callback.thread == GetCurrentThreadId());
  // The listener is gone: the next scan tells nobody.
  WifiListener* second = wifi.provider().NewListener();
  CountingCallback other;
  second->Wait(&other);
  REQUIRE(DriveClockUntil(&wifi.ui(), [&] { return other.calls > 0; }));
  // The second scan has been delivered by now, so a listener still registered from the first wait
  // would have made this 2.
  CHECK(callback.calls == 1);
  WifiListener* cancelled = wifi.provider().NewListener();
  cancelled->Wait(&other);
  // Cancel deletes the listener. It must come before the fixture goes, because destroying the
  // scanner while a listener waits is fatal.
  cancelled->Cancel();
}

TEST_CASE("Waiting twice on one listener is fatal") {
  std::string text = ExpectFatal([] {
    // The profile is written before the scanner exists, because the constructor starts the
    // scanning thread.
    WinceWriteProfile(kAdapters);
    WinmMessageAllocator allocator;
    WinmMainThreadRunner runner(&allocator);
    WinmWifiInfo info(&runner, false, kNoRescanMs);
    CountingCallback callback;
    auto* listener = new WifiListener(&info);
    listener->Wait(&callback);
    listener->Wait(&callback);
  });
  // The message must name the scanner's source file, so a fatal error raised elsewhere does not
  // pass for this one.
  CHECK(text.find("winmwifiinfo.cc:") != std::string::npos);
}

TEST_CASE("Stopping during the 3000 ms wait ends the scan thread without another driver call") {
  Wifi wifi("clock.frozen = 1\nnet.adapters = WLAN1\nnet.adapter.WLAN1.wireless = 1\n");
  wifi.provider().SetActive(true);
  // The power-mode query, then the list refresh: the scan now waits.
  REQUIRE(EventuallyInHostTime([] { return WinceFaultCount("DeviceIoControl") == 2; }));
  wifi.provider().SetActive(false);
  // A scan that ran on would read the list after its wait and make a third call. The scanner's
  // destructor joins the thread, so the count is final here.
  CHECK(WinceFaultCount("DeviceIoControl") == 2);
  CHECK(wifi.Scan().status == kWifiScanNotRunning);
  std::vector<std::string> power = PowerCalls();
  REQUIRE_FALSE(power.empty());
  // The abandoned scan must still give its power requirement back, and as its last power call.
  CHECK(power.back() == std::string("ReleasePowerRequirement\t") + kAdapterPower);
}

TEST_CASE("An invalid user buffer is retried with 0x8000 bytes") {
  // 32768 is 0x8000, so the retry's buffer is exactly as large as the driver is told to demand.
  Wifi wifi(std::string(kAdapters) + "ndisuio.list_needs_buffer = 32768\n");
  const WifiScan& scan = wifi.FirstScan();
  CHECK(scan.status == kWifiScanFound);
  CHECK(scan.access_point_count() == 2);
}

TEST_CASE("A device not functioning takes the adapter's power requirement, retries, and releases it after the adapter") {
  Wifi wifi(std::string(kAdapters) + "ndisuio.needs_power = 1\n");
  const WifiScan& scan = wifi.FirstScan();
  CHECK(scan.status == kWifiScanFound);
  CHECK(scan.access_point_count() == 2);
  CHECK(wifi.provider().GetOwnMac() == 0x001A2B3C4D5E);
  std::vector<std::string> power = PowerCalls();
  // Exactly three entries: the requirement is taken once and kept through the adapter's remaining
  // queries, not set anew for each.
  REQUIRE(power.size() == 3);
  CHECK(power[0] == std::string("SetPowerRequirement\t") + kAdapterPower + "\tD1\t0x1001");
  CHECK(power[2] == std::string("ReleasePowerRequirement\t") + kAdapterPower);
}

TEST_CASE("With two wireless adapters the first that answers the address query gives the own MAC") {
  Wifi wifi(
      "clock.frozen = 1\n"
      "net.adapters = WLAN1, WLAN2\n"
      "net.adapter.WLAN1.wireless = 1\n"
      "net.adapter.WLAN1.mac = 00-1A-2B-3C-4D-5E\n"
      "net.adapter.WLAN2.wireless = 1\n"
      "net.adapter.WLAN2.mac = 00-AA-BB-CC-DD-EE\n");
  // The profile has adapters but no access points, so the scan finds nothing and still yields an
  // own address.
  const WifiScan& scan = wifi.FirstScan();
  CHECK(scan.status == kWifiScanNothingFound);
  CHECK(wifi.provider().GetOwnMac() == 0x001A2B3C4D5E);
}

TEST_CASE("Without adapters or driver a scan finds nothing, and a later profile is read afresh") {
  // A 10000 ms interval instead of kNoRescanMs, because the second half of the test depends on a
  // timed rescan.
  Wifi wifi("clock.frozen = 1\n", 10000);
  const WifiScan& scan = wifi.FirstScan();
  CHECK(scan.status == kWifiScanNothingFound);
  CHECK(scan.access_point_count() == 0);
  wifi.ui().device().WriteProfile(kAdapters);
  REQUIRE(DriveClockUntil(&wifi.ui(), [&] { return wifi.Scan().status == kWifiScanFound; }, 200));
  CHECK(wifi.Scan().access_point_count() == 2);
}

TEST_CASE("The maker's wifi library, when asked for and present, scans with the radio switched on and off again") {
  Wifi wifi(std::string(kAdapters) + "module.oemextdll = 1\n");
  // A second provider on the fixture's runner and clock. The fixture's own is never started, so
  // the driver calls and journal entries below belong to this one.
  WifiInfoProvider htc(wifi.ui().runner(), &wifi.clock(), true, kNoRescanMs);
  htc.SetActive(true);
  WifiScan scan;
  // Nothing drives the clock here: the library's scan has to finish without the driver path's 3000
  // ms wait.
  REQUIRE(wifi.ui().PumpUntilInHostTime([&] {
    htc.GetScan(&scan);
    return scan.status != kWifiScanNotYet;
  }));
  CHECK(scan.status == kWifiScanFound);
  REQUIRE(scan.access_point_count() == 2);
  CHECK(scan.access_point(0).bssid == 0x001122334455);
  CHECK(Utf8(scan.access_point(1).ssid) == "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
  CHECK(scan.access_point(0).signal_strength == -65);
  CHECK(htc.GetOwnMac() == 0x001A2B3C4D5E);
  CHECK(WinceFaultCount("DeviceIoControl") == 0);
  CHECK(WinceReadJournal("oemextdll") == std::vector<std::string>{"SetSwitch\t1", "SetSwitch\t0"});
}

TEST_CASE("Without the maker's library the scanner asked for it uses the driver") {
  Wifi wifi(kAdapters);
  WifiInfoProvider htc(wifi.ui().runner(), &wifi.clock(), true, kNoRescanMs);
  htc.SetActive(true);
  WifiScan scan;
  // The fallback goes through the driver and its 3000 ms wait, so the clock has to be driven
  // again.
  REQUIRE(DriveClockUntil(&wifi.ui(), [&] {
    htc.GetScan(&scan);
    return scan.status != kWifiScanNotYet;
  }));
  CHECK(scan.access_point_count() == 2);
  CHECK(WinceFaultCount("DeviceIoControl") > 0);
}
