// Location keys as a test sets them: the values handed out, how often they
// were read and refreshes asked for, and the listeners that hear a reply.
#pragma once

#include <cstdint>
#include <vector>

#include "common/base/public/gstring.h"
#include "vusk/common/inc/locationkeyservice.h"

class FakeLocationKeys : public LocationKeyService {
 public:
  void RefreshIfNeeded() override { ++refreshes; }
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
  void AddListener(LocationKeyListener* listener) override { listeners.push_back(listener); }
  // The key server's reply reaches every listener.
  void Reply() {
    for (LocationKeyListener* listener : listeners) listener->OnLocationKeyReply();
  }

  bool needs_refresh = false;
  int32_t latitude_key = 0;
  int32_t longitude_key = 0;
  GString check;
  GString id;
  int key_reads = 0;
  int refreshes = 0;
  std::vector<LocationKeyListener*> listeners;
};
