// The BSSID-list walk and the cell-answer readers on hand-made answers.
#include "common/location/winm/internal/radioanswers.h"

#include <doctest/doctest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// An NDIS_802_11_BSSID_LIST with the count given and items appended.
class BssidList {
 public:
  // The count is taken as given and not tied to the items added, so tests can claim more items
  // than the list holds.
  explicit BssidList(uint32_t count) : bytes_(4, 0) { Put(0, count); }
  BssidList& Item(const std::vector<uint8_t>& mac, const std::string& ssid, uint32_t rssi, uint32_t length = 104) {
    const size_t at = bytes_.size();
    // At least 104 bytes are laid out even when the stated length is smaller, so a short item is
    // wrong in its length field only and the next one still follows it.
    bytes_.resize(at + (length < 104 ? 104 : length), 0);
    Put(at, length);
    std::memcpy(bytes_.data() + at + 4, mac.data(), 6);
    // ReadBssidList does not look at this length; it finds the SSID's end by its NUL or the end of
    // the field.
    Put(at + 12, static_cast<uint32_t>(ssid.size()));
    std::memcpy(bytes_.data() + at + 16, ssid.data(), ssid.size() < 32 ? ssid.size() : 32);
    Put(at + 52, rssi);
    // What follows the SSID field must never be read as part of it.
    bytes_[at + 48] = 'X';
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  void Put(size_t at, uint32_t value) { std::memcpy(bytes_.data() + at, &value, 4); }
  std::vector<uint8_t> bytes_;
};

std::string Utf8(const GString& text) {
  GVector<uint8_t> bytes;
  text.ToUtf8(&bytes);
  return std::string(bytes.begin(), bytes.end());
}

// A scan that was made and found nothing yet.
struct ScannedNothing : WifiScan {
  // Differs both from the default status and from kWifiScanFound, so a test can tell whether the
  // reader changed it.
  ScannedNothing() { status = kWifiScanNothingFound; }
};

// The parameters follow the order of the answer's fields. Six values fill the first 24 of the 56
// bytes, and the rest stay zero.
std::vector<uint8_t> Tower(uint32_t params, int32_t country, int32_t network, int32_t area, int32_t cell) {
  std::vector<uint8_t> answer(56, 0);
  const int32_t fields[] = {56, static_cast<int32_t>(params), country, network, area, cell};
  std::memcpy(answer.data(), fields, sizeof fields);
  return answer;
}

}  // namespace

