// Readers of what the wifi driver and the radio answer: the BSSID list and
// the cell queries. Their bytes come from outside the program, so every read
// stays inside the answer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/location/public/cellinfo.h"
#include "common/location/public/wifiscan.h"

// The six bytes of a MAC as one number: b0<<40 | ... | b5; 0 for null.
int64_t MacToNumber(const uint8_t* bytes);

// Walks an NDIS_802_11_BSSID_LIST of size bytes: stops at an item whose
// length is below 104 or that runs past the end. Each item with a non-zero
// BSSID is appended and sets the status to kWifiScanFound. The SSID is
// its 32-byte field up to the first NUL, read as UTF-8.
void ReadBssidList(const uint8_t* list, size_t size, WifiScan* scan);

// The scan-site list of the maker's wifi library: a 32-bit count, then
// entries of 152 bytes (BSSID at 4, UTF-16 SSID at 10 up to its NUL, signal
// at 140), read like the BSSID list. Its configuration record holds the own
// MAC at offset 4.
constexpr size_t kHtcScanSitesHeaderBytes = 4;
constexpr size_t kHtcScanSiteBytes = 152;
constexpr size_t kHtcConfigMacOffset = 4;
void ReadHtcScanSites(const uint8_t* list, size_t size, WifiScan* scan);

// The answers of the cell queries, each applied to info; an answer too short
// for its fields changes nothing. The tower answer: cell id, area code (-1
// above 0xFFFF), network and country code, each -1 below 1; status
// kCellInfoComplete when the cell-id flag is set, the area code is known and
// the cell id is positive, else kCellInfoPartial.
void ReadCellTowerAnswer(const uint8_t* answer, size_t size, CellInfo* info);
void ReadSignalQualityAnswer(const uint8_t* answer, size_t size, CellInfo* info);
void ReadSystemTypeAnswer(const uint8_t* answer, size_t size, CellInfo* info);
// The long name: the NUL-terminated text at offset 8, within the answer.
void ReadOperatorAnswer(const uint8_t* answer, size_t size, CellInfo* info);
