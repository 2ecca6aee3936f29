// The mask of the maker's applications installed on the device, which
// search addresses carry ("oapps"): one bit per known application, and 16
// always.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"

const int32_t kInstalledMaskAlways = 16;

// The bit an inventory application adds to the mask: 1 for the maps
// application "vrt", 2 for the video applications "vidra" and "minividra",
// 4 for the mail application "quillo", when it is a device program (kind 1
// or 3) in install state 6, 7 or 8; 0 otherwise.
int32_t InstalledMaskBit(const GString& id, int32_t kind, int32_t install_state);

// What the search address asks the inventory.
class InstalledMaskSource {
 public:
  virtual ~InstalledMaskSource() = default;
  // kInstalledMaskAlways with the bits of the visible applications.
  virtual int32_t GetInstalledMask() = 0;
};
