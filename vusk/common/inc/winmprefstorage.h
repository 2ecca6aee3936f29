// WinmPrefStorage: preferences as REG_BINARY values "pref%d" of one registry
// key (the settings key of the system).
#pragma once

#include "common/platform/winm/public/winmregistryeditor.h"
#include "vusk/common/inc/prefstore.h"

class WinmPrefStorage : public PrefStorage {
 public:
  // key: root and path; its value name is not used.
  explicit WinmPrefStorage(const RegistryLocation& key);

  bool Has(int id) override;
  void Set(int id, const GVector<uint8_t>& bytes) override;
  // A missing value or key is absent; any other failure of the read is
  // kFailed.
  PrefRead Read(int id, GVector<uint8_t>* out) override;
  void Remove(int id) override;
  // The writes through every WinmPrefStorage of the process.
  uint32_t ChangeCount() override;

 private:
  RegistryLocation key_;
};
