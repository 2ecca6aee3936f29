// Test helper of the base layer: runs code that must end the process through
// a failed assertion, in a forked child on a fresh device.
#pragma once

#include <doctest/doctest.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/child_process.h"
#include "testing/test_device.h"
#include "wince_device.h"

// Expects body to end the child with exit code 1 after one "Internal Error"
// box; returns the box's text.
inline std::string ExpectFatal(const std::function<void()>& body) {
  TestDevice device;
  ChildResult result = RunInChild(body);
  CHECK(result.exited);
  CHECK(result.exit_code == 1);
  std::vector<std::string> boxes = WinceReadJournal("messagebox");
  REQUIRE(boxes.size() == 1);
  std::string prefix = "Internal Error\t";
  std::string suffix = "\t10";
  REQUIRE(boxes[0].compare(0, prefix.size(), prefix) == 0);
  REQUIRE(boxes[0].size() >= prefix.size() + suffix.size());
  CHECK(boxes[0].compare(boxes[0].size() - suffix.size(), suffix.size(), suffix) == 0);
  return boxes[0].substr(prefix.size(), boxes[0].size() - prefix.size() - suffix.size());
}
