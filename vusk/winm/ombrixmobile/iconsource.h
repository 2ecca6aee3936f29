// The icons as the UI reaches them: device bitmaps by icon address, plain or
// with badges.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"
#include "vusk/winm/common/iconrecord.h"
#include "windows.h"

class IconSource {
 public:
  // Null when there is no icon for the address; the source keeps the record.
  virtual const IconRecord* GetIcon(const GString& address) = 0;
  // The icon with the first badge at its top-right corner and the second at
  // its bottom-left, as asked; null when there is no icon.
  virtual const IconRecord* GetBadgedIcon(const GString& address, bool first_badge, bool second_badge) = 0;
  virtual ~IconSource();
};
