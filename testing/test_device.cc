#include "testing/test_device.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "wince_device.h"

TestDevice::TestDevice(const std::string& profile) {
  const char* previous = getenv("WINCE_ROOT");
  if (previous != nullptr) {
    had_previous_ = true;
    previous_root_ = previous;
  }
  std::string base = std::filesystem::temp_directory_path().string() + "/ombrix-device-XXXXXX";
  // mkdtemp replaces the X's in base with the name it made.
  if (mkdtemp(base.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = base;
  setenv("WINCE_ROOT", root_.c_str(), 1);
  WinceResetProcessState();
  if (!profile.empty()) WriteProfile(profile);
}

TestDevice::~TestDevice() {
  WinceResetProcessState();
  // With an error code, remove_all reports a failed deletion without throwing out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
  if (had_previous_) {
    setenv("WINCE_ROOT", previous_root_.c_str(), 1);
  } else {
    unsetenv("WINCE_ROOT");
  }
}

std::string TestDevice::HostPath(const std::string& relative) const { return root_ + "/" + relative; }

void TestDevice::WriteProfile(const std::string& text) { WinceWriteProfile(text); }
