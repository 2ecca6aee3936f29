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
  bool GetLocation(Location* out) override {
    if (!has_fix) return false;
    if (out != nullptr) *out = fix;
    return true;
  }
  bool has_fix = false;
  Location fix;
};

class FakeLocationKeys : public LocationKeyService {
 public:
  void RefreshIfNeeded() override {}
  bool NeedsRefresh() override { return needs_refresh; }
  int32_t GetLatitudeKey() override {
    ++key_reads;
    return latitude_key;
  }
  int32_t GetLongitudeKey() override {
    ++key_reads;
    return longitude_key;
  }
  GString GetCheckString() override { return check; }
  GString GetId() override { return id; }

  bool needs_refresh = false;
  int32_t latitude_key = 0;
  int32_t longitude_key = 0;
  GString check;
  GString id;
  int key_reads = 0;
};

class FakeInstalledMask : public InstalledMaskSource {
 public:
  int32_t GetInstalledMask() override { return mask; }
  int32_t mask = kInstalledMaskAlways;
};
