// Test support for the page addresses and the home-layer values: a device
// whose program has the test page library in the place of the plug-in
// library, and fakes of the position, the location keys and the inventory.
#pragma once

#include <string>

#include "common/base/internal/gstring_test_text.h"
#include "common/platform/winm/internal/resource_loader_test_support.h"
#include "testing/test_device.h"
#include "vusk/common/inc/installedmask.h"
#include "vusk/common/inc/locationkeyservice.h"
#include "vusk/common/inc/locationservice.h"
#include "wince_device.h"
#include "vusk/common/src/location_keys_test_support.h"

// The process-wide resource loader over the page library.
class PagesDevice : public PluginLibraryDevice {
 public:
  explicit PagesDevice(const std::string& profile = "") : PluginLibraryDevice(OMBRIX_TEST_PAGES_LIB, profile) {}
};

class FakeFix : public LocationService {
 public:
  void SetEnabled(bool) override {}
  bool IsEnabled() override { return true; }
  void AddListener(LocationListener*) override {}
  void RemoveListener(LocationListener*) override {}
  bool GetLocation(Location* out) override {
    if (!has_fix) return false;
    if (out != nullptr) *out = fix;
    return true;
  }
  bool has_fix = false;
  Location fix;
};

class FakeInstalledMask : public InstalledMaskSource {
 public:
  int32_t GetInstalledMask() override { return mask; }
  int32_t mask = kInstalledMaskAlways;
};
