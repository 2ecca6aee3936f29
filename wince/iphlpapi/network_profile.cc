// Reads the network adapters and visible access points of the profile.
#include "wince/iphlpapi/network_profile.h"

#include <cstdlib>

#include "wince_device.h"

namespace {

// Turns the text settings of the device profile into adapter and access point records. Both list
// functions walk a list of names, build each entry's keys from its name and keep the order of the
// list. An entry stays in the result even when its address or name does not parse.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Pairs of hex digits; false on an odd count or a stray character.
bool ParseHexBytes(const std::string& text, std::string* bytes) {
  // An empty text has an even length and succeeds with no bytes, so callers must test for that
  // themselves.
  if (text.size() % 2 != 0) return false;
  bytes->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = HexDigit(text[i]);
    int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    // For example "48" gives 4 * 16 + 8 = 72, the byte of 'H'.
    bytes->push_back(static_cast<char>(high * 16 + low));
  }
  return true;
}

}  // namespace

bool WinceParseMac(const std::string& text, uint8_t mac[6]) {
  // Six pairs and five separators make 17 characters; pair i starts at i * 3, so the last one uses
  // 15 and 16.
  if (text.size() != 17) return false;
  for (int i = 0; i < 6; ++i) {
    int high = HexDigit(text[i * 3]);
    int low = HexDigit(text[i * 3 + 1]);
    if (high < 0 || low < 0) return false;
    // The last pair has no separator after it, hence the test for i < 5.
    if (i < 5 && text[i * 3 + 2] != '-' && text[i * 3 + 2] != ':') return false;
    mac[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return true;
}

std::vector<WinceNetworkAdapter> WinceProfileAdapters() {
  std::vector<WinceNetworkAdapter> adapters;
  for (const std::string& name : WinceProfileList("net.adapters")) {
    WinceNetworkAdapter adapter;
    adapter.name = name;
    adapter.wireless = WinceProfileBool("net.adapter." + name + ".wireless", false);
    WinceParseMac(WinceProfileString("net.adapter." + name + ".mac"), adapter.mac);
    adapters.push_back(adapter);
  }
  return adapters;
}

std::vector<WinceVisibleAccessPoint> WinceProfileAccessPoints() {
  std::vector<WinceVisibleAccessPoint> points;
  for (const std::string& id : WinceProfileList("wifi.access_points")) {
    const std::string prefix = "wifi.ap." + id + ".";
    WinceVisibleAccessPoint point;
    WinceParseMac(WinceProfileString(prefix + "bssid"), point.bssid);
    // The raw hex form wins; a missing, empty or malformed one falls back to the plain text.
    if (!ParseHexBytes(WinceProfileString(prefix + "ssid_hex"), &point.ssid) || point.ssid.empty()) {
      point.ssid = WinceProfileString(prefix + "ssid");
    }
    point.rssi = static_cast<int32_t>(WinceProfileInt(prefix + "rssi", -70));
    point.item_length = static_cast<uint32_t>(WinceProfileInt(prefix + "length", 0));
    points.push_back(point);
  }
  return points;
}
