// The device's network hardware as its profile describes it, read afresh on
// every call so that a test can change it mid-run. Shared by "iphlpapi" and
// the "UIO1:" driver.
//
//   net.adapters = ETH1, WLAN1            adapter names, in order
//   net.adapter.WLAN1.wireless = 1        (default 0: wired)
//   net.adapter.WLAN1.mac = 00-1A-2B-3C-4D-5E
//   wifi.access_points = home, cafe       what a wireless adapter sees
//   wifi.ap.home.bssid = 00-11-22-33-44-55
//   wifi.ap.home.ssid = Home              or ssid_hex = 486F6D65 (raw bytes)
//   wifi.ap.home.rssi = -65
//   wifi.ap.home.length = 100             the item's length field (104)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WinceNetworkAdapter {
  std::string name;
  bool wireless = false;
  uint8_t mac[6] = {};
};

struct WinceVisibleAccessPoint {
  uint8_t bssid[6] = {};
  std::string ssid;  // raw bytes, at most 32 are reported
  int32_t rssi = 0;
  uint32_t item_length = 0;  // 0: the natural 104
};

std::vector<WinceNetworkAdapter> WinceProfileAdapters();
std::vector<WinceVisibleAccessPoint> WinceProfileAccessPoints();
// "00-11-22-33-44-55" or "00:11:22:33:44:55"; false when malformed.
bool WinceParseMac(const std::string& text, uint8_t mac[6]);
