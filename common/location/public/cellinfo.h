// The serving cell as the radio last described it.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"

enum CellInfoStatus : int32_t {
  kCellInfoComplete = 0,
  kCellInfoPartial = 2,
  kCellInfoUnavailable = 3,
};

enum CellRadioType : int32_t {
  kCellRadioUnknown = -1,
  kCellRadioGsm = 3,
  kCellRadioCdma = 4,
  kCellRadioUmts = 5,
};

struct NeighbourCell {
  int32_t values[3];
};
static_assert(sizeof(NeighbourCell) == 12, "three 32-bit values");

// Numbers not known are -1.
struct CellInfo {
  int32_t status = kCellInfoUnavailable;
  int64_t reserved = -1;  // always -1
  CellRadioType radio_type = kCellRadioUnknown;
  GString operator_name;
  int32_t cell_id = -1;
  int32_t location_area_code = -1;
  int32_t mobile_network_code = -1;
  int32_t mobile_country_code = -1;
  int32_t signal_strength = -1;
  int32_t extra_identity = -1;  // set only by the device-specific query
  int64_t update_time = -1;     // milliseconds since 1970
  GVector<NeighbourCell> neighbours;
};
