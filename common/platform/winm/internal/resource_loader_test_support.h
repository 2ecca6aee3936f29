// Test support: a test device whose program finds a library of the test's
// choice in the place of the plug-in library, with the process-wide resource
// loader over it for as long as the device lives.
#pragma once

#include <cstdlib>
#include <string>

#include "common/platform/winm/public/winmresourceloader.h"
#include "testing/test_device.h"
#include "wince/coredll/module_test_support.h"

class PluginLibraryDevice {
 public:
  // built: the path of the built library, as its build target gives it.
  explicit PluginLibraryDevice(const char* built, const std::string& profile = "") : device_(profile) {
    setenv("WINCE_PROGRAM", "\\Program Files\\Ombrix Search\\ombrixmobile.exe", 1);
    InstallLibrary(device_, built, "Program Files/Ombrix Search/ombrixhomescreenplugin.dll");
    InitResourceLoader();
  }
  ~PluginLibraryDevice() {
    ReleaseResourceLoader();
    unsetenv("WINCE_PROGRAM");
  }
  PluginLibraryDevice(const PluginLibraryDevice&) = delete;
  PluginLibraryDevice& operator=(const PluginLibraryDevice&) = delete;

  const TestDevice& device() const { return device_; }

 private:
  TestDevice device_;
};
