// Test support: installs the test libraries on a test device.
#pragma once

#include <filesystem>
#include <string>

#include "testing/test_device.h"

// Copies a built library to the device path given relative to the root with
// slashes ("Program Files/Ombrix Search/x.dll"); the device path is returned.
inline std::u16string InstallLibrary(const TestDevice& device, const char* built, const std::string& relative) {
  std::filesystem::path target = device.HostPath(relative);
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file(built, target, std::filesystem::copy_options::overwrite_existing);
  std::u16string device_path = u"\\";
  for (char c : relative) device_path.push_back(c == '/' ? u'\\' : static_cast<char16_t>(c));
  return device_path;
}

// The lines the marker library's code wrote ("constructed", "attach", ...).
inline std::string ReadTrace(const TestDevice& device) {
  std::string text;
  if (FILE* f = std::fopen(device.HostPath("trace").c_str(), "r")) {
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}
