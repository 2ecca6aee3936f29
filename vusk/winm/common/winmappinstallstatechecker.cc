// Install states from the executables that the launch specs find.
#include "vusk/winm/common/winmappinstallstatechecker.h"

#include "common/base/public/versionutils.h"
#include "common/keft/public/inventoryproto.h"
#include "common/platform/winm/public/winmappversioninfo.h"
#include "vusk/common/inc/inventory.h"
#include "vusk/winm/common/winmtools.h"

// Answers install questions by resolving an item's platform_id to an executable and reading that
// file's version. Each answer is limited to the installable kind; others give unknown or an empty
// path.
int32_t WinmAppInstallStateChecker::GetInstallState(const InventoryItem& item, int32_t kind) {
  if (kind != kInventoryKindInstallable) return kInstallStateUnknown;
  GString executable = FindNativeAppExecutable(item.platform_id);
  if (executable.IsEmpty()) return kInstallStateNotInstalled;
  bool has_version = false;
  GString installed = GetFileVersionString(executable, &has_version);
  return IsVersionNewer(item.version, installed) ? kInstallStateUpgradable : kInstallStateInstalled;
}

GString WinmAppInstallStateChecker::GetInstalledVersion(const InventoryItem& item, int32_t kind) {
  // No path gives "0.0.0.0" too.
  bool has_version = false;
  return GetFileVersionString(GetInstalledPath(item, kind), &has_version);
}

GString WinmAppInstallStateChecker::GetInstalledPath(const InventoryItem& item, int32_t kind) {
  if (kind != kInventoryKindInstallable) return GString();
  return FindNativeAppExecutable(item.platform_id);
}
