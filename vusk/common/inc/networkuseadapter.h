// What the services ask before and after using the network: whether it may
// be used now, and the count of failed uses behind that answer.
#pragma once

class NetworkUseAdapter {
 public:
  virtual ~NetworkUseAdapter();
  virtual void CountUse() = 0;
  virtual void ClearUseCount() = 0;
  virtual bool MayUseNetwork() = 0;
};
