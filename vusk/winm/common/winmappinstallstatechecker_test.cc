// Install states of native programs from their executables' versions.
#include "vusk/winm/common/winmappinstallstatechecker.h"

#include <doctest/doctest.h>

#include "common/base/internal/gstring_test_text.h"
#include "common/keft/public/inventoryproto.h"
#include "testing/test_device.h"
#include "vusk/common/inc/inventory.h"
#include "wince/coredll/module_test_support.h"

namespace {

InventoryItem Item(const char* spec, const char* version) {
  InventoryItem item;
  item.id = GString::FromUtf8("vrt");
  item.platform_id = GString::FromUtf8(spec);
  item.version = GString::FromUtf8(version);
  return item;
}

const char kMapsSpec[] = "'path':'{{program_files}}\\Maps\\maps.exe'";

}  // namespace

TEST_CASE("install states: native programs only, not installed without an executable, else by version") {
  TestDevice device;
  InstallLibrary(device, OMBRIX_TEST_MAPS_LIB, "Program Files/Maps/maps.exe");
  WinmAppInstallStateChecker checker;
  struct Case {
    const char* spec;
    const char* version;
    int32_t kind;
    int32_t state;
  };
  const Case cases[] = {
      {kMapsSpec, "2.1.1.0", kInventoryKindWebApp, kInstallStateUnknown},
      {kMapsSpec, "2.1.1.0", kInventoryKindNone, kInstallStateUnknown},
      {"'path':'{{program_files}}\\None\\none.exe'", "2.1.1.0", kInventoryKindInstallable, kInstallStateNotInstalled},
      {"", "2.1.1.0", kInventoryKindInstallable, kInstallStateNotInstalled},
      {kMapsSpec, "2.1.1.0", kInventoryKindInstallable, kInstallStateUpgradable},
      {kMapsSpec, "2.1.0.0", kInventoryKindInstallable, kInstallStateInstalled},
      {kMapsSpec, "2.1", kInventoryKindInstallable, kInstallStateInstalled},
      {kMapsSpec, "2.0.9", kInventoryKindInstallable, kInstallStateInstalled},
  };
  for (const Case& c : cases) {
    CAPTURE(c.spec);
    CAPTURE(c.version);
    CAPTURE(c.kind);
    CHECK(checker.GetInstallState(Item(c.spec, c.version), c.kind) == c.state);
  }
  InventoryItem maps = Item(kMapsSpec, "2.1.1.0");
  CHECK(Utf8Text(checker.GetInstalledVersion(maps, kInventoryKindInstallable)) == "2.1.0.0");
  CHECK(Utf8Text(checker.GetInstalledPath(maps, kInventoryKindInstallable)) == "\\Program Files\\Maps\\maps.exe");
  // A kind that is not installable has an empty path, and the version read from that is all zeros,
  // the same as for a missing file below.
  CHECK(Utf8Text(checker.GetInstalledVersion(maps, kInventoryKindWebApp)) == "0.0.0.0");
  CHECK(checker.GetInstalledPath(maps, kInventoryKindWebApp).IsEmpty());
  InventoryItem missing = Item("'path':'\\None\\none.exe'", "1.0");
  CHECK(Utf8Text(checker.GetInstalledVersion(missing, kInventoryKindInstallable)) == "0.0.0.0");
}