TEST_CASE("The BSSID walk keeps non-zero BSSIDs, reads the SSID from its field only and narrows the RSSI") {
  BssidList list(3);
  // 0xFFFFFFBF read as a signed number is -65, and 0xFFFFFFA0 in the third item is -96. The third
  // also has an SSID of exactly 32 characters without a NUL and a length of 120, so the walk must
  // step by the stated length.
  list.Item({0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, "Home", 0xFFFFFFBF)
      .Item({0, 0, 0, 0, 0, 0}, "zero", 0xFFFFFFC0)
      .Item({0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB}, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 0xFFFFFFA0, 120);
  ScannedNothing scan;
  ReadBssidList(list.bytes().data(), list.bytes().size(), &scan);
  CHECK(scan.status == kWifiScanFound);
  // The middle item has a zero address and is dropped, so index 1 below is the third item of the
  // list.
  REQUIRE(scan.access_point_count() == 2);
  CHECK(scan.access_point(0).bssid == 0x001122334455);
  CHECK(Utf8(scan.access_point(0).ssid) == "Home");
  CHECK(scan.access_point(0).signal_strength == -65);
  CHECK(scan.access_point(1).bssid == 0x66778899AABB);
  CHECK(Utf8(scan.access_point(1).ssid) == "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
  CHECK(scan.access_point(1).signal_strength == -96);
}

TEST_CASE("The BSSID walk ends at a short item, an item past the end, or the end of a cut list") {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int found;
  };
  const std::vector<uint8_t> mac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  std::vector<uint8_t> cut = BssidList(2).Item(mac, "a", 1).Item(mac, "b", 1).bytes();
  // Two items make 4 + 104 + 104 = 212 bytes. With one byte gone, 103 remain for the second, one
  // below the minimum.
  cut.resize(cut.size() - 1);
  std::vector<uint8_t> overlong = BssidList(1).Item(mac, "a", 1, 200).bytes();
  // After the count 146 bytes remain: enough for a minimal item but not for the stated 200, so it
  // is the check against the list's end that stops the walk.
  overlong.resize(150);
  const Case cases[] = {
      {"an item of length 100 ends the walk", BssidList(3).Item(mac, "a", 1).Item(mac, "b", 1, 100).Item(mac, "c", 1).bytes(), 1},
      {"a list cut inside its second item", cut, 1},
      {"an item whose length runs past the answer", overlong, 0},
      {"a count larger than the items", BssidList(9).Item(mac, "a", 1).bytes(), 1},
      {"only the count", BssidList(5).bytes(), 0},
      {"less than a count", {1, 0}, 0},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    ScannedNothing scan;
    ReadBssidList(c.bytes.data(), c.bytes.size(), &scan);
    CHECK(scan.access_point_count() == c.found);
    // With nothing found, the status must still be the one ScannedNothing set.
    CHECK(scan.status == (c.found > 0 ? kWifiScanFound : kWifiScanNothingFound));
  }
}

TEST_CASE("The tower answer: codes below 1 and area codes above 65535 are unknown, the flag 0x8 completes it") {
  struct Case {
    const char* what;
    std::vector<uint8_t> answer;
    int32_t status, area, cell, network, country;
  };
  // 0xF contains the flag 0x8 and 0x7 does not, so those two rows differ only in the flag. The
  // area rows sit on either side of the limit, 65535 and 65536.
  const Case cases[] = {
      {"complete", Tower(0xF, 310, 260, 1234, 5678), kCellInfoComplete, 1234, 5678, 260, 310},
      {"area above 65535", Tower(0xF, 310, 260, 65536, 5678), kCellInfoPartial, -1, 5678, 260, 310},
      {"area 65535 is known", Tower(0xF, 310, 260, 65535, 5678), kCellInfoComplete, 65535, 5678, 260, 310},
      {"no cell-id flag", Tower(0x7, 310, 260, 1234, 5678), kCellInfoPartial, 1234, 5678, 260, 310},
      {"the old reading of bit 8", Tower(0x100, 310, 260, 1234, 5678), kCellInfoPartial, 1234, 5678, 260, 310},
      {"zero and negative codes", Tower(0xF, 0, -5, 0, 0), kCellInfoPartial, -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    CellInfo info;
    ReadCellTowerAnswer(c.answer.data(), c.answer.size(), &info);
    CHECK(info.status == c.status);
    CHECK(info.location_area_code == c.area);
    CHECK(info.cell_id == c.cell);
    CHECK(info.mobile_network_code == c.network);
    CHECK(info.mobile_country_code == c.country);
  }
  CellInfo untouched;
  std::vector<uint8_t> tower = Tower(0xF, 310, 260, 1234, 5678);
  // 23 bytes cut off the last byte of the cell id. The answer must then be ignored as a whole,
  // though its earlier fields are there.
  ReadCellTowerAnswer(tower.data(), 23, &untouched);
  CHECK(untouched.status == kCellInfoUnavailable);
  CHECK(untouched.cell_id == -1);
}

TEST_CASE("The system type bits give GSM before UMTS before CDMA") {
  const struct {
    uint32_t bits;
    // 0x108 carries a GSM and a UMTS bit and checks the order; 0x400 lies outside all three masks
    // and gives unknown, as 0 does.
    CellRadioType type;
  } cases[] = {{0x108, kCellRadioGsm}, {0x8, kCellRadioGsm},   {0x20, kCellRadioGsm},  {0x100, kCellRadioUmts},
               {0x200, kCellRadioUmts}, {0x1, kCellRadioCdma}, {0x80, kCellRadioCdma}, {0x0, kCellRadioUnknown},
               {0x400, kCellRadioUnknown}};
  for (const auto& c : cases) {
    CAPTURE(c.bits);
    CellInfo info;
    ReadSystemTypeAnswer(reinterpret_cast<const uint8_t*>(&c.bits), 4, &info);
    CHECK(info.radio_type == c.type);
  }
}

TEST_CASE("The signal is the field at 8, the operator the text at 8 up to its NUL or the answer's end") {
  std::vector<uint8_t> signal(12, 0);
  const int32_t strength = -71;
  std::memcpy(signal.data() + 8, &strength, 4);
  CellInfo info;
  ReadSignalQualityAnswer(signal.data(), signal.size(), &info);
  CHECK(info.signal_strength == -71);
  // One byte short of the 12 needed, so the value from the call before has to survive.
  ReadSignalQualityAnswer(signal.data(), 11, &info);
  CHECK(info.signal_strength == -71);

  std::vector<uint8_t> names(16, 0);
  // The eight bytes fill the room after offset 8 exactly. The letters after the NUL must not show
  // up in the name.
  std::memcpy(names.data() + 8, "Caf\xC3\xA9\0zz", 8);
  ReadOperatorAnswer(names.data(), names.size(), &info);
  CHECK(Utf8(info.operator_name) == "Caf\xC3\xA9");
  // Now the name takes all the room and has no NUL, so its length comes from the answer's size: 16
  // - 8 = 8.
  std::memcpy(names.data() + 8, "ABCDEFGH", 8);
  ReadOperatorAnswer(names.data(), names.size(), &info);
  CHECK(Utf8(info.operator_name) == "ABCDEFGH");
}

TEST_CASE("The maker's scan-site list: 152-byte entries, UTF-16 SSID at 10, signal at 140") {
  // Room for two entries, but only the first is filled in. The second keeps an all-zero address
  // and is skipped, which is why one access point is expected from a count of 2.
  std::vector<uint8_t> list(4 + 2 * 152, 0);
  const uint32_t count = 2;
  std::memcpy(list.data(), &count, 4);
  const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  std::memcpy(list.data() + 4 + 4, mac, 6);
  const char16_t ssid[] = u"Caf\u00E9";
  // The size includes the terminating NUL, which ends the SSID before the unused rest of its
  // field.
  std::memcpy(list.data() + 4 + 10, ssid, sizeof ssid);
  const int32_t signal = -60;
  std::memcpy(list.data() + 4 + 140, &signal, 4);
  ScannedNothing scan;
  ReadHtcScanSites(list.data(), list.size(), &scan);
  REQUIRE(scan.access_point_count() == 1);
  CHECK(scan.access_point(0).bssid == 0x001122334455);
  CHECK(Utf8(scan.access_point(0).ssid) == "Caf\xC3\xA9");
  CHECK(scan.access_point(0).signal_strength == -60);
  ScannedNothing cut;
  // The count still says 2, but one byte is missing from the first entry, so no whole entry is
  // left to read.
  ReadHtcScanSites(list.data(), 4 + 151, &cut);
  CHECK(cut.access_point_count() == 0);
}
