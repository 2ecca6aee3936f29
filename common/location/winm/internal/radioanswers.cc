// The BSSID-list walk and the cell-answer readers.
#include "common/location/winm/internal/radioanswers.h"

#include <cstring>

#include "common/base/public/logging.h"

namespace {

// The answers' byte layout, as the driver and the radio lay them out.
constexpr size_t kBssidItemMinLength = 104;
// Offsets count from the start of an item. The last field read ends at 56, well inside the
// 104-byte minimum, so one length check covers them all.
constexpr size_t kBssidMacOffset = 4;
constexpr size_t kBssidSsidOffset = 16;
constexpr size_t kBssidSsidLength = 32;
constexpr size_t kBssidRssiOffset = 52;

constexpr size_t kTowerParamsOffset = 4;
constexpr size_t kTowerCountryOffset = 8;
constexpr size_t kTowerNetworkOffset = 12;
constexpr size_t kTowerAreaOffset = 16;
constexpr size_t kTowerCellOffset = 20;
constexpr uint32_t kTowerCellIdPresent = 0x8;
constexpr int32_t kMaxAreaCode = 0xFFFF;

constexpr size_t kSignalOffset = 8;
constexpr size_t kOperatorLongNameOffset = 8;

// The three masks share no bit, so the order in which they are tested matters only when an answer
// sets bits of several systems.
constexpr uint32_t kSystemTypeGsm = 0x38;
constexpr uint32_t kSystemTypeUmts = 0x300;
constexpr uint32_t kSystemTypeCdma = 0xC7;

// Copied byte by byte because an item can start at any address, where a direct 32-bit read might
// be misaligned.
uint32_t ReadU32(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

int32_t ReadI32(const uint8_t* at) { return static_cast<int32_t>(ReadU32(at)); }

int32_t KnownOrMinusOne(int32_t value) { return value < 1 ? -1 : value; }

}  // namespace

int64_t MacToNumber(const uint8_t* bytes) {
  if (bytes == nullptr) {
    LogWarningIfEnabled("NULL bssid, wifi disabled exactly as we check for mac");
    return 0;
  }
  int64_t number = 0;
  for (int i = 0; i < 6; ++i) number = (number << 8) | bytes[i];
  return number;
}

void ReadBssidList(const uint8_t* list, size_t size, WifiScan* scan) {
  if (list == nullptr || size < 4) return;
  const uint32_t items = ReadU32(list);
  size_t at = 4;
  for (uint32_t i = 0; i < items; ++i) {
    // at never exceeds size, because an item is stepped over only after its length was found to
    // fit; the subtraction therefore cannot wrap around.
    if (size - at < kBssidItemMinLength) break;
    const uint8_t* item = list + at;
    const uint32_t length = ReadU32(item);
    // The lower bound also guarantees progress: a length of 0 would otherwise read the same item
    // again and again.
    if (length < kBssidItemMinLength || length > size - at) break;
    AccessPoint point;
    point.bssid = MacToNumber(item + kBssidMacOffset);
    const uint8_t* ssid = item + kBssidSsidOffset;
    const void* nul = std::memchr(ssid, 0, kBssidSsidLength);
    // An SSID that fills its field has no NUL, so all 32 bytes count and the search never runs
    // into the next field.
    const size_t ssid_length = nul == nullptr ? kBssidSsidLength : static_cast<const uint8_t*>(nul) - ssid;
    GVector<uint8_t> ssid_bytes(static_cast<int>(ssid_length), ssid);
    point.ssid = GString::FromUtf8Bytes(ssid_bytes);
    point.signal_strength = static_cast<int16_t>(ReadI32(item + kBssidRssiOffset));
    // An item with an all-zero address is dropped but the walk goes on. The status is touched only
    // here, so a list without usable items leaves the caller's status standing.
    if (point.bssid != 0) {
      scan->status = kWifiScanFound;
      scan->AddAccessPoint(point.bssid, point.ssid, point.signal_strength);
    }
    at += length;
  }
}

void ReadHtcScanSites(const uint8_t* list, size_t size, WifiScan* scan) {
  constexpr size_t kMacOffset = 4;
  constexpr size_t kSsidOffset = 10;
  // Hides the file's constant of the same name, which is 8 and belongs to the signal answer.
  constexpr size_t kSignalOffset = 140;
  // (140 - 10) / 2 gives 65 units, the room between the SSID's start and the signal.
  constexpr int kSsidUnits = (kSignalOffset - kSsidOffset) / 2;
  if (list == nullptr || size < kHtcScanSitesHeaderBytes) return;
  const uint32_t entries = ReadU32(list);
  // Dividing the remaining bytes by the entry size counts whole entries only: 151 bytes after the
  // header hold none. A count larger than the list is thereby cut down to what is there.
  for (uint32_t i = 0; i < entries && (size - kHtcScanSitesHeaderBytes) / kHtcScanSiteBytes > i; ++i) {
    const uint8_t* entry = list + kHtcScanSitesHeaderBytes + i * kHtcScanSiteBytes;
    AccessPoint point;
    point.bssid = MacToNumber(entry + kMacOffset);
    WCHAR ssid[kSsidUnits];
    std::memcpy(ssid, entry + kSsidOffset, sizeof ssid);
    int length = 0;
    while (length < kSsidUnits && ssid[length] != 0) ++length;
    point.ssid = GString::FromWideChars(ssid, length);
    point.signal_strength = static_cast<int16_t>(ReadI32(entry + kSignalOffset));
    if (point.bssid != 0) {
      scan->status = kWifiScanFound;
      scan->AddAccessPoint(point.bssid, point.ssid, point.signal_strength);
    }
  }
}

void ReadCellTowerAnswer(const uint8_t* answer, size_t size, CellInfo* info) {
  // The cell id is the last field read, so 24 bytes cover the others too.
  if (answer == nullptr || size < kTowerCellOffset + 4) return;
  const uint32_t params = ReadU32(answer + kTowerParamsOffset);
  info->cell_id = KnownOrMinusOne(ReadI32(answer + kTowerCellOffset));
  const int32_t area = KnownOrMinusOne(ReadI32(answer + kTowerAreaOffset));
  // 65535 is kept, while 65536 becomes -1 and so makes the answer partial.
  info->location_area_code = area > kMaxAreaCode ? -1 : area;
  info->mobile_network_code = KnownOrMinusOne(ReadI32(answer + kTowerNetworkOffset));
  info->mobile_country_code = KnownOrMinusOne(ReadI32(answer + kTowerCountryOffset));
  // The network and country codes have no say here; an answer can be complete with both unknown.
  const bool complete = (params & kTowerCellIdPresent) != 0 && info->location_area_code != -1 && info->cell_id > 0;
  info->status = complete ? kCellInfoComplete : kCellInfoPartial;
}

void ReadSignalQualityAnswer(const uint8_t* answer, size_t size, CellInfo* info) {
  if (answer == nullptr || size < kSignalOffset + 4) return;
  info->signal_strength = ReadI32(answer + kSignalOffset);
}

void ReadSystemTypeAnswer(const uint8_t* answer, size_t size, CellInfo* info) {
  if (answer == nullptr || size < 4) return;
  const uint32_t type = ReadU32(answer);
  // With 0x108, bits of both GSM and UMTS are set, and this first test makes it GSM.
  if (type & kSystemTypeGsm) {
    info->radio_type = kCellRadioGsm;
  } else if (type & kSystemTypeUmts) {
    info->radio_type = kCellRadioUmts;
  } else if (type & kSystemTypeCdma) {
    info->radio_type = kCellRadioCdma;
  } else {
    info->radio_type = kCellRadioUnknown;
  }
}

void ReadOperatorAnswer(const uint8_t* answer, size_t size, CellInfo* info) {
  // At least one byte of name is required; a shorter answer keeps the earlier name, whereas a NUL
  // at once sets an empty one.
  if (answer == nullptr || size <= kOperatorLongNameOffset) return;
  const uint8_t* name = answer + kOperatorLongNameOffset;
  const size_t room = size - kOperatorLongNameOffset;
  const void* nul = std::memchr(name, 0, room);
  // A name without its NUL inside the answer is cut at the answer's end.
  const size_t length = nul == nullptr ? room : static_cast<const uint8_t*>(nul) - name;
  GVector<uint8_t> bytes(static_cast<int>(length), name);
  info->operator_name = GString::FromUtf8Bytes(bytes);
}
