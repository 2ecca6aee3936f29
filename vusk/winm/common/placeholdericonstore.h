// PlaceholderIconStore: the icon store the services use until the icon
// manager takes its place. It keeps no icon; each store completes on the
// next alarm tick.
#pragma once

#include "common/base/public/asynccall.h"
#include "vusk/common/inc/iconstore.h"

class PlaceholderIconStore : public IconStore {
 public:
  // alarms is borrowed and must outlive the store and its requests.
  explicit PlaceholderIconStore(AlarmList* alarms) : alarms_(alarms) {}
  PlaceholderIconStore(const PlaceholderIconStore&) = delete;
  PlaceholderIconStore& operator=(const PlaceholderIconStore&) = delete;

  bool HasIcon(const GString&) override { return false; }
  // The bytes are dropped.
  AsyncRequest* StoreIcon(const GString& key, const GVector<uint8_t>& bytes) override;
  void FirstUnsupported() override;
  void SecondUnsupported() override;
  void ThirdUnsupported() override;
  void SaveIfDirty() override {}
  // A side of the screen is longer than 240 pixels.
  bool IsLargeScreen() override;

 private:
  AlarmList* alarms_;
};
