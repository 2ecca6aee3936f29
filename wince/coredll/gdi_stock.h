// The stock objects every process shares, and the font object.
#pragma once

#include <memory>

#include "wince/coredll/gdi_internal.h"

// The 1 x 1 bitmap a new memory DC starts with.
HGDIOBJ WinceStockBitmap();
// Stock objects stay when DeleteObject is called on them.
bool WinceIsStockObject(HGDIOBJ object);

// A font: the description it was made from (face cut to 31 characters).
class WinceFont : public WinceGdiObject {
 public:
  explicit WinceFont(const LOGFONTW& description) : description(description) {}
  int Describe(int size, void* buffer) const override;
  const LOGFONTW description;
};
bool WinceIsFont(const WinceGdiObject* object);
