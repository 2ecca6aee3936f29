// Helpers of the server suggestion tests: a location source and a network-use
// adapter whose answers the test sets.
#pragma once

#include "vusk/common/inc/networkuseadapter.h"
#include "vusk/common/inc/nuvroservice.h"

class FakeLocation : public SuggestLocationSource {
 public:
  bool IsEnabled() override { return enabled; }
  bool GetPosition(double* latitude, double* longitude) override {
    if (!has_position) return false;
    *latitude = 1.5;
    *longitude = -2.0;
    return true;
  }
  bool enabled = false;
  bool has_position = false;
};

class FakeNetwork : public NetworkUseAdapter {
 public:
  void CountUse() override { ++uses; }
  void ClearUseCount() override { uses = 0; }
  bool MayUseNetwork() override { return allowed; }
  int uses = 0;
  bool allowed = true;
};
