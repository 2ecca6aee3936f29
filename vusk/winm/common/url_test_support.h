// Test support for the page addresses and the home-layer values: a device
// whose program has the test page library in the place of the plug-in
// library, and fakes of the position, the location keys and the inventory.
#pragma once

#include <cstdlib>
#include <string>

#include "common/base/internal/gstring_test_text.h"
#include "common/platform/winm/public/winmresourceloader.h"
#include "testing/test_device.h"
#include "vusk/common/inc/installedmask.h"
#include "vusk/common/inc/locationkeyservice.h"
#include "vusk/common/inc/locationservice.h"
#include "wince/coredll/module_test_support.h"
#include "wince_device.h"
#include "vusk/common/src/location_keys_test_support.h"

// The process-wide resource loader over the page library.
class PagesDevice {
 public:
  explicit PagesDevice(const std::string& profile = "") : device_(profile) {
    setenv("WINCE_PROGRAM", "\\Program Files\\Ombrix Search\\ombrixmobile.exe", 1);
    InstallLibrary(device_, OMBRIX_TEST_PAGES_LIB, "Program Files/Ombrix Search/ombrixhomescreenplugin.dll");
    InitResourceLoader();
  }
  ~PagesDevice() {
    ReleaseResourceLoader();
    unsetenv("WINCE_PROGRAM");
  }
  PagesDevice(const PagesDevice&) = delete;
  PagesDevice& operator=(const PagesDevice&) = delete;

 private:
  TestDevice device_;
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
