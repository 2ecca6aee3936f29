// The network-use decision over the phone's status and the use count.
#include "vusk/winm/common/winmnetworkuseadapter.h"

bool WinmNetworkUseAdapter::MayUseNetwork() {
  if (uses_.HasOverride()) return true;
  if (connectivity_.ReadStatus() & kPhoneStatusRoaming) return false;
  // Without the override, free means no use counted.
  return uses_.IsFree() || connectivity_.HasDataConnection();
}
