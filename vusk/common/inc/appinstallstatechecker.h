// The installed-application checker: whether the device holds an
// application of the inventory, in which version, and where its program is.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"

struct InventoryItem;

class AppInstallStateChecker {
 public:
  virtual ~AppInstallStateChecker() = default;
  // An InventoryInstallState; kind is the inventory's kind of the item.
  virtual int32_t GetInstallState(const InventoryItem& item, int32_t kind) = 0;
  virtual GString GetInstalledVersion(const InventoryItem& item, int32_t kind) = 0;
  // The executable that the item's launch spec (its platform id) resolves
  // to, or empty.
  virtual GString GetInstalledPath(const InventoryItem& item, int32_t kind) = 0;
};
