// WinmNetworkUseAdapter: the device's answer to whether the network may be
// used now: never while roaming unless overridden, and after failed uses
// only with a data connection.
#pragma once

#include "common/net/http/winm/public/networkstate.h"
#include "vusk/common/inc/networkuseadapter.h"

class WinmClock;

class WinmNetworkUseAdapter : public NetworkUseAdapter {
 public:
  // The clock is handed to the use count; it must outlive the adapter.
  explicit WinmNetworkUseAdapter(WinmClock* clock) : uses_(clock) {}

  void CountUse() override { uses_.AddHold(); }
  void ClearUseCount() override { uses_.ClearHolds(); }
  void ClearOverride() override { uses_.ClearOverride(); }
  void SetOverride() override { uses_.SetOverride(); }
  // With the override, true. Otherwise false while the phone roams, and true
  // when no use was counted or a data connection exists.
  bool MayUseNetwork() override;
  bool HasOverride() override { return uses_.HasOverride(); }

 private:
  NetworkHold uses_;
  ConnectivityState connectivity_;
};
