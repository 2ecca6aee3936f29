// A fresh device for one test: a new folder as WINCE_ROOT, removed afterwards.
#pragma once

#include <string>

class TestDevice {
 public:
  // profile: the text of device.profile (none written when empty).
  explicit TestDevice(const std::string& profile = "");
  ~TestDevice();
  TestDevice(const TestDevice&) = delete;
  TestDevice& operator=(const TestDevice&) = delete;

  const std::string& root() const { return root_; }
  // Host path of a path relative to the root ("a/b" -> <root>/a/b).
  std::string HostPath(const std::string& relative) const;
  void WriteProfile(const std::string& text);

 private:
  std::string root_;
  std::string previous_root_;
  bool had_previous_ = false;
};
