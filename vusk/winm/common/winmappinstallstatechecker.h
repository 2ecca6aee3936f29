// WinmAppInstallStateChecker: whether the native program of an inventory
// item is on the device, and whether the inventory offers a newer version.
#pragma once

#include "vusk/common/inc/appinstallstatechecker.h"

class WinmAppInstallStateChecker : public AppInstallStateChecker {
 public:
  // Native programs only (kind 1; others 0): 10 without an executable, 7
  // when the item's version is newer than the installed one, else 6.
  int32_t GetInstallState(const InventoryItem& item, int32_t kind) override;
  // "0.0.0.0" without an installed native program.
  GString GetInstalledVersion(const InventoryItem& item, int32_t kind) override;
  GString GetInstalledPath(const InventoryItem& item, int32_t kind) override;
};
